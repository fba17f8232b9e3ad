#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

// The microphone and speaker as the voice client uses them, so tests can put a fake with a
// controlled clock behind the client. The real one is AudioIO.
class VoiceAudio
{
public:
    using PcmHandler = std::function<void(const QByteArray &chunk)>;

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
};

// The desktop's devices through AudioIO.
std::unique_ptr<VoiceAudio> makeDeviceVoiceAudio();
