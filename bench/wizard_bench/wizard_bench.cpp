// The setup wizard offscreen. (a) Its first show, against the first show of the same wizard with
// its content area left empty. (b) Twelve moves (forward to the last step and back), each to a
// rendered frame, against twelve frames of the unchanged wizard. The two sides of each alternate
// in every round, so a busy machine weighs on both alike. Last, the live QObjects after the first
// show, after one walk and after a second walk.

#include "ViewBench.h"
#include "FakeAppState.h"
#include "LiveObjectCount.h"
#include "theme/QmlModule.h"
#include "views/SetupVM.h"

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRounds = 15;

using vantle::views_testing::elapsedNs;
using vantle::views_testing::median;

volatile int g_sink = 0;

using vantle::views_testing::settlePosted;

class Bench
{
public:
    Bench()
    {
        vantle::prepareQmlEngine(m_engine);
        m_component.setData("import Vantle\nSetupView {}", QUrl(u"qrc:/bench/Wizard.qml"_s));
        m_window.resize(360, 560);
        m_window.show();
    }

    // Made, placed and rendered once; with `emptyContent` the step's content is never loaded.
    std::unique_ptr<QObject> show(bool emptyContent)
    {
        std::unique_ptr<QObject> made(m_component.beginCreate(m_engine.rootContext()));
        if (!made) {
            for (const QQmlError &error : m_component.errors())
                std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
            std::exit(1);
        }
        m_component.setInitialProperties(
            made.get(), { { u"state"_s, QVariant::fromValue<QObject *>(&m_state) } });
        if (emptyContent)
            made->findChild<QObject *>(u"stepContent"_s)->setProperty("active", false);
        m_component.completeCreate();
        auto *item = qobject_cast<QQuickItem *>(made.get());
        item->setParentItem(m_window.contentItem());
        item->setSize(m_window.size());
        g_sink = g_sink + m_window.grabWindow().width();
        return made;
    }

    void drop(std::unique_ptr<QObject> made)
    {
        qobject_cast<QQuickItem *>(made.get())->setParentItem(nullptr);
        made.reset();
        settlePosted();
    }

    void firstShows()
    {
        drop(show(false)); // warm up: compiled files, glyph caches
        drop(show(true));
        std::vector<double> full, empty, ratios;
        for (int r = 0; r < kRounds; ++r) {
            std::unique_ptr<QObject> made;
            full.push_back(elapsedNs([&] { made = show(false); }));
            drop(std::move(made));
            empty.push_back(elapsedNs([&] { made = show(true); }));
            drop(std::move(made));
            ratios.push_back(full.back() / empty.back());
        }
        std::printf("(a) first show of the wizard: %.2f ms, with an empty content area %.2f ms, ratio %.2f "
                    "(target <= 1.5)\n",
            median(full) / 1e6, median(empty) / 1e6, median(ratios));
    }

    // Forward to the last step and back: 12 moves, each to a rendered frame.
    void walk(vantle::SetupVM &model)
    {
        for (int offset : { +1, -1 }) {
            for (int i = 0; i < 6; ++i) {
                model.move(offset);
                settlePosted();
                g_sink = g_sink + m_window.grabWindow().width();
            }
        }
    }

    void moves()
    {
        auto made = show(false);
        auto *model = made->findChild<vantle::SetupVM *>();
        auto *root = qobject_cast<QQuickItem *>(made.get());
        // The software renderer repaints only what changed: the wizard is marked changed (an opacity
        // no one can see) so that each of these frames paints all of it.
        auto still = [&] {
            for (int i = 0; i < 12; ++i) {
                root->setOpacity(i % 2 ? 1.0 : 0.999);
                settlePosted();
                g_sink = g_sink + m_window.grabWindow().width();
            }
        };
        walk(*model);
        still();
        std::vector<double> walking, unchanged, ratios;
        for (int r = 0; r < kRounds; ++r) {
            walking.push_back(elapsedNs([&] { walk(*model); }));
            unchanged.push_back(elapsedNs(still));
            ratios.push_back(walking.back() / unchanged.back());
        }
        std::printf(
            "(b) 12 moves to rendered frames: %.2f ms, 12 frames of the unchanged wizard %.2f ms, ratio "
            "%.2f (target <= 2)\n",
            median(walking) / 1e6, median(unchanged) / 1e6, median(ratios));
        root->setOpacity(1.0);
        drop(std::move(made));
    }

    int collected(const vantle::views_testing::LiveObjectCount &live)
    {
        settlePosted();
        m_engine.collectGarbage();
        settlePosted();
        return live.now();
    }

    void objects()
    {
        vantle::views_testing::LiveObjectCount live;
        auto made = show(false);
        auto *model = made->findChild<vantle::SetupVM *>();
        const int afterShow = collected(live);
        walk(*model);
        const int afterWalk = collected(live);
        walk(*model);
        const int afterSecondWalk = collected(live);
        std::printf("live QObjects: %d after the first show, %d after a walk, %d after another (Qt makes a "
                    "Behavior's animation and its timers on first use)\n",
            afterShow, afterWalk, afterSecondWalk);
        drop(std::move(made));
    }

private:
    QQmlEngine m_engine;
    QQmlComponent m_component { &m_engine };
    FakeAppState m_state;
    QQuickWindow m_window;
};

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    QApplication app(argc, argv);
    Bench bench;
    bench.firstShows();
    bench.moves();
    bench.objects();
    return 0;
}
