#pragma once
// What the view benchmarks share: a timer, the median of the rounds, paired rounds against a
// baseline, writing a QML file, and showing a view or making a component or stopping the run with
// its errors.

#include "theme/QmlModule.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QQmlComponent>
#include <QQmlError>
#include <QQuickView>
#include <QSize>
#include <QTemporaryDir>
#include <QUrl>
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

// Medians of `subject` and `baseline` (each one run's time) and of their ratio, after one warm-up
// run of each; the two alternate in every round, so that a busy machine weighs on both alike.
struct Paired
{
    double subject = 0;
    double baseline = 0;
    double ratio = 0;
};
inline Paired alternate(int rounds, const std::function<double()> &subject, const std::function<double()> &baseline)
{
    subject();
    baseline();
    std::vector<double> subjectTimes, baselineTimes, ratios;
    for (int r = 0; r < rounds; ++r) {
        subjectTimes.push_back(subject());
        baselineTimes.push_back(baseline());
        ratios.push_back(subjectTimes.back() / baselineTimes.back());
    }
    return { median(subjectTimes), median(baselineTimes), median(ratios) };
}

// Writes `text` to `name` in `dir`; stops the run when it cannot.
inline QUrl writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    return QUrl::fromLocalFile(path);
}

// Loads `source` into `view` on the app's QML engine setup, with `state` (when given) as its
// `state`, and shows it at `size`; stops the run with the errors when it cannot be made.
inline void showView(QQuickView &view, const QUrl &source, QObject *state, QSize size)
{
    vantle::prepareQmlEngine(*view.engine());
    if (state)
        view.setInitialProperties({ { QStringLiteral("state"), QVariant::fromValue(state) } });
    view.setSource(source);
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError &error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        std::exit(1);
    }
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(size);
    view.show();
}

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
