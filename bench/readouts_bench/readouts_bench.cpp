// (a) One state change recomputing the readouts, the access prompt and the compact dots, with the
// installer's real disk check over a tree that holds the package and no editor (every tool place is
// looked at), as a fraction of a 16.7 ms frame; the same change with the check answered from memory
// is printed beside it. (b) The first frame of the compact strip (orb, talk glyph and dots)
// from a fresh engine, against a bare QQuickView of an empty Rectangle in the same run. The two
// sides of each alternate in every round, so that a busy machine weighs on both alike.

#include "FakeAppState.h"
#include "DiskInstallState.h"
#include "FakeEditorTree.h"
#include "ViewBench.h"
#include "theme/QmlModule.h"
#include "views/AccessPromptVM.h"
#include "views/CompactDotsVM.h"
#include "views/ReadoutsVM.h"

#include <QApplication>
#include <QFile>
#include <QQmlEngine>
#include <QQuickView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRounds = 15;
constexpr int kChanges = 400;
constexpr int kFrames = 8;
constexpr double kFrameNs = 16.7e6;

double elapsedNs(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count();
}

double median(std::vector<double> samples)
{
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

volatile int g_sink = 0;

// Per change: the state changes, the models recompute in the next turn, a view reads them.
double perChange(FakeAppState &state)
{
    vantle::ReadoutsVM readouts;
    vantle::AccessPromptVM prompt;
    vantle::CompactDotsVM dots;
    readouts.setState(&state);
    prompt.setState(&state);
    dots.setState(&state);
    return elapsedNs([&] {
        for (int i = 0; i < kChanges; ++i) {
            state.setShareScreen(i % 2 == 0);
            QCoreApplication::processEvents();
            g_sink = g_sink + readouts.screen().help.size() + prompt.message().size() + dots.screen().help.size();
        }
    }) / kChanges;
}

void stateChanges()
{
    FakeEditorTree tree;
    // The package and no editor: every place of every editor is looked at, in vain.
    if (!tree.valid() || !tree.installer().bundledVSIX() || tree.installer().canInstall()) {
        std::fprintf(stderr, "the fake tree is not as expected\n");
        std::exit(1);
    }
    DiskInstallState disk(tree);
    FakeAppState memory;
    perChange(disk);
    perChange(memory);
    std::vector<double> diskTimes, memoryTimes;
    for (int r = 0; r < kRounds; ++r) {
        diskTimes.push_back(perChange(disk));
        memoryTimes.push_back(perChange(memory));
    }
    const double diskNs = median(diskTimes);
    const double memoryNs = median(memoryTimes);
    std::printf("(a) one state change through readouts, access prompt and compact dots with the disk check: "
                "%.1f us = %.4f of a 16.7 ms frame (target <= 0.02); with the check from memory %.1f us, ratio %.2f\n",
        diskNs / 1e3, diskNs / kFrameNs, memoryNs / 1e3, diskNs / memoryNs);
}

double firstFrame(const QUrl &source, FakeAppState *state)
{
    return elapsedNs([&] {
        QQuickView view;
        vantle::views_testing::showView(view, source, state, { 60, 136 });
        g_sink = g_sink + view.grabWindow().width();
    });
}

void compactFirstFrame()
{
    QTemporaryDir dir;
    const QUrl strip = vantle::views_testing::writeFile(dir, u"Strip.qml"_s, R"(
        import QtQuick
        import Vantle
        MiniNuboView {
            width: 60; height: 136
        })");
    const QUrl bare = vantle::views_testing::writeFile(dir, u"Bare.qml"_s, "import QtQuick\nRectangle { width: 60; height: 136 }\n");
    FakeAppState state;
    const vantle::views_testing::Paired times = vantle::views_testing::alternate(
        kFrames, [&] { return firstFrame(strip, &state); }, [&] { return firstFrame(bare, nullptr); });
    std::printf("(b) first frame of the compact strip from a fresh engine: %.2f ms, an empty Rectangle %.2f ms, "
                "ratio %.2f (target <= 2)\n",
        times.subject / 1e6, times.baseline / 1e6, times.ratio);
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    QApplication app(argc, argv);
    stateChanges();
    compactFirstFrame();
    return 0;
}
