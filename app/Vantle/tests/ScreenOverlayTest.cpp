// test-label: x11
// test-main: own
#include "screen/ScreenOverlay.h"

#include "ForeignWindow.h"
#include "PrivateDisplay.h"
#include "SolidWindow.h"
#include "screen/X11.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using nubo::wire::ScreenAnnotation;
using std::chrono::milliseconds;

namespace {

const QColor kGreen(0, 200, 0);
const QColor kBlue(0, 0, 220);

ScreenAnnotation box(
    std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::string text = "here")
{
    return { "box", x, y, w, h, std::move(text) };
}

ScreenOverlay::Options fast(double perMark = 0.05)
{
    ScreenOverlay::Options options;
    options.secondsPerMark = perMark;
    return options;
}

QImage screenNow()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

bool isInk(QColor c)
{
    return c.red() > 180 && c.green() < 140 && c.blue() < 130;
}

// Waits while the overlay shows, and says how long it showed.
qint64 shownFor(const ScreenOverlay &overlay, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (overlay.isShowing() && timer.elapsed() < limitMs)
        QTest::qWait(5);
    return timer.elapsed();
}

} // namespace

TEST(ScreenOverlay, VisibleTime)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Row
    {
        double seconds;
        std::size_t marks;
        milliseconds expected;
    };
    const Row rows[] = {
        { 12, 1, milliseconds(12800) },
        { 12, 2, milliseconds(13600) },
        { 12, 6, milliseconds(16800) },
        { -4, 2, milliseconds(1600) },
        { std::nan(""), 3, milliseconds(2400) },
        { inf, 1, milliseconds(800) },
        { 1e12, 1, milliseconds(3600000) },
        { 3599, 10, milliseconds(3600000) },
        { 0, 100000000, milliseconds(3600000) },
    };
    for (const Row &r : rows)
        EXPECT_EQ(ScreenOverlay::visibleTime(r.seconds, r.marks, 0.8), r.expected)
            << r.seconds << " " << r.marks;
}

TEST(ScreenOverlay, ShowsOnlyWhatCanBeShown)
{
    ScreenOverlay overlay(nullptr, fast());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    overlay.clear(); // while hidden: nothing happens
    EXPECT_FALSE(overlay.isShowing());
    overlay.show({}, screen, 12);
    EXPECT_FALSE(overlay.isShowing());
    for (const QRect &frame :
        { QRect(), QRect(0, 0, 0, 500), QRect(10, 10, -200, -200), QRect(0, 0, 40000, 100) }) {
        overlay.show({ box(10, 10, 100, 100) }, frame, 12);
        EXPECT_FALSE(overlay.isShowing()) << frame.width() << "x" << frame.height();
    }

    overlay.show({ box(10, 10, 100, 100) }, screen, 12);
    ASSERT_TRUE(overlay.isShowing());
    EXPECT_EQ(overlay.window()->geometry(), screen);
    // An empty list takes the marks away at once.
    overlay.show({}, screen, 12);
    EXPECT_FALSE(overlay.isShowing());
}

TEST(ScreenOverlay, HidesAfterTheSecondsPlusTimePerMark)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ScreenOverlay overlay(nullptr, fast(0.1));
    overlay.show({ box(10, 10, 100, 100), box(500, 500, 100, 100) }, screen, 0.1);
    ASSERT_TRUE(overlay.isShowing());
    const qint64 shown = shownFor(overlay, 3000);
    EXPECT_GE(shown, 290);
    EXPECT_LT(shown, 2000);

    // A second show replaces the first window at once and counts its own time from the start.
    overlay.show({ box(10, 10, 100, 100) }, screen, 0.3);
    QPointer<QWindow> first = overlay.window();
    QTest::qWait(150);
    overlay.show({ box(600, 600, 100, 100) }, screen, 0.3);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(overlay.isShowing());
    EXPECT_GE(shownFor(overlay, 3000), 350);
}

TEST(ScreenOverlay, HidesInRealTime)
{
    // No seconds of the caller's: one mark's 0.8 s alone.
    ScreenOverlay overlay;
    QElapsedTimer timer;
    timer.start();
    overlay.show({ box(10, 10, 100, 100) }, QGuiApplication::primaryScreen()->geometry(), 0);
    while (overlay.isShowing() && timer.elapsed() < 5000)
        QTest::qWait(5);
    EXPECT_GE(timer.elapsed(), 800);
    EXPECT_LT(timer.elapsed(), 2500);
}

