/*
 * Checks where a tip's frame lands for an item and a screen area: centred below by preference,
 * above when the bottom is short, and shifted to stay inside.
 */
#include "views/TipPlacement.h"

#include <gtest/gtest.h>

using vantle::TipPlacement;

namespace {

// A screen with a top bar.
const QRect kArea(0, 25, 1280, 775);
const QSize kTip(200, 30);

std::string text(const QRect &r)
{
    return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + "," + std::to_string(r.width()) + ","
        + std::to_string(r.height()) + ")";
}

} // namespace

TEST(TipPlacement, BesideTheItemWholeAndInsideTheArea)
{
    struct Row
    {
        const char *name;
        QRectF item;
        QSize tip;
        QRect expected;
    };
    // The first item has its centre at x 520 and ends at y 320, so a 200 wide tip starts at 420
    // and, after a gap of 4, at 324. In the row where neither side fits, 40 pixels are free below
    // and 15 above, so the tip goes below and is pulled up to 800 - 60 = 740, over the item.
    const Row rows[] = {
        { "room everywhere: centred below", QRectF(500, 300, 40, 20), kTip, QRect(420, 324, 200, 30) },
        { "at the right edge: moved left, still below", QRectF(1258, 100, 22, 22), kTip,
            QRect(1080, 126, 200, 30) },
        { "at the left edge: moved right", QRectF(0, 100, 22, 22), kTip, QRect(0, 126, 200, 30) },
        { "at the bottom: above the item", QRectF(600, 770, 40, 24), kTip, QRect(520, 736, 200, 30) },
        { "neither fits: the side with more room", QRectF(600, 40, 40, 720), QSize(200, 60),
            QRect(520, 740, 200, 60) },
        { "wider than the area: its left edge", QRectF(600, 300, 40, 20), QSize(1400, 30),
            QRect(0, 324, 1400, 30) },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QRect frame = TipPlacement::frameFor(row.item, row.tip, kArea);
        EXPECT_EQ(frame, row.expected) << text(frame);
        // A tip wider than the area cannot be contained in it.
        if (row.tip.width() <= kArea.width()) {
            EXPECT_TRUE(kArea.contains(frame)) << text(frame);
        }
    }
}
