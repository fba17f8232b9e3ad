#pragma once

#include "audio/VoiceProcessor.h"

#include <NuboCore/AppError.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

// The live voice path's microphone and speaker on an audio thread of its own: capture with echo
// cancellation where possible, playback of the model's speech, both as 24 kHz 16-bit mono.
//
// start/stop/restartPlayback may be called from any thread but not from two at once; they run on
// the audio thread and return when done. play may be called from any thread.
class AudioIO
{
public:
    static constexpr int kWireRate = 24000;

    // A set-up step that failed, with the detail of the failure.
    class Failure : public std::runtime_error, public nubo::AppError
    {
    public:
        Failure(QString step, QString underlying);
        QString step;
        QString underlying;
        // "<step>: <underlying>"
        QString localizedDescription() const override;
    };

    // Called on the audio thread with each chunk (even length, little-endian, mono, 24 kHz).
    using PcmHandler = std::function<void(const QByteArray &chunk)>;
    // Called on the audio thread, at most once per start, when a running device is lost: the
    // microphone or the speaker stopped with an error, or the speaker did not start again after
    // a barge-in. Capture and playback are then stopped.
    using LostHandler = std::function<void(const Failure &failure)>;

    // `processing` picks the stages of the voice processor (tests switch some off).
    explicit AudioIO(VoiceProcessor::Options processing = {});
    ~AudioIO();
    AudioIO(const AudioIO &) = delete;
    AudioIO &operator=(const AudioIO &) = delete;

    // Starts capture and playback, with echo cancellation if it can be had, else without.
    // Throws Failure when neither works; the instance is then stopped.
    void start(PcmHandler onPCM, LostHandler onLost = {});
    // Stops everything; no onPCM call happens after it returns. Safe at any time.
    void stop();
    // Queues a chunk behind what is queued; returns its milliseconds (at 24 kHz), 0 when nothing
    // was queued (fewer than 2 bytes, or not running).
    double play(const QByteArray &chunk);
    // Barge-in: drops all queued and buffered speech so later chunks are heard at once.
    void restartPlayback();

    bool isRunning() const;
    // Wire samples (24 kHz) handed to play() over this instance's life, and how many of them the
    // speaker has played out (or were dropped by restartPlayback). Any thread.
    qint64 queuedSamples() const;
    qint64 playedSamples() const;
    // Wire samples taken off the queue towards the device (or dropped by restartPlayback): at
    // least playedSamples. Any thread.
    qint64 handedSamples() const;
    // Whether the last successful start runs with echo cancellation.
    bool echoCancelled() const;
    // Diagnostic lines of the last start.
    QStringList report() const;

    // Whether a source (by its id and description) is already echo-cancelled by the sound
    // server (PulseAudio's or PipeWire's echo-cancel module); no second canceller runs on it.
    static bool isEchoCancellingSource(const QString &id, const QString &description);

    // A sample rate as the report writes it: shortest round-trip decimal, ".0" for whole numbers.
    static QString rateText(double rate);

private:
    class Engine;
    std::unique_ptr<Engine> d;
};