TEST(ScreenOverlay, WithoutACompositorTheScreenStaysVisibleAndClicksPassThrough)
{
    ASSERT_FALSE(x11::compositorRunning()) << "this test needs a bare X server";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ForeignWindow editor(screen, kGreen);
    editor.focus();
    QTest::qWait(50);

    // Box {100, 100, 500, 500} on the 1440 x 900 screen: outline on (140, 86)-(868, 544).
    const QRect frame = screen;
    ScreenOverlay overlay;
    overlay.show({ box(100, 100, 500, 500) }, frame, 12);
    QTest::qWait(900);
    const QImage shot = screenNow();
    const double sx = frame.width() / 1000.0, sy = frame.height() / 1000.0;
    const QPoint topEdge(int(350 * sx), int(100 * sy - 4));
    EXPECT_TRUE(isInk(shot.pixelColor(topEdge))) << "no mark on the screen";
    for (const QPoint p : { QPoint(20, 20), QPoint(int(350 * sx), int(350 * sy)), QPoint(1300, 850) })
        EXPECT_LT(colourDistance(shot.pixelColor(p), kGreen), 10)
            << "blacked out at " << p.x() << "," << p.y();
    // Inside the shape but beside the stroke, the screen beneath shows through as it was.
    const QPoint besideStroke(int(150 * sx), topEdge.y() - 6);
    EXPECT_LT(colourDistance(shot.pixelColor(besideStroke), kGreen), 10);
    EXPECT_EQ(editor.focused(), editor.id());

    // A click on the ink itself reaches the window beneath.
    QProcess::execute(
        "xdotool", { "mousemove", QString::number(topEdge.x()), QString::number(topEdge.y()), "click", "1" });
    EXPECT_TRUE(editor.waitForButtonPress(2000));
    EXPECT_EQ(editor.focused(), editor.id());
    overlay.clear();
}

TEST(ScreenOverlay, ANewShowDoesNotKeepTheOldMarksInItsPictureOfTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ForeignWindow editor(screen, kGreen, ForeignWindow::Repaint::never);
    ScreenOverlay overlay;
    // The first box's top edge lies at y 86; the second one's at 91.4, close enough that its shape
    // takes in where the first one's ink was.
    overlay.show({ box(100, 100, 500, 500, "") }, screen, 12);
    QTest::qWait(900);
    ASSERT_TRUE(isInk(screenNow().pixelColor(216, 86)));
    overlay.show({ box(100, 106, 500, 500, "") }, screen, 12);
    QTest::qWait(900);
    const QImage shot = screenNow();
    EXPECT_TRUE(isInk(shot.pixelColor(216, 91)));
    EXPECT_LT(colourDistance(shot.pixelColor(216, 85), kGreen), 10);
    overlay.clear();
}

TEST(ScreenOverlay, WithACompositorTheSurfaceIsTranslucentAndUnshaped)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ForeignWindow compositor(QRect(0, 0, 1, 1), kGreen);
    ScreenOverlay overlay;
    overlay.show({ box(100, 100, 200, 200) }, screen, 12);
    ASSERT_TRUE(overlay.isShowing());
    EXPECT_NE(overlay.window()->requestedFormat().alphaBufferSize(), 8);
    EXPECT_FALSE(overlay.window()->mask().isEmpty());

    compositor.ownSelection("_NET_WM_CM_S0");
    ASSERT_TRUE(x11::compositorRunning());
    overlay.show({ box(100, 100, 200, 200) }, screen, 12);
    ASSERT_TRUE(overlay.isShowing());
    EXPECT_EQ(overlay.window()->requestedFormat().alphaBufferSize(), 8);
    EXPECT_TRUE(overlay.window()->mask().isEmpty());
    overlay.clear();
}

TEST(ScreenOverlay, StaysAboveTheAppsPanel)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ForeignWindow editor(screen, kGreen);
    SolidWindow panel(kBlue);
    panel.setGeometry(100, 50, 400, 300);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    ScreenOverlay overlay;
    // Box {100, 100, 200, 200}: its top edge at y 86 runs across the panel.
    overlay.show({ box(100, 100, 200, 200) }, screen, 12);
    QTest::qWait(800);
    panel.raise();
    QTest::qWait(200);
    const QImage shot = screenNow();
    EXPECT_TRUE(isInk(shot.pixelColor(250, 86)));
    EXPECT_LT(colourDistance(shot.pixelColor(450, 300), kBlue), 10);
    overlay.clear();
}

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)
