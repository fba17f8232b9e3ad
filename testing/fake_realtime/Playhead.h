#pragma once

#include <vector>

// Where a speaker that plays queued chunks back to back, starting each as soon as it is queued or
// the one before it ends, has got to. Idle time between chunks (network gaps) plays nothing.
class Playhead
{
public:
    void queued(double nowMs, double durationMs);
    // Milliseconds of queued speech played by `nowMs`.
    double played(double nowMs) const;
    // Everything not yet played is dropped.
    void flush(double nowMs);
    void reset();

private:
    double m_playedBefore = 0; // of segments already finished and forgotten
    struct Segment
    {
        double start;
        double duration;
    };
    std::vector<Segment> m_segments;
    double m_end = 0;
};
