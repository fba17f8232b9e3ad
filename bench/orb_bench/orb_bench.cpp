// (a) One live frame of the 136 px orb: its display list and its painting into a transparent
// premultiplied ARGB32 image (the format the orb item paints into), at pixel ratio 1 and 2, with
// levels and time moving from frame to frame, against the 16.7 ms a frame may take at 60 Hz.
// (b) The hero in a live conversation, animated in an offscreen window for 5 s with the learner's
// level moving on a real meter: the process's CPU time per rendered frame against the same 16.7 ms,
// beside a window whose only content is a rectangle turned once per frame.

#include "FakeAppState.h"
#include "audio/LevelMeter.h"
#include "theme/QmlModule.h"
#include "views/orb/OrbGeometry.h"
#include "views/orb/OrbLayers.h"
#include "views/orb/OrbPainter.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kRounds = 21;
constexpr int kFramesPerRound = 200;
constexpr double kFrameBudgetMs = 16.7;
constexpr double kSide = 136;

double median(std::vector<double> samples)
{
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

volatile unsigned g_sink = 0;

double cpuSeconds();

// `layers`: through the orb item's own painter (kept rings and glow, banded blends) rather than
// the direct painting.
void liveFrames(double pixelRatio, double target, vantle::OrbMode mode = vantle::OrbMode::Live, bool layers = false)
{
    using namespace vantle;
    OrbLayers kept;
    const int pixels = int(std::lround(kSide * pixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    const QColor tint = OrbPainter::tintFor(mode);
    double t = 789000000.0;
    int frame = 0;
    auto draw = [&] {
        // Levels as a conversation moves them: the learner, then the nubo above the threshold.
        const double input = 0.5 + 0.5 * std::sin(frame * 0.21);
        const double output = frame % 120 < 60 ? 0 : 0.3 + 0.3 * std::sin(frame * 0.13);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const auto list = OrbGeometry::compute(mode, kSide, kSide, t, input, output);
        if (layers)
            kept.paint(painter, list, tint, OrbGeometry::steadyEnergy(mode));
        else
            OrbPainter::paint(painter, list, tint);
        painter.end();
        g_sink = g_sink + image.constBits()[(pixels / 2) * image.bytesPerLine() + pixels * 2];
        t += 1.0 / 60;
        ++frame;
    };
    for (int i = 0; i < 20; ++i)
        draw(); // warm up
    std::vector<double> perFrameMs;
    const double cpuBefore = cpuSeconds();
    for (int r = 0; r < kRounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFramesPerRound; ++i)
            draw();
        const auto end = std::chrono::steady_clock::now();
        perFrameMs.push_back(
            std::chrono::duration<double, std::milli>(end - start).count() / kFramesPerRound);
    }
    const double cpuMs = (cpuSeconds() - cpuBefore) * 1000 / (kRounds * kFramesPerRound);
    const double ms = median(perFrameMs);
    std::printf(
        "(a) %s frame of a 136 px orb at %.0fx (%dx%d)%s: %.3f ms (CPU of all threads %.3f ms), fraction of the "
        "16.7 ms frame %.4f (target <= %.2f)\n",
        mode == OrbMode::Live ? "live" : "thinking", pixelRatio, pixels, pixels, layers ? " through its layers" : "",
        ms, cpuMs, ms / kFrameBudgetMs, target);
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct FrameCost
{
    int frames = 0;
    double cpuMsPerFrame = 0;
};

// Shows `source` (an Item) in an offscreen window for `seconds` and measures the CPU time of the
// whole process per frame the window rendered.
FrameCost animate(QQmlEngine &engine, const QByteArray &source, const QVariantMap &initial, double seconds)
{
    QQmlComponent component(&engine);
    component.setData(source, QUrl(QStringLiteral("qrc:/bench/Animated.qml")));
    std::unique_ptr<QObject> made(component.createWithInitialProperties(initial));
    auto *item = qobject_cast<QQuickItem *>(made.get());
    if (!item) {
        for (const QQmlError &error : component.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        std::exit(1);
    }
    QQuickWindow window;
    window.resize(360, 200);
    item->setParentItem(window.contentItem());
    item->setWidth(360);
    window.show();
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
    // The event loop sleeps between frames, as the app's does.
    auto run = [](int milliseconds) {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    };
    run(500); // the first frames build the scene and its caches
    frames = 0;
    const double cpuStart = cpuSeconds();
    run(int(seconds * 1000));
    const double cpu = cpuSeconds() - cpuStart;
    return { frames, frames > 0 ? cpu * 1000 / frames : 0 };
}

void animatedHero(double target)
{
    using namespace vantle;
    QQmlEngine engine;
    prepareQmlEngine(engine);
    LevelMeter meter;
    FakeAppState state;
    state.useMeter(&meter);
    state.setPhase(Phase::of(PhaseKind::Live));
    state.setOrbMode(OrbMode::Live);
    state.setCanTalk(true);
    // The learner speaking: the capture side moves the level without telling the views.
    int step = 0;
    QTimer talking;
    QObject::connect(&talking, &QTimer::timeout, [&] {
        meter.setInputLevel(float(0.5 + 0.5 * std::sin(++step * 0.4)));
    });
    talking.start(20);

    const FrameCost bare = animate(engine, R"(
        import QtQuick
        Item {
            height: 200
            Rectangle { id: box; x: 112; y: 2; width: 136; height: 136; radius: 68; color: "#3a7bd5" }
            FrameAnimation { running: true; onTriggered: box.rotation += 1 }
        })",
        {}, 5);
    const FrameCost hero = animate(engine, "import QtQuick\nimport Vantle\nHero {}\n",
        { { QStringLiteral("state"), QVariant::fromValue<QObject *>(&state) } }, 5);
    std::printf("(b) animated hero, live, offscreen for 5 s: %d frames, %.3f ms CPU per frame, fraction of "
                "the 16.7 ms frame %.4f (target <= %.2f); a turning rectangle: %d frames, %.3f ms, "
                "fraction %.4f\n",
        hero.frames, hero.cpuMsPerFrame, hero.cpuMsPerFrame / kFrameBudgetMs, target, bare.frames,
        bare.cpuMsPerFrame, bare.cpuMsPerFrame / kFrameBudgetMs);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Offscreen there is no GPU: the scene graph renders in software, as in the view tests.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    liveFrames(1, 0.05);
    liveFrames(2, 0.15);
    liveFrames(1, 0.05, vantle::OrbMode::Live, true);
    liveFrames(2, 0.15, vantle::OrbMode::Live, true);
    liveFrames(1, 0.05, vantle::OrbMode::Thinking, true);
    liveFrames(2, 0.15, vantle::OrbMode::Thinking, true);
    animatedHero(0.25);
    return 0;
}
