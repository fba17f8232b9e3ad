#pragma once
// The cancellation token of one request: it trips when the client goes away, and every long wait
// done for that request (the tutor's model call, the voice minter) checks it and gives up.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace nubo {

class Context
{
public:
    // A context that is never cancelled.
    Context() = default;

    bool cancelled() const noexcept { return state_ && state_->load(std::memory_order_acquire); }

    // The moment by which the caller wants the work done, if it set one; the provider clients
    // take the earlier of it and their own time limit.
    std::optional<std::chrono::steady_clock::time_point> deadline() const noexcept { return deadline_; }
    // The same cancellation, with a deadline no later than `limit`.
    Context withDeadline(std::chrono::steady_clock::time_point limit) const
    {
        Context copy = *this;
        copy.deadline_ = deadline_ ? std::min(*deadline_, limit) : limit;
        return copy;
    }

private:
    friend class CancelSource;
    explicit Context(std::shared_ptr<const std::atomic<bool>> state)
        : state_(std::move(state))
    { }

    std::shared_ptr<const std::atomic<bool>> state_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// The owner's side of a context: the one who may cancel it.
class CancelSource
{
public:
    CancelSource()
        : state_(std::make_shared<std::atomic<bool>>(false))
    { }

    Context context() const { return Context(state_); }
    void cancel() noexcept { state_->store(true, std::memory_order_release); }
    bool cancelled() const noexcept { return state_->load(std::memory_order_acquire); }

private:
    std::shared_ptr<std::atomic<bool>> state_;
};

} // namespace nubo
