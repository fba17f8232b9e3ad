/*
 * Checks how annotation coordinates on a 0 to 1000 scale map onto a view, and where an arrow's
 * tail lands for a given tip.
 */
#include <nubo/wire/Annotations.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace nubo::wire;
namespace G = nubo::wire::AnnotationGeometry;

TEST(AnnotationGeometry, ExactVectors)
{
    EXPECT_EQ(G::point(1000, 1000, {1440, 900}), (PointF{1440, 900}));
    EXPECT_EQ(G::point(0, 0, {1440, 900}), (PointF{0, 0}));
    EXPECT_EQ(G::point(500, 500, {0, 0}), (PointF{0, 0}));
    // Coordinates outside the scale are not clamped: -500 / 1000 * 100 gives -50.
    EXPECT_EQ(G::point(-500, 2000, {100, 100}), (PointF{-50, 200}));
}

TEST(AnnotationGeometry, RectDividesFirst)
{
    const RectF r = G::rect(ScreenAnnotation{"box", 80, 700, 520, 90, ""}, {1280, 800});
    EXPECT_NEAR(r.origin.x, 102.4, 1e-9);
    EXPECT_NEAR(r.origin.y, 560, 1e-9);
    EXPECT_NEAR(r.size.width, 665.6, 1e-9);
    EXPECT_NEAR(r.size.height, 72, 1e-9);
    // Division first: 80 / 1000 * 1280, not 80 * 1280 / 1000.
    EXPECT_EQ(r.origin.x, 80.0 / 1000 * 1280);
}

TEST(AnnotationGeometry, ArrowTail)
{
    // The tail lies 110 from the tip towards the view's centre (500, 300).
    const PointF tail = G::arrowTail({100, 100}, {1000, 600}, 110);
    EXPECT_NEAR(tail.x, 198.38699100999074, 1e-9);
    EXPECT_NEAR(tail.y, 149.19349550499537, 1e-9);

    // A tip at the centre has no such direction, so the expected tail goes up and left diagonally.
    const PointF centre = G::arrowTail({500, 300}, {1000, 600}, 110);
    EXPECT_NEAR(centre.x, 500 - 110 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(centre.y, 300 - 110 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(centre.x, 422.22, 0.01);
}
