#pragma once
// Microphone and speaker for the voice client with a clock the caller moves: the speaker plays
// queued chunks back to back, as a real one with no output latency would, and capture hands out
// whatever the caller feeds through `handler`. Header-only; needs vantle_lib.

#include "Playhead.h"
#include "audio/AudioIO.h"
#include "voice/VoiceAudio.h"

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
        if (onStarted)
            onStarted();
    }
    void stop() override { running = false; }
    double play(const QByteArray &chunk) override
    {
        const double ms = chunk.size() / 2 / 24.0;
        playhead.queued(now(), ms);
        return ms;
    }
    void restartPlayback() override
    {
        ++restarts;
        playhead.flush(now());
        if (onRestarted)
            onRestarted();
    }
    bool isRunning() const override { return running; }
    bool echoCancelled() const override { return echo; }
    double playedMs() const override { return playhead.played(now()); }

    double now() const { return m_clock ? m_clock() : manualClock; }

    double manualClock = 0;
    PcmHandler handler;
    Playhead playhead;
    bool running = false;
    bool echo = true;
    bool failStart = false;
    int restarts = 0;
    std::function<void()> onStarted;
    std::function<void()> onRestarted;

private:
    std::function<double()> m_clock;
};
