#pragma once

#include <QByteArray>

#include <functional>
#include <mutex>
#include <vector>

// Smoothed input (learner) and output (nubo) levels in [0, 1] for the orb. The capture thread
// feeds the input side; the main thread schedules played speech and reads both once per frame.
class LevelMeter
{
public:
    // Seconds on a monotonic clock.
    using Clock = std::function<double()>;

    struct Levels
    {
        float input = 0;
        float output = 0;
    };

    explicit LevelMeter(Clock clock = {});

    // Level of 16-bit signed little-endian mono samples: sqrt(7 * rms), at most 1.
    static float level(const char *data, size_t size);
    static float level(const QByteArray &chunk) { return level(chunk.constData(), size_t(chunk.size())); }

    // A chunk just handed to playback at `sampleRate`; it is heard after what is already queued.
    void scheduleOutput(const QByteArray &chunk, double sampleRate);
    bool isNuboSpeaking() const;
    // Advances the smoothing by the time since the previous read.
    Levels read();

    // The outside writers: the capture callback and the UI self-test, barge-in, stop.
    void setInputLevel(float level);
    void clearSchedule();
    void reset();

    static double uptimeSeconds();

private:
    struct Segment
    {
        double start;
        double end;
        float level;
    };
    void pruneEnded(double now);

    Clock m_clock;
    mutable std::mutex m_lock;
    float m_inputTarget = 0;
    float m_inputSmooth = 0;
    float m_outputSmooth = 0;
    std::vector<Segment> m_scheduled;
    size_t m_firstLive = 0;
    double m_lastRead = 0;
};
