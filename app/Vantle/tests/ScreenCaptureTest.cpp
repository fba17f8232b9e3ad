// test-label: x11
// test-main: own
#include "screen/ScreenCapture.h"

#include "ForeignWindow.h"
#include "PrivateDisplay.h"
#include "SolidWindow.h"
#include "screen/ScreenOverlay.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const QColor kGreen(0, 200, 0);
const QColor kMagenta(255, 0, 255);

ScreenCapture::Result captureNow(double maxDimension, ScreenCapture::Options options = {})
{
    return QCoro::waitFor(ScreenCapture::capture(maxDimension, 0.7, options));
}

} // namespace

TEST(ScreenCapture, ChoosesTheScreenUnderThePointer)
{
    const QList<QRect> two = { QRect(0, 0, 1440, 900), QRect(1440, 0, 1280, 800) };
    struct Row
    {
        QPoint pointer;
        QList<QRect> frames;
        int primary;
        int chosen;
    };
    const Row rows[] = {
        { { 1500, 10 }, two, 0, 1 },
        { { 0, 0 }, two, 1, 0 }, // left and top edges are inside
        { { 1439, 899 }, two, 1, 0 },
        { { 1440, 850 }, two, 0, 0 }, // on no screen: the primary
        { { 2720, 100 }, two, 0, 0 }, // the right edge is outside
        { { 100, 900 }, two, 1, 1 }, // so is the bottom edge
        { { -5, -5 }, two, -1, 0 }, // no primary: the first
        { { 10, 10 }, {}, -1, -1 },
    };
    for (const Row &r : rows)
        EXPECT_EQ(ScreenCapture::chooseScreen(r.pointer, r.frames, r.primary), r.chosen) << r.pointer.x();
}

TEST(ScreenCapture, PictureSizeIsOnlyEverSmaller)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row
    {
        QSize logical;
        double max;
        QSize target;
    };
    const Row rows[] = {
        { { 1280, 800 }, 1568, { 1280, 800 } },
        { { 2880, 1800 }, 1568, { 1568, 980 } },
        { { 1728, 1117 }, 1568, { 1568, 1013 } }, // 1013.57 cut, not rounded
        { { 2560, 1440 }, 1568, { 1568, 882 } },
        { { 3840, 2160 }, 1568, { 1568, 882 } },
        { { 1117, 1728 }, 1568, { 1013, 1568 } },
        { { 1440, 900 }, 1000, { 1000, 625 } },
        { { 1440, 900 }, 1568.9, { 1440, 900 } },
        { { 1440, 900 }, nan, { 1440, 900 } },
        { { 1440, 900 }, -3, { 1, 1 } },
        { { 100000, 10 }, 1568, { 1568, 1 } },
        { { 0, 900 }, 1568, {} },
        { { -5, -5 }, 1568, {} },
    };
    for (const Row &r : rows)
        EXPECT_EQ(ScreenCapture::targetSize(r.logical, r.max), r.target) << r.logical.width() << "x" << r.max;
}

TEST(ScreenCapture, LeavesTheAppOutAndThePointerIn)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect geometry = screen->geometry();
    ForeignWindow editor(geometry, kGreen);
    editor.focus();

    SolidWindow panel(kMagenta);
    panel.setGeometry(200, 200, 300, 200);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // A widget window goes the same way, through its widget.
    QWidget sheet(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, kMagenta);
    sheet.setPalette(palette);
    sheet.setGeometry(700, 200, 200, 150);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::qWait(100);
    ASSERT_LT(colourDistance(screen->grabWindow(0).toImage().pixelColor(350, 300), kMagenta), 10);

    const QPoint pointer(900, 600);
    editor.warpPointer(pointer.x(), pointer.y());
    const ScreenCapture::Result result = captureNow(1568);
    ASSERT_TRUE(result.ok()) << result.failure.code;
    EXPECT_EQ(result.shot->screenFrame, geometry);
    ASSERT_TRUE(result.shot->jpeg.startsWith("\xff\xd8"));
    const QImage picture = QImage::fromData(result.shot->jpeg, "JPEG");
    ASSERT_EQ(picture.size(), ScreenCapture::targetSize(geometry.size(), 1568));

    EXPECT_LT(colourDistance(picture.pixelColor(350, 300), kGreen), 40)
        << "the app's own window is in the picture";
    EXPECT_LT(colourDistance(picture.pixelColor(100, 100), kGreen), 40);
    int pointerPixels = 0;
    for (int y = pointer.y() - 16; y < pointer.y() + 16; ++y)
        for (int x = pointer.x() - 16; x < pointer.x() + 16; ++x)
            pointerPixels += colourDistance(picture.pixelColor(x, y), kGreen) > 120 ? 1 : 0;
    EXPECT_GT(pointerPixels, 10) << "no pointer in the picture";

    // Everything is as it was: the window back where it stood, the editor still focused.
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.pos(), QPoint(700, 200));
    EXPECT_EQ(panel.position(), QPoint(200, 200));
    QTest::qWait(100);
    EXPECT_EQ(editor.focused(), editor.id());
    EXPECT_LT(colourDistance(screen->grabWindow(0).toImage().pixelColor(350, 300), kMagenta), 10);
}

TEST(ScreenCapture, LeavesTheOverlayOutAndBringsItBack)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect geometry = screen->geometry();
    ForeignWindow editor(geometry, kGreen);
    auto isInk = [](QColor c) { return c.red() > 180 && c.green() < 140 && c.blue() < 130; };
    ScreenOverlay overlay;
    // Box {100, 100, 500, 500} on the 1440 x 900 screen: its top edge runs along y 86.
    overlay.show({ { "box", 100, 100, 500, 500, "" } }, geometry, 12);
    QTest::qWait(900);
    const QPoint onInk(504, 86);
    ASSERT_TRUE(isInk(screen->grabWindow(0).toImage().pixelColor(onInk)));

    const ScreenCapture::Result result = captureNow(1568);
    ASSERT_TRUE(result.ok());
    const QImage picture = QImage::fromData(result.shot->jpeg, "JPEG");
    ASSERT_EQ(picture.size(), geometry.size());
    EXPECT_LT(colourDistance(picture.pixelColor(onInk), kGreen), 40) << "the overlay is in the picture";

    EXPECT_TRUE(overlay.isShowing());
    QTest::qWait(100);
    EXPECT_TRUE(isInk(screen->grabWindow(0).toImage().pixelColor(onInk))) << "the marks did not come back";
    overlay.clear();
}

TEST(ScreenCapture, ScalesToTheLimit)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    ForeignWindow editor(screen->geometry(), kGreen);
    const ScreenCapture::Result result = captureNow(1000, { std::chrono::milliseconds(0) });
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(QImage::fromData(result.shot->jpeg, "JPEG").size(),
        ScreenCapture::targetSize(screen->geometry().size(), 1000));
}

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)
