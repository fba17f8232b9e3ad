// (a) A fresh engine to the first frame of the full panel over a busy state (setup complete, four
// lines, a notice), against a bare QQuickView of an empty Rectangle made the same way in the same
// run. (b) One state
// change (idle to live with a notice, and back) to the next rendered frame of the full panel, as a
// fraction of a 16.7 ms frame.

#include "FakeAppState.h"
#include "ViewBench.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickView>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace vantle::views_testing;

namespace {

constexpr int kRounds = 20;
constexpr int kChanges = 60;
constexpr double kFrameNs = 16.7e6;

void makeBusy(FakeAppState &state)
{
    state.setSetupComplete(true);
    state.setEditorWindows(1);
    state.setProjectAccess(true);
    state.setProjectName(u"shop-api"_s);
    state.transcript().append(false, u"Why does my loop never end?"_s);
    state.transcript().append(true, u"Look at the condition on line 12: the counter never changes inside the loop."_s);
    state.transcript().append(false, u"So I should add one to it?"_s);
    state.transcript().append(true, u"Yes, at the end of the loop body. Try it and run the test again."_s);
    state.setNotice(u"The editor extension was updated."_s);
}

double firstFrame(const QUrl &source, FakeAppState *state)
{
    return elapsedNs([&] {
        QQuickView view;
        showView(view, source, state, { 340, 560 });
        g_sink = g_sink + view.grabWindow().width();
    });
}

void firstFrames(const QUrl &panel, const QUrl &bare, FakeAppState &state)
{
    const Paired times = alternate(kRounds, [&] { return firstFrame(panel, &state); }, [&] { return firstFrame(bare, nullptr); });
    std::printf("(a) first frame of the busy full panel from a fresh engine: %.2f ms, an empty Rectangle %.2f ms, "
                "ratio %.2f (target <= 2.5)\n",
        times.subject / 1e6, times.baseline / 1e6, times.ratio);
}

void changeToFrame(const QUrl &panel, FakeAppState &state)
{
    QQuickView view;
    showView(view, panel, &state, { 340, 560 });
    view.grabWindow();
    std::vector<double> times;
    for (int i = 0; i < kChanges; ++i) {
        const bool live = i % 2 == 0;
        times.push_back(elapsedNs([&] {
            state.setPhase(vantle::Phase::of(live ? vantle::PhaseKind::Live : vantle::PhaseKind::Idle));
            state.setNotice(live ? std::optional<QString>(u"Sharing the screen is on."_s) : std::nullopt);
            // The models recompute in the next turn; the frame after that shows them.
            QCoreApplication::processEvents();
            g_sink = g_sink + view.grabWindow().height();
        }));
    }
    const double ns = median(std::vector<double>(times.begin() + 2, times.end()));
    std::printf("(b) one state change (idle to live, a notice set, and back) to the next rendered frame: %.2f ms = "
                "%.3f of a 16.7 ms frame (target <= 0.3)\n",
        ns / 1e6, ns / kFrameNs);
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QUrl panel = writeFile(dir, u"Panel.qml"_s, "import QtQuick\nimport Vantle\nNuboView {}\n");
    const QUrl bare = writeFile(dir, u"Bare.qml"_s, "import QtQuick\nRectangle { width: 340; height: 560 }\n");
    FakeAppState state;
    makeBusy(state);
    firstFrames(panel, bare, state);
    changeToFrame(panel, state);
    return 0;
}
