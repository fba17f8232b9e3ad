/*
 * Tests the panel's placement arithmetic on plain rectangles, with no window or real screen. The
 * tables give a frame, the action on it and the expected frame, covering the switch between full
 * and compact, the choice of screen, the stored setting, and resizing and dragging. PG::Mode is
 * the one piece of state carried between calls: apply() updates it, so that a later switch back to
 * full can restore the size. A missing screen is an empty optional or an empty list, and frames
 * are then left unclamped.
 */
#include "shell/PanelGeometry.h"

#include <gtest/gtest.h>

#include <optional>

namespace PG = PanelGeometry;

namespace {

// Spans x from 0 to 1440 and y from 25 to 820; the expected values below are worked out from these
// edges.
const QRect kArea(0, 25, 1440, 795);

std::string text(const QRect &r)
{
    return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + "," + std::to_string(r.width()) + ","
        + std::to_string(r.height()) + ")";
}

} // namespace

TEST(PanelGeometry, DefaultPlaceAndModeSwitchesKeepTheTopRightCorner)
{
    // The default frame sits 24 px in from the area's right and bottom edges: 1440 - 24 - 340 =
    // 1076 and 820 - 24 - 560 = 236.
    const QRect placed = PG::defaultFrame(PG::kFullDefault, kArea);
    EXPECT_EQ(placed, QRect(1076, 236, 340, 560)) << text(placed);

    PG::Mode mode;
    // The right edge stays at 1076 + 340 = 1416, so the 60 px strip starts at 1356, and the top
    // stays at 236. The call also stores the full size in `mode`, which the switch back below
    // depends on.
    const QRect compact = PG::apply(mode, true, placed, kArea);
    EXPECT_EQ(compact, QRect(1356, 236, 60, 136)) << text(compact);
    EXPECT_EQ(mode.lastFullSize, QSize(340, 560));

    const QRect full = PG::apply(mode, false, compact, kArea);
    EXPECT_EQ(full, QRect(1076, 236, 340, 560)) << text(full);
}

TEST(PanelGeometry, ApplyTable)
{
    struct Row
    {
        const char *name;
        PG::Mode mode;
        bool compact;
        QRect current;
        // Empty means no screen is known: the top-right corner is still kept, but nothing is
        // pulled inside.
        std::optional<QRect> available;
        QRect expected;
        // A full size is remembered on going compact only if it is large enough: 300 × 600 is too
        // narrow and leaves the earlier 400 × 600 in place.
        QSize rememberedAfter;
    };
    // In the first row the right edge would be 1300 + 340 = 1640, so the frame moves left to 1440
    // - 340 = 1100. In the second, 2000 × 900 fits neither way, so the right edge goes to 1440,
    // giving x = -560, and the top to 25; the corner with the controls wins over the far side.
    const Row rows[] = {
        { "full again moves back inside", {}, false, QRect(1300, 236, 340, 560), kArea,
            QRect(1100, 236, 340, 560), QSize(340, 560) },
        { "larger than the area: right and top edges on the area's", { QSize(2000, 900), true }, false,
            QRect(1356, 236, 60, 136), kArea, QRect(-560, 25, 2000, 900), QSize(2000, 900) },
        { "a resized full panel comes back at its size", { QSize(340, 560), false }, true,
            QRect(500, 100, 500, 700), kArea, QRect(940, 100, 60, 136), QSize(500, 700) },
        { "compact twice keeps the remembered size", { QSize(500, 700), true }, true,
            QRect(940, 100, 60, 136), kArea, QRect(940, 100, 60, 136), QSize(500, 700) },
        { "a full frame below the minimum is not remembered", { QSize(400, 600), false }, true,
            QRect(100, 100, 300, 600), kArea, QRect(340, 100, 60, 136), QSize(400, 600) },
        { "a restored compact-sized frame gets the default full size", {}, false, QRect(1356, 236, 60, 136),
            kArea, QRect(1076, 236, 340, 560), QSize(340, 560) },
        { "no screen: top-right kept, not clamped", {}, true, QRect(-900, -50, 340, 560), std::nullopt,
            QRect(-620, -50, 60, 136), QSize(340, 560) },
        { "off the area to the bottom left: pulled in", {}, false, QRect(-400, 2000, 340, 560), kArea,
            QRect(0, 260, 340, 560), QSize(340, 560) },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A copy, because apply() changes the mode it is given and the rows are const.
        PG::Mode mode = row.mode;
        const QRect frame = PG::apply(mode, row.compact, row.current, row.available);
        EXPECT_EQ(frame, row.expected) << text(frame);
        EXPECT_EQ(mode.compact, row.compact);
        EXPECT_EQ(mode.lastFullSize, row.rememberedAfter);
    }
}

