#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <deque>
#include <memory>

namespace vantle {

// Lets one task at a time through, in the order they asked. A task that was waiting when the
// gate went away is resumed later from the event loop and must find its owner gone (it checks a
// QPointer) without touching the gate.
class SerialGate
{
public:
    SerialGate() = default;
    SerialGate(const SerialGate &) = delete;
    SerialGate &operator=(const SerialGate &) = delete;
    ~SerialGate()
    {
        for (std::coroutine_handle<> waiter : waiters_)
            resumeLater(waiter);
    }

    struct Entry
    {
        SerialGate &gate;
        bool await_ready()
        {
            if (gate.busy_)
                return false;
            gate.busy_ = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> handle) { gate.waiters_.push_back(handle); }
        void await_resume() { }
    };

    // co_await gate.enter(); ... gate.leave(); the caller leaves on every way out that still has
    // its owner.
    Entry enter() { return Entry { *this }; }
    void leave()
    {
        if (waiters_.empty()) {
            busy_ = false;
            return;
        }
        // Handed on without a gap; resumed from the event loop, not inside the leaver.
        std::coroutine_handle<> next = waiters_.front();
        waiters_.pop_front();
        resumeLater(next);
    }

private:
    static void resumeLater(std::coroutine_handle<> handle)
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    bool busy_ = false;
    std::deque<std::coroutine_handle<>> waiters_;
};

} // namespace vantle
