#pragma once
// What the view benchmarks share: a timer, the median of the rounds, and making a component or
// stopping the run with its errors.

#include <QCoreApplication>
#include <QEvent>
#include <QQmlComponent>
#include <QQmlError>
#include <QVariantMap>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace vantle::views_testing {

inline double elapsedNs(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count();
}

inline double median(std::vector<double> samples)
{
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

// Runs the posted events, then the deletions they left.
inline void settlePosted()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Written by the measured work, so the compiler keeps it.
inline volatile qreal g_sink = 0;

inline std::unique_ptr<QObject> make(QQmlComponent &component, const QVariantMap &initial = {})
{
    std::unique_ptr<QObject> made(component.createWithInitialProperties(initial));
    if (!made) {
        for (const QQmlError &error : component.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        std::exit(1);
    }
    return made;
}

} // namespace vantle::views_testing
