#pragma once

#include <chrono>
#include <optional>

namespace vantle {

// When a help text shows: once its area has been wanted (the pointer over it, on the screen, with a
// text, not under its control's open popup) for a whole delay without a break, and until it is no
// longer wanted. Times are read off one steady clock.
class TipDelay
{
public:
    using Time = std::chrono::milliseconds;
    static constexpr std::chrono::milliseconds kDelay { 500 };

    explicit TipDelay(std::chrono::milliseconds delay = kDelay);

    // The area's state at `now`; becoming wanted starts the delay afresh.
    void setWanted(bool wanted, Time now);
    bool shownAt(Time now) const;
    // How long after `now` the tip shows while it waits; none when it shows or is not wanted.
    std::optional<std::chrono::milliseconds> waitAt(Time now) const;

private:
    std::chrono::milliseconds m_delay;
    std::optional<Time> m_wantedSince;
};

} // namespace vantle
