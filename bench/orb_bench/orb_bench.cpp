// (a) One live frame of the 136 px orb: its display list and its painting into a transparent
// premultiplied ARGB32 image (the format the orb item paints into), at pixel ratio 1 and 2, with
// levels and time moving from frame to frame, against the 16.7 ms a frame may take at 60 Hz.

#include "views/orb/OrbGeometry.h"
#include "views/orb/OrbPainter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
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

void liveFrames(double pixelRatio, double target)
{
    using namespace vantle;
    const int pixels = int(std::lround(kSide * pixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    const QColor tint = OrbPainter::tintFor(OrbMode::Live);
    double t = 789000000.0;
    int frame = 0;
    auto draw = [&] {
        // Levels as a conversation moves them: the learner, then the nubo above the threshold.
        const double input = 0.5 + 0.5 * std::sin(frame * 0.21);
        const double output = frame % 120 < 60 ? 0 : 0.3 + 0.3 * std::sin(frame * 0.13);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        OrbPainter::paint(painter, OrbGeometry::compute(OrbMode::Live, kSide, kSide, t, input, output), tint);
        painter.end();
        g_sink = g_sink + image.constBits()[(pixels / 2) * image.bytesPerLine() + pixels * 2];
        t += 1.0 / 60;
        ++frame;
    };
    for (int i = 0; i < 20; ++i)
        draw(); // warm up
    std::vector<double> perFrameMs;
    for (int r = 0; r < kRounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFramesPerRound; ++i)
            draw();
        const auto end = std::chrono::steady_clock::now();
        perFrameMs.push_back(
            std::chrono::duration<double, std::milli>(end - start).count() / kFramesPerRound);
    }
    const double ms = median(perFrameMs);
    std::printf(
        "(a) live frame of a 136 px orb at %.0fx (%dx%d): %.3f ms, fraction of the 16.7 ms frame %.4f "
        "(target <= %.2f)\n",
        pixelRatio, pixels, pixels, ms, ms / kFrameBudgetMs, target);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    liveFrames(1, 0.05);
    liveFrames(2, 0.15);
    std::printf("(b) the animated hero in an offscreen window: not measured here (the hero view is "
                "not part of this program)\n");
    return 0;
}
