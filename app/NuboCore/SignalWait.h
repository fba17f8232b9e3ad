#pragma once
// A one-shot wait for a signal with a time bound, for use inside a coroutine:
//
//     nubo::SignalWait finished(job, &Job::finished, bound);
//     const bool came = co_await finished.outcome();
//
// The connection and both timers belong to the wait object, which lives in the awaiting
// coroutine's frame. Whichever outcome comes first drops the other, and the coroutine is resumed
// from a timer of the wait's own, never from inside the emission (the emitter may be destroyed by
// the code that runs on). A wait that goes away unfinished takes everything with it, so nothing
// can run into a finished or destroyed awaiter. An emitter destroyed meanwhile reads as a timeout.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <utility>

namespace nubo {

class SignalWait
{
public:
    template<class Sender, class Signal>
    SignalWait(Sender *sender, Signal signal, std::chrono::milliseconds bound)
    {
        m_bound.setSingleShot(true);
        m_resume.setSingleShot(true);
        QObject::connect(&m_bound, &QTimer::timeout, &m_context, [this] { finish(false); });
        QObject::connect(&m_resume, &QTimer::timeout, &m_context, [this] {
            if (m_waiting)
                std::exchange(m_waiting, {}).resume();
        });
        // Connected at once, so an emission between construction and co_await still counts.
        if (sender)
            m_connection = QObject::connect(sender, signal, &m_context, [this] { finish(true); });
        m_bound.start(bound);
    }

    SignalWait(const SignalWait &) = delete;
    SignalWait &operator=(const SignalWait &) = delete;

    // Awaits the outcome: true when the signal came within the bound.
    struct Outcome
    {
        SignalWait *wait;
        bool await_ready() const noexcept { return wait->m_done; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { wait->m_waiting = waiting; }
        bool await_resume() const noexcept { return wait->m_came; }
    };
    Outcome outcome() { return Outcome { this }; }

private:
    void finish(bool came)
    {
        if (m_done)
            return;
        m_done = true;
        m_came = came;
        QObject::disconnect(m_connection);
        m_bound.stop();
        if (m_waiting)
            m_resume.start(0);
    }

    QObject m_context; // the receiver of every connection: they end with the wait
    QTimer m_bound;
    QTimer m_resume;
    QMetaObject::Connection m_connection;
    std::coroutine_handle<> m_waiting;
    bool m_done = false;
    bool m_came = false;
};

} // namespace nubo
