#include "Playhead.h"

#include <algorithm>

void Playhead::queued(double nowMs, double durationMs)
{
    if (durationMs <= 0)
        return;
    // Fold segments that have finished, so the list stays short during a long answer.
    while (!m_segments.empty() && m_segments.front().start + m_segments.front().duration <= nowMs) {
        m_playedBefore += m_segments.front().duration;
        m_segments.erase(m_segments.begin());
    }
    const double start = std::max(nowMs, m_end);
    m_segments.push_back({ start, durationMs });
    m_end = start + durationMs;
}

double Playhead::played(double nowMs) const
{
    double total = m_playedBefore;
    for (const Segment &s : m_segments)
        total += std::clamp(nowMs - s.start, 0.0, s.duration);
    return total;
}

void Playhead::flush(double nowMs)
{
    m_playedBefore = played(nowMs);
    m_segments.clear();
    m_end = nowMs;
}

void Playhead::reset()
{
    *this = Playhead();
}
