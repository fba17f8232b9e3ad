// Token-bucket arithmetic of the rate limiter under an injected clock.

#include "server/ratelimit.h"

#include <gtest/gtest.h>

using namespace nubo::server;
using namespace std::chrono_literals;

namespace {

struct FakeClock
{
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point(1000s);
    RateLimiterStore::Clock fn()
    {
        return [this] { return now; };
    }
};

int allowedOf(RateLimiterStore &store, const std::string &id, int attempts)
{
    int allowed = 0;
    for (int i = 0; i < attempts; ++i)
        allowed += store.allow(id) ? 1 : 0;
    return allowed;
}

TEST(RateLimiter, BurstAndRateFromThePerMinuteSetting)
{
    FakeClock clock;
    const std::vector<std::tuple<std::int64_t, double, std::int64_t>> rows = {
        { 30, 0.5, 10 },
        { 1, 1.0 / 60, 1 },
        { 2, 2.0 / 60, 1 },
        { 3, 0.05, 1 },
        { 600, 10, 200 },
    };
    for (const auto &[perMinute, rate, burst] : rows) {
        auto store = RateLimiterStore::perMinute(perMinute, clock.fn());
        EXPECT_DOUBLE_EQ(store->rate(), rate) << perMinute;
        EXPECT_EQ(store->burst(), burst) << perMinute;
        EXPECT_EQ(allowedOf(*store, "a", static_cast<int>(burst) + 5), burst) << perMinute;
    }
}

TEST(RateLimiter, RefillsContinuouslyUpToTheBurst)
{
    FakeClock clock;
    auto store = RateLimiterStore::perMinute(30, clock.fn()); // 0.5 per second, burst 10
    EXPECT_EQ(allowedOf(*store, "a", 11), 10);
    clock.now += 1s;
    EXPECT_FALSE(store->allow("a")); // half a token
    clock.now += 1s;
    EXPECT_TRUE(store->allow("a"));
    EXPECT_FALSE(store->allow("a"));
    clock.now += 10min; // never more than the burst
    EXPECT_EQ(allowedOf(*store, "a", 20), 10);
}

TEST(RateLimiter, ClientsHaveTheirOwnBuckets)
{
    FakeClock clock;
    auto store = RateLimiterStore::perMinute(3, clock.fn());
    EXPECT_TRUE(store->allow("127.0.0.1"));
    EXPECT_FALSE(store->allow("127.0.0.1"));
    EXPECT_TRUE(store->allow("::1"));
}

TEST(RateLimiter, VisitorsUnseenForFiveMinutesAreDroppedAtTheNextCleanup)
{
    FakeClock clock;
    auto store = RateLimiterStore::perMinute(30, clock.fn());
    store->allow("old");
    clock.now += 200s;
    store->allow("recent");
    EXPECT_EQ(store->visitors(), 2u);
    clock.now += 101s; // 301 s since the store began and since "old" was seen
    store->allow("new");
    EXPECT_EQ(store->visitors(), 2u); // "old" dropped, "recent" (101 s) kept
    // A dropped visitor comes back with a full bucket.
    EXPECT_EQ(allowedOf(*store, "old", 12), 10);
}

} // namespace
