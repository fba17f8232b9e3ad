// (a) One capture of a 2880 x 1800 screen to JPEG, against scaling and encoding the same
// already-captured picture alone; the two alternate in each round, so that a busy machine weighs
// on both alike. (b) One overlay frame with 8 marks (layout, shape, and painting over the picture
// of the screen beneath, as without a compositor) against the 16.7 ms a frame may take at 60 Hz.
// Runs on an Xvfb of its own.

#include "screen/AnnotationDrawing.h"
#include "screen/ScreenCapture.h"

#include "PrivateDisplay.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRounds = 21;
constexpr double kFrameBudgetNs = 16.7e6;

double elapsedNs(const std::function<void()> &work, int repeat = 1)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeat; ++i)
        work();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / repeat;
}

double median(std::vector<double> samples)
{
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

volatile qsizetype g_sink = 0;

AnnotationDrawing::Annotations eightMarks()
{
    return {
        { "box", 80, 700, 520, 90, "error in the terminal" },
        { "circle", 800, 60, 90, 110, "Run button" },
        { "arrow", 300, 250, 0, 0, "this function" },
        { "label", 500, 500, 0, 0, "centre" },
        { "box", 600, 300, 300, 200, "the loop" },
        { "circle", 100, 100, 150, 150, "this icon" },
        { "arrow", 850, 850, 0, 0, "the log" },
        { "label", 200, 900, 0, 0, "look here" },
    };
}

void captureAgainstEncoding(QScreen &screen)
{
    const QSize target = ScreenCapture::targetSize(screen.geometry().size(), 1568);
    ScreenCapture::Options now;
    now.settleDelay = std::chrono::milliseconds(0);
    auto capture = [&] {
        auto result = QCoro::waitFor(ScreenCapture::capture(1568, 0.7, now));
        g_sink = g_sink + (result.ok() ? result.shot->jpeg.size() : 0);
    };
    const QImage grabbed = ScreenCapture::grabScreen(screen).copy();
    auto encode = [&] { g_sink = g_sink + ScreenCapture::encode(grabbed, target, 0.7).size(); };
    capture(); // warm up
    encode();
    std::vector<double> captures, encodes, ratios;
    for (int r = 0; r < kRounds; ++r) {
        captures.push_back(elapsedNs(capture));
        encodes.push_back(elapsedNs(encode));
        ratios.push_back(captures.back() / encodes.back());
    }
    std::printf("capture %dx%d -> %dx%d JPEG: %.2f ms, scaling and encoding alone %.2f ms, ratio %.2f "
                "(target <= 1.3)\n",
        screen.geometry().width(), screen.geometry().height(), target.width(), target.height(),
        median(captures) / 1e6, median(encodes) / 1e6, median(ratios));
}

void overlayFrame()
{
    const QSize area(1440, 900);
    const auto marks = eightMarks();
    QImage backingStore(area, QImage::Format_ARGB32_Premultiplied);
    QImage beneath(area, QImage::Format_ARGB32_Premultiplied);
    beneath.fill(QColor(30, 60, 90));
    auto frame = [&](AnnotationDrawing::MarkCache &cache, double t) {
        const auto drawn = AnnotationDrawing::layout(marks, QSizeF(area), t);
        const QRegion shape = cache.paintedRegion(drawn);
        QPainter painter(&backingStore);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : shape)
            painter.drawImage(r.topLeft(), beneath, r);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        cache.paint(painter, drawn);
        g_sink = g_sink + shape.rectCount();
    };
    // t = 6.0: the eighth mark is being traced, the other seven are finished; t = 10: all finished.
    for (double t : { 6.0, 10.0 }) {
        AnnotationDrawing::MarkCache cache;
        frame(cache, t); // the first frame that sees a mark finished keeps its picture
        std::vector<double> samples;
        for (int r = 0; r < kRounds; ++r)
            samples.push_back(elapsedNs([&] { frame(cache, t); }, 20));
        AnnotationDrawing::MarkCache cold;
        const double first = elapsedNs([&] { frame(cold, t); });
        std::printf(
            "overlay frame, 8 marks at t=%.0f s: %.3f ms, ratio to the 16.7 ms budget %.3f (target < 0.1); "
            "the frame that first keeps their pictures %.3f ms\n",
            t, median(samples) / 1e6, median(samples) / kFrameBudgetNs, first / 1e6);
    }
}

} // namespace

int main(int argc, char **argv)
{
    PrivateDisplay display(2880, 1800);
    if (!display.ok()) {
        std::fprintf(stderr, "screen_bench: no Xvfb\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    captureAgainstEncoding(*QGuiApplication::primaryScreen());
    overlayFrame();
    return 0;
}
