/*
 * Turns audio into display levels that rise fast and fall slowly. Played chunks are laid end to
 * end on a timeline of segments, and read() takes the level of the segment being heard now as the
 * output target. The input target is set from outside and fades between settings. One mutex guards
 * the targets, smoothed values and timeline.
 */
#include "audio/LevelMeter.h"

#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace {
// Longest time one read() may account for, in seconds; after a long pause the smoothing moves on
// by this much at most.
constexpr double kMaxStep = 0.1;
constexpr float kRiseRate = 26;
constexpr float kFallRate = 7;
constexpr float kInputDecayRate = 4;
constexpr float kLevelGain = 7;

float approach(float current, float target, double dt)
{
    const float rate = target > current ? kRiseRate : kFallRate;
    // Capped at 1 so a step never passes the target: rising for 0.1 s gives 26 * 0.1 = 2.6, which
    // simply lands on it.
    const float factor = std::min(1.0f, rate * static_cast<float>(dt));
    return current + (target - current) * factor;
}
} // namespace

double LevelMeter::uptimeSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

LevelMeter::LevelMeter(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(&LevelMeter::uptimeSeconds))
{
    m_lastRead = m_clock();
}

float LevelMeter::level(const char *data, size_t size)
{
    const size_t n = size / 2;
    if (n == 0)
        return 0;
    // Summed in double: a float sum stops growing after a few million samples, and a chunk of
    // many megabytes would then read as quieter than it is.
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = qFromLittleEndian<int16_t>(data + 2 * i) / 32768.0;
        sum += x * x;
    }
    const float meanSquare = static_cast<float>(sum / static_cast<double>(n));
    // The root lifts quiet sound: an rms of 0.01 reads as about 0.26, and anything from 1/7 up
    // reads as 1.
    return std::min(1.0f, std::sqrt(std::sqrt(meanSquare) * kLevelGain));
}

void LevelMeter::pruneEnded(double now)
{
    // Segments are stored in time order, so the ended ones are all at the front. The caller must
    // hold m_lock.
    while (m_firstLive < m_scheduled.size() && m_scheduled[m_firstLive].end <= now)
        ++m_firstLive;
    if (m_firstLive > 0 && m_firstLive * 2 >= m_scheduled.size()) {
        m_scheduled.erase(
            m_scheduled.begin(), m_scheduled.begin() + static_cast<std::ptrdiff_t>(m_firstLive));
        m_firstLive = 0;
    }
}

void LevelMeter::scheduleOutput(const QByteArray &chunk, double sampleRate)
{
    const float chunkLevel = level(chunk);
    const double now = m_clock();
    // Written as a negation so that NaN is turned away along with zero and negative rates.
    if (!(sampleRate > 0))
        return;
    std::lock_guard lock(m_lock);
    // Also pruned here, not only when read, so the list stays short while nothing draws.
    pruneEnded(now);
    // With now at 10.0 and the queue ending at 10.5, 12000 samples at 24000 Hz are placed from
    // 10.5 to 11.0.
    const double previousEnd = m_firstLive < m_scheduled.size() ? m_scheduled.back().end : now;
    const double start = std::max(now, previousEnd);
    const double end = start + static_cast<double>(chunk.size() / 2) / sampleRate;
    m_scheduled.push_back({ start, end, chunkLevel });
}

bool LevelMeter::isNuboSpeaking() const
{
    const double now = m_clock();
    std::lock_guard lock(m_lock);
    // Being const, this doesn't prune, so ended segments may still be met and are passed over by
    // the end test.
    for (size_t i = m_firstLive; i < m_scheduled.size(); ++i) {
        const Segment &s = m_scheduled[i];
        if (s.start > now)
            break;
        if (now < s.end)
            return true;
    }
    return false;
}

LevelMeter::Levels LevelMeter::read()
{
    const double now = m_clock();
    std::lock_guard lock(m_lock);
    double dt = now - m_lastRead;
    m_lastRead = now;
    pruneEnded(now);
    // The clock is read before the lock is taken, so a competing read can make the difference
    // negative; that counts as no time.
    dt = dt <= 0 ? 0 : std::min(dt, kMaxStep);
    float outputTarget = 0;
    if (m_firstLive < m_scheduled.size() && now >= m_scheduled[m_firstLive].start)
        outputTarget = m_scheduled[m_firstLive].level;
    m_inputSmooth = approach(m_inputSmooth, m_inputTarget, dt);
    m_outputSmooth = approach(m_outputSmooth, outputTarget, dt);
    // Fades the target when no new input level arrives: a step of 0.1 s leaves 60% of it.
    m_inputTarget *= static_cast<float>(std::max(0.0, 1.0 - kInputDecayRate * dt));
    return { m_inputSmooth, m_outputSmooth };
}

void LevelMeter::setInputLevel(float level)
{
    std::lock_guard lock(m_lock);
    m_inputTarget = level;
}

void LevelMeter::clearSchedule()
{
    std::lock_guard lock(m_lock);
    m_scheduled.clear();
    m_firstLive = 0;
}

void LevelMeter::reset()
{
    std::lock_guard lock(m_lock);
    m_scheduled.clear();
    m_firstLive = 0;
    // The smoothed values are kept, so the next reads glide down to zero instead of jumping.
    m_inputTarget = 0;
}
