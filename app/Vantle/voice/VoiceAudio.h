#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// The microphone and speaker as the voice client uses them, so tests can put a fake with a
// controlled clock behind the client. The real one is AudioIO.
class VoiceAudio
{
public:
    using PcmHandler = std::function<void(const QByteArray &chunk)>;
    // A device lost mid-conversation, with the failure's detail; called on any thread, at most
    // once per start.
    using LostHandler = std::function<void(const QString &detail)>;

    virtual ~VoiceAudio() = default;
    // Throws AudioIO::Failure when neither capture with nor without echo cancellation starts.
    virtual void start(PcmHandler onPCM) = 0;
    virtual void stop() = 0;
    // Queues a chunk of 24 kHz 16-bit mono speech; its milliseconds, 0 when nothing was queued.
    virtual double play(const QByteArray &chunk) = 0;
    // Drops all queued speech so later chunks are heard at once.
    virtual void restartPlayback() = 0;
    virtual bool isRunning() const = 0;
    virtual bool echoCancelled() const = 0;
    // Milliseconds of queued speech the speaker has played out since start. Speech dropped by
    // restartPlayback may count or not: the client takes a new reading after every restart.
    virtual double playedMs() const = 0;
    // Milliseconds of queued speech the speaker has taken off its queue towards the device (at
    // least playedMs): once an item's speech has all been taken and its playing time has passed,
    // it has been heard to the end, even where the played count stops short of it.
    virtual double handedMs() const { return playedMs(); }
    // Who hears of a microphone or speaker lost after start (a failed restart included). Set
    // before start; the default devices never report one.
    virtual void setLostHandler(LostHandler onLost) { (void)onLost; }
};

// The desktop's devices through AudioIO.
std::unique_ptr<VoiceAudio> makeDeviceVoiceAudio();
