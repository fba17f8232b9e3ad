// test-label: qt
// The overlay as the consultation's tests use it: offscreen, read back through its accessors.
#include "screen/ScreenOverlay.h"

#include <QTest>

#include <gtest/gtest.h>

using nubo::wire::ScreenAnnotation;
using namespace std::chrono_literals;

namespace {

const QRect kFrame(100, 50, 1280, 800);

TEST(ScreenOverlayReadBack, ShownMarksFrameAndRemainingTime)
{
    ScreenOverlay overlay;
    EXPECT_TRUE(overlay.shownAnnotations().empty());
    EXPECT_EQ(overlay.remainingTime(), 0ms);
    EXPECT_TRUE(overlay.shownFrame().isNull());

    const AnnotationDrawing::Annotations marks { { "box", 10, 10, 100, 100, "one" },
        { "circle", 500, 500, 80, 80, "two" }, { "arrow", 100, 900, 300, 50, "three" } };
    overlay.show(marks, kFrame, 12);
    ASSERT_TRUE(overlay.isShowing());
    EXPECT_EQ(overlay.shownAnnotations(), marks);
    EXPECT_EQ(overlay.shownFrame(), kFrame);
    // 12 s and 0.8 s for each of the three marks.
    EXPECT_LE(overlay.remainingTime(), 14400ms);
    EXPECT_GT(overlay.remainingTime(), 14000ms);
    QTest::qWait(300);
    EXPECT_LT(overlay.remainingTime(), 14200ms);

    // A later show replaces what is read back; an empty one leaves nothing.
    const AnnotationDrawing::Annotations one { { "box", 1, 2, 3, 4, "" } };
    overlay.show(one, kFrame, 2);
    EXPECT_EQ(overlay.shownAnnotations(), one);
    EXPECT_LE(overlay.remainingTime(), 2800ms);
    overlay.show({}, kFrame, 12);
    EXPECT_TRUE(overlay.shownAnnotations().empty());
    EXPECT_EQ(overlay.remainingTime(), 0ms);

    overlay.show(one, kFrame, 12);
    overlay.clear();
    EXPECT_TRUE(overlay.shownAnnotations().empty());
    EXPECT_TRUE(overlay.shownFrame().isNull());
    EXPECT_EQ(overlay.remainingTime(), 0ms);
}

TEST(ScreenOverlayReadBack, NothingIsReadBackOnceTheMarksHideThemselves)
{
    ScreenOverlay::Options options;
    options.secondsPerMark = 0.05;
    ScreenOverlay overlay(nullptr, options);
    overlay.show({ { "box", 10, 10, 100, 100, "x" } }, kFrame, 0.1);
    ASSERT_TRUE(overlay.isShowing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlay.isShowing(); }, 2000));
    EXPECT_TRUE(overlay.shownAnnotations().empty());
    EXPECT_EQ(overlay.remainingTime(), 0ms);
}

} // namespace
