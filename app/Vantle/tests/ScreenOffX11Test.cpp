// test-label: qt
// Off X11 (here the offscreen platform, as on Wayland) there is no picture to take: the capture
// fails with its error and never gives an empty image; the overlay still shows on a translucent
// surface and goes away on time.
#include "screen/ScreenCapture.h"
#include "screen/ScreenOverlay.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

TEST(ScreenOffX11, CaptureFailsWithTheCaptureError)
{
    const auto result = QCoro::waitFor(ScreenCapture::capture(1568, 0.7));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.failure.code, ScreenCapture::Failure::featureUnsupported);
}

TEST(ScreenOffX11, OverlayUsesATranslucentSurface)
{
    ScreenOverlay::Options options;
    options.secondsPerMark = 0;
    ScreenOverlay overlay(nullptr, options);
    overlay.show({ { "box", 100, 100, 200, 200, "here" } }, QRect(0, 0, 800, 600), 0.2);
    ASSERT_TRUE(overlay.isShowing());
    EXPECT_EQ(overlay.window()->requestedFormat().alphaBufferSize(), 8);
    EXPECT_TRUE(overlay.window()->mask().isEmpty());
    QTest::qWait(400);
    EXPECT_FALSE(overlay.isShowing());
}
