#pragma once
// The one clock of the service: a UTC wall time for the records it writes and a monotonic reading
// for ages and durations. Held behind an interface so tests can move time by hand.

#include <chrono>

namespace nubo {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
    virtual std::chrono::steady_clock::time_point monotonic() const = 0;
};

class SystemClock final : public Clock
{
public:
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
    std::chrono::steady_clock::time_point monotonic() const override
    {
        return std::chrono::steady_clock::now();
    }
};

} // namespace nubo
