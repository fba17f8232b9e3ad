#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

// The longest stretch for which the main thread ran no event loop: a timer that fires every few
// milliseconds and checks its own lateness. Anything that holds the thread (a layout, a long
// handler) shows as one late firing.
class StallWatch
{
public:
    explicit StallWatch(int periodMs = 5)
        : m_period(periodMs)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(periodMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.restart() - m_period);
        });
    }

    // Forgets what was seen so far and watches from now on.
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    // The longest stall in milliseconds since `start`, up to the last firing.
    qint64 longestMs() const { return std::max<qint64>(m_longest, 0); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_period;
    qint64 m_longest = 0;
};
