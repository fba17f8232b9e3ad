/*
 * Stores only when the wanting began and derives both answers from the caller's `now`.
 */
#include "views/rules/TipDelay.h"

namespace vantle {

TipDelay::TipDelay(std::chrono::milliseconds delay)
    : m_delay(delay)
{ }

void TipDelay::setWanted(bool wanted, Time now)
{
    // Repeated true calls keep the first start, so they don't prolong the wait.
    if (!wanted)
        m_wantedSince.reset();
    else if (!m_wantedSince)
        m_wantedSince = now;
}

bool TipDelay::shownAt(Time now) const
{
    return m_wantedSince && now - *m_wantedSince >= m_delay;
}

std::optional<std::chrono::milliseconds> TipDelay::waitAt(Time now) const
{
    if (!m_wantedSince || shownAt(now))
        return std::nullopt;
    // Wanted since 1000 with a delay of 500, asked at 1200: 300 remain.
    return *m_wantedSince + m_delay - now;
}

} // namespace vantle