TEST(PanelGeometry, ScreenUnderTheCentreElsePrimary)
{
    const QList<PG::Screen> screens = {
        { QRect(0, 0, 1000, 800), QRect(0, 30, 1000, 770), false },
        { QRect(1000, 0, 1920, 1080), QRect(1000, 0, 1920, 1040), true },
    };
    // The point is looked up in a screen's whole geometry, but the answer is its available area,
    // here without the top 30 px.
    EXPECT_EQ(PG::availableAreaAt(QPoint(500, 400), screens), QRect(0, 30, 1000, 770));
    EXPECT_EQ(PG::availableAreaAt(QPoint(1500, 400), screens), QRect(1000, 0, 1920, 1040));
    // Off every screen the primary one is used, although the left screen is nearer. Dragging,
    // tested further down, goes by the nearest screen instead.
    EXPECT_EQ(PG::availableAreaAt(QPoint(-5000, 400), screens), QRect(1000, 0, 1920, 1040));
    EXPECT_EQ(PG::availableAreaAt(QPoint(0, 0), {}), std::nullopt);
    EXPECT_EQ(PG::defaultFrame(PG::kFullDefault, std::nullopt), QRect(0, 0, 340, 560));
}

TEST(PanelGeometry, StoredFrameIsFourIntegers)
{
    const QRect frame(-20, 30, 400, 600);
    EXPECT_EQ(PG::frameFromSetting(PG::frameToSetting(frame)), frame);
    // The settings file hands numbers back as text.
    EXPECT_EQ(PG::frameFromSetting(QStringList { "-20", "30", "400", "600" }), frame);
    // 10000 is the largest size accepted; 10001 is among the refused values below.
    EXPECT_EQ(PG::frameFromSetting(QVariantList { 0, 0, 10000, 10000 }), QRect(0, 0, 10000, 10000));

    // Refused are a wrong type or count, sizes that are zero, negative or too large, fractions,
    // and booleans, which would otherwise convert to 1. The positions near the integer limits
    // still fit an int, as 2147483000 + 340 does, but are refused as well.
    const QVariant refused[] = {
        QVariant(),
        QVariant(QStringLiteral("1,2,3,4")),
        QVariantList { 1, 2, 3 },
        QVariantList { 1, 2, 3, 4, 5 },
        QVariantList { 1, 2, 0, 0 },
        QVariantList { 1, 2, -340, 560 },
        QVariantList { 1, 2, 340.5, 560 },
        QVariantList { 1, 2, true, 560 },
        QStringList { "1", "2", "wide", "560" },
        QVariantList { 1, 2, 10001, 560 },
        QVariantList { 2147483000, 2, 340, 560 },
        QVariantList { 1, -2147483000, 340, 560 },
    };
    for (const QVariant &value : refused) {
        SCOPED_TRACE(value.toString().toStdString());
        EXPECT_EQ(PG::frameFromSetting(value), std::nullopt);
    }
}

TEST(PanelGeometry, PressesNearAnEdgeResize)
{
    const QSize size(340, 560);
    struct Row
    {
        QPointF point;
        Qt::Edges edges;
    };
    // The band is 6 px wide and half open: on the left x below 6 counts, on the right x from 340 -
    // 6 = 334 on. Two edges together make a corner, and a point outside the panel resizes nothing.
    const Row rows[] = {
        { { 170, 280 }, {} },
        { { 5.9, 280 }, Qt::LeftEdge },
        { { 6, 280 }, {} },
        { { 334, 280 }, Qt::RightEdge },
        { { 333.9, 280 }, {} },
        { { 2, 2 }, Qt::LeftEdge | Qt::TopEdge },
        { { 339, 559 }, Qt::RightEdge | Qt::BottomEdge },
        { { -1, 280 }, {} },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.point.x()) + "," + std::to_string(row.point.y()));
        EXPECT_EQ(PG::resizeEdges(row.point, size, 6), row.edges);
    }

    const PG::Limits full = PG::limits(false);
    // The right edge is at 440 and the bottom at 660. Dragging the left edge by 100 would leave a
    // width of 240, so it stops at the minimum of 320, with x = 440 - 320 = 120.
    const QRect start(100, 100, 340, 560);
    EXPECT_EQ(
        PG::resized(start, Qt::RightEdge | Qt::BottomEdge, QPoint(60, 40), full), QRect(100, 100, 400, 600));
    // The left edge moves, the right one stays; the minimum stops the shrinking.
    EXPECT_EQ(PG::resized(start, Qt::LeftEdge, QPoint(100, 0), full), QRect(120, 100, 320, 560));
    // Moving the top up by 50 adds 50 to the height, so the bottom stays at 660.
    EXPECT_EQ(PG::resized(start, Qt::TopEdge, QPoint(0, -50), full), QRect(100, 50, 340, 610));
}

