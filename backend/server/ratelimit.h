#pragma once
// Token buckets per client: each refills continuously at `rate` tokens per second up to `burst`,
// starts full, and a request takes one token or is refused. Visitors unseen for longer than the
// expiry are dropped at the next cleanup.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace nubo::server {

class RateLimiterStore
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    RateLimiterStore(double ratePerSecond, std::int64_t burst, std::chrono::seconds expiry, Clock clock);

    // The bucket settings of a per-minute rate: rate/60 per second, burst rate/3 (at least 1).
    static std::shared_ptr<RateLimiterStore> perMinute(std::int64_t ratePerMinute, Clock clock);

    bool allow(const std::string &identifier);

    std::size_t visitors() const;
    double rate() const { return m_rate; }
    std::int64_t burst() const { return m_burst; }

private:
    struct Visitor
    {
        double tokens;
        std::chrono::steady_clock::time_point last; // of the last refill
        std::chrono::steady_clock::time_point seen;
    };

    double m_rate;
    std::int64_t m_burst;
    std::chrono::seconds m_expiry;
    Clock m_clock;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Visitor> m_visitors;
    std::chrono::steady_clock::time_point m_lastCleanup;
};

} // namespace nubo::server
