#pragma once
// Microphone and speaker for the voice client with a clock the caller moves: the speaker plays
// queued chunks back to back, as a real one with no output latency would, and capture hands out
// whatever the caller feeds through `handler`. Header-only; needs vantle_lib.

#include "Playhead.h"
#include "audio/AudioIO.h"
#include "voice/VoiceAudio.h"

#include <algorithm>
#include <functional>

class FakeVoiceAudio final : public VoiceAudio
{
public:
    // Milliseconds; the default reads `manualClock`.
    explicit FakeVoiceAudio(std::function<double()> clock = {})
        : m_clock(std::move(clock))
    { }

    void start(PcmHandler onPCM) override
    {
        if (failStart)
            throw AudioIO::Failure(QStringLiteral("microphone"), QStringLiteral("QAudio 1 OpenError"));
        handler = std::move(onPCM);
        running = true;
        // Counts run from the start, as the real devices' do.
        playhead.reset();
        m_queuedMs = 0;
        if (onStarted)
            onStarted();
    }
    void stop() override
    {
        // A capture thread finishing the chunk it was reading hands it over while it is stopped.
        if (running && !chunkAtStop.isEmpty() && handler)
            handler(chunkAtStop);
        running = false;
    }
    double play(const QByteArray &chunk) override
    {
        const double ms = chunk.size() / 2 / 24.0;
        playhead.queued(now(), ms);
        m_queuedMs += ms;
        return ms;
    }
    void restartPlayback() override
    {
        ++restarts;
        playhead.flush(now());
        m_queuedMs = playhead.played(now());
        if (onRestarted)
            onRestarted();
        if (failRestart)
            lose(QStringLiteral("restart speaker: QAudio 1 OpenError"));
    }
    bool isRunning() const override { return running; }
    bool echoCancelled() const override { return echo; }
    // A real speaker's played count can stop short of the end of what it was given (speech held
    // in its converters): `stuckTailMs` of the end never counts as played, but as handed over.
    double playedMs() const override
    {
        return std::max(0.0, std::min(playhead.played(now()), m_queuedMs - stuckTailMs));
    }
    double handedMs() const override { return playhead.played(now()); }
    void setLostHandler(LostHandler onLost) override { m_onLost = std::move(onLost); }
    // The microphone or speaker goes away, as the sound server reports it: once per start.
    void lose(const QString &detail)
    {
        if (!running)
            return;
        running = false;
        if (m_onLost)
            m_onLost(detail);
    }

    double now() const { return m_clock ? m_clock() : manualClock; }
    // Milliseconds of speech queued since start or the last restart.
    double queuedMs() const { return m_queuedMs; }

    double manualClock = 0;
    PcmHandler handler;
    Playhead playhead;
    bool running = false;
    bool echo = true;
    bool failStart = false;
    bool failRestart = false;
    double stuckTailMs = 0;
    QByteArray chunkAtStop; // handed to the capture handler by stop(), when not empty
    int restarts = 0;
    std::function<void()> onStarted;
    std::function<void()> onRestarted;

private:
    std::function<double()> m_clock;
    LostHandler m_onLost;
    double m_queuedMs = 0;
};