TEST(PanelGeometry, DragsKeepTheTopBarInsideTheAvailableArea)
{
    const QList<PG::Screen> one = { { QRect(0, 0, 1440, 900), kArea, true } };
    const QList<PG::Screen> two = {
        { QRect(0, 0, 1000, 800), QRect(0, 30, 1000, 770), false },
        { QRect(1000, 0, 1920, 1080), QRect(1000, 0, 1920, 1040), true },
    };
    // No edges at all stands for moving the whole panel.
    const Qt::Edges move;
    struct Row
    {
        const char *name;
        QRect frame;
        // Decides how a frame is corrected: a move shifts it at the same size, while a dragged
        // edge is stopped and the opposite one stays. With the top at -40 and height 660 the
        // bottom is 620, so stopping at 25 leaves a height of 595.
        Qt::Edges edges;
        bool compact;
        QList<PG::Screen> screens;
        QRect expected;
    };
    // A full panel has to keep just its top 34 px inside, so the lowest y is 820 - 34 = 786; the
    // compact strip stays whole, so 820 - 136 = 684. With two screens the bar's centre decides:
    // 800 + 170 = 970 belongs to the left one, 900 + 170 = 1070 to the right.
    const Row rows[] = {
        { "a move inside stays", QRect(500, 300, 340, 560), move, false, one, QRect(500, 300, 340, 560) },
        { "a move past the left", QRect(-200, 300, 340, 560), move, false, one, QRect(0, 300, 340, 560) },
        { "a move past the right", QRect(1300, 300, 340, 560), move, false, one, QRect(1100, 300, 340, 560) },
        { "a move past the top stops below the dock", QRect(500, -100, 340, 560), move, false, one,
            QRect(500, 25, 340, 560) },
        { "a move past the bottom: the body may hang below, the bar stays", QRect(500, 900, 340, 560), move,
            false, one, QRect(500, 786, 340, 560) },
        { "far off every screen: the nearest one", QRect(-5000, -5000, 340, 560), move, false, two,
            QRect(0, 30, 340, 560) },
        { "the compact strip stays whole", QRect(1000, 850, 60, 136), move, true, one,
            QRect(1000, 684, 60, 136) },
        { "a bar wider than the area keeps its right end in", QRect(100, 100, 2000, 600), move, false, one,
            QRect(-560, 100, 2000, 600) },
        { "the bar's centre over the left screen: inside it", QRect(800, 400, 340, 560), move, false, two,
            QRect(660, 400, 340, 560) },
        { "the bar's centre over the right screen: inside that", QRect(900, 400, 340, 560), move, false, two,
            QRect(1000, 400, 340, 560) },
        { "the top edge past the area's top stops there", QRect(500, -40, 340, 660), Qt::TopEdge, false, one,
            QRect(500, 25, 340, 595) },
        { "the left edge past the left stops there", QRect(-100, 300, 540, 560), Qt::LeftEdge, false, one,
            QRect(0, 300, 440, 560) },
        { "the right edge past the right stops there", QRect(1100, 300, 440, 560), Qt::RightEdge, false, one,
            QRect(1100, 300, 340, 560) },
        { "the bottom edge is not held back", QRect(500, 300, 340, 700), Qt::BottomEdge, false, one,
            QRect(500, 300, 340, 700) },
        { "a corner stops on both edges", QRect(-50, -50, 390, 610), Qt::TopEdge | Qt::LeftEdge, false, one,
            QRect(0, 25, 340, 535) },
        { "no screen at all: as dragged", QRect(-200, -300, 340, 560), move, false, {},
            QRect(-200, -300, 340, 560) },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QRect kept = PG::keptOnScreen(row.frame, row.edges, row.compact, row.screens);
        EXPECT_EQ(kept, row.expected) << text(kept);
    }
}
