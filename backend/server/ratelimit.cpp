/*
 * Decides whether one more request of an identifier may pass. allow() drops stale buckets, refills
 * the asked one by the time gone by and takes a token, all under the mutex that visitors() shares.
 */
#include "server/ratelimit.h"

#include <algorithm>

namespace nubo::server {

RateLimiterStore::RateLimiterStore(
    double ratePerSecond, std::int64_t burst, std::chrono::seconds expiry, Clock clock)
    : m_rate(ratePerSecond)
    , m_burst(burst)
    , m_expiry(expiry)
    , m_clock(std::move(clock))
    , m_lastCleanup(m_clock())
{ }

std::shared_ptr<RateLimiterStore> RateLimiterStore::perMinute(std::int64_t ratePerMinute, Clock clock)
{
    // 20 per minute gives a burst of 6 and a third of a token per second; 2 per minute divides to
    // 0 and is raised to 1.
    std::int64_t burst = ratePerMinute / 3;
    if (burst <= 0)
        burst = 1;
    return std::make_shared<RateLimiterStore>(
        static_cast<double>(ratePerMinute) / 60.0, burst, std::chrono::seconds(300), std::move(clock));
}

bool RateLimiterStore::allow(const std::string &identifier)
{
    const auto now = m_clock();
    std::lock_guard lock(m_mutex);
    if (now - m_lastCleanup > m_expiry) {
        std::erase_if(m_visitors, [&](const auto &entry) { return now - entry.second.seen > m_expiry; });
        m_lastCleanup = now;
    }
    auto [it, created]
        = m_visitors.try_emplace(identifier, Visitor { static_cast<double>(m_burst), now, now });
    Visitor &v = it->second;
    v.seen = now;
    // The clock is read before the lock, so `now` can be older than `last`. Such a call refills
    // nothing, and `last` never moves back, which would credit the same time twice.
    if (!created && now > v.last) {
        const double elapsed = std::chrono::duration<double>(now - v.last).count();
        v.tokens = std::min(static_cast<double>(m_burst), v.tokens + elapsed * m_rate);
    }
    v.last = std::max(v.last, now);
    if (v.tokens < 1.0)
        return false;
    v.tokens -= 1.0;
    return true;
}

std::size_t RateLimiterStore::visitors() const
{
    std::lock_guard lock(m_mutex);
    return m_visitors.size();
}

} // namespace nubo::server
