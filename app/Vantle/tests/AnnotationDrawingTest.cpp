// test-label: qt
#include "screen/AnnotationDrawing.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using nubo::wire::ScreenAnnotation;
namespace draw = AnnotationDrawing;

namespace {

// Mark coordinates run from 0 to 1000 on both axes, so on this area one grid unit is 1.28 points
// across and 0.8 down.
const QSizeF kArea(1280, 800);
// About 41 of 255 per channel, far from both the ink and the white thresholds below.
const QColor kGrey = QColor::fromRgbF(0.16f, 0.16f, 0.16f);

// The caption is not empty by default, because an empty one gives a mark no caption at all. Arrows
// and labels need only their point.
ScreenAnnotation mark(std::string shape, std::int64_t x, std::int64_t y, std::int64_t w = 0,
    std::int64_t h = 0, std::string text = "caption")
{
    return { std::move(shape), x, y, w, h, std::move(text) };
}

// The order matters: a mark's index sets when it is drawn. Mark i starts at 0.8 * i and takes
// 0.65, so these four start at 0, 0.8, 1.6 and 2.4 and the last is finished at 3.05.
draw::Annotations samples()
{
    return { mark("box", 80, 700, 520, 90, "error in the terminal"),
        mark("circle", 800, 60, 90, 110, "Run button"), mark("arrow", 300, 250, 0, 0, "this function"),
        mark("label", 500, 500, 0, 0, "centre") };
}

QImage render(const draw::Annotations &annotations, double t, QSize size = QSize(1280, 800))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(kGrey);
    QPainter painter(&image);
    draw::paint(painter, QSizeF(size), annotations, t);
    return image;
}

// Thresholds rather than one exact colour; a half-covered pixel at the edge of a stroke may pass
// neither this test nor the grey one.
bool isInk(QColor c)
{
    return c.red() > 200 && c.green() < 120 && c.blue() < 110;
}
// Two steps of slack per channel absorb the rounding of the colour conversion.
bool isGrey(QColor c)
{
    return std::abs(c.red() - kGrey.red()) <= 2 && std::abs(c.green() - kGrey.green()) <= 2
        && std::abs(c.blue() - kGrey.blue()) <= 2;
}
bool isWhite(QColor c)
{
    return c.red() > 200 && c.green() > 200 && c.blue() > 200;
}

// QRect's bottom() and right() are the last row and column inside it, hence the inclusive loops.
int count(const QImage &image, const QRect &area, bool (*test)(QColor))
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

void expectNear(QPointF actual, QPointF expected, double tolerance = 0.01)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

} // namespace

TEST(AnnotationDrawing, EasedProgressFollowsTheSlots)
{
    struct Row
    {
        std::size_t index;
        double t;
        double eased;
    };
    // The easing is 3x² - 2x³ of the elapsed share of the slot. At 0.35 the first mark has x =
    // 0.35 / 0.65 = 0.538, eased 0.5576; at 1.1 the second has x = 0.3 / 0.65 = 0.462, eased
    // 0.4424. Times before the slot and NaN give 0, times after it 1.
    const Row rows[]
        = { { 0, 0, 0 }, { 0, -1, 0 }, { 0, 0.35, 0.5576 }, { 1, 1.1, 0.4424 }, { 0, 1.1, 1 }, { 1, 0.8, 0 },
              { 3, 2.4 + 0.65, 1 }, { 3, 2.4, 0 }, { 0, std::numeric_limits<double>::quiet_NaN(), 0 } };
    for (const Row &r : rows)
        EXPECT_NEAR(draw::easedProgress(r.index, r.t), r.eased, 1e-4) << r.index << " at " << r.t;
}

TEST(AnnotationDrawing, CaptionPositions)
{
    struct Row
    {
        ScreenAnnotation annotation;
        QSizeF area;
        QPointF centre;
    };
    // A box or circle has its caption centred 24 points above its own top edge: for the first row
    // x = (80 + 260) * 1.28 = 435.2 and y = 560 - 24 = 536. The third would land at 8 - 24 = -16,
    // so it goes 24 below the bottom edge, 48 + 24 = 72. An arrow's caption sits 20 below its
    // tail. Centres stay 90 points from the sides and 20 from the top and bottom; on the 100 x 30
    // area those bounds cross and the far ones, 10 and 10, are used.
    const Row rows[] = {
        { mark("box", 80, 700, 520, 90), kArea, { 435.2, 536 } },
        { mark("circle", 800, 60, 90, 110), kArea, { 1081.6, 24 } },
        { mark("box", 100, 10, 200, 50), kArea, { 256, 72 } }, // no room above: below the mark
        { mark("arrow", 300, 250), kArea, { 470.68, 287.72 } },
        { mark("label", 500, 500), kArea, { 640, 400 } },
        { mark("label", 0, 0), kArea, { 90, 20 } },
        { mark("Box", 500, 500, 100, 100), kArea, { 640, 400 } }, // unknown shapes sit at their point
        { mark("label", 500, 500), QSizeF(100, 30), { 10, 10 } }, // too small: the far bound wins
        { mark("label", 900000, -900000), kArea, { 1190, 20 } },
    };
    for (const Row &r : rows)
        expectNear(draw::captionPosition(r.annotation, r.area), r.centre);
}

TEST(AnnotationDrawing, OutlinesFollowTheGrid)
{
    // The box is grown by 4 points on each side: 80 * 1.28 - 4 = 98.4 and 700 * 0.8 - 4 = 556,
    // with a width of 665.6 + 8 and a height of 72 + 8.
    EXPECT_EQ(
        draw::markPath(mark("box", 80, 700, 520, 90), kArea).boundingRect(), QRectF(98.4, 556, 673.6, 80));

    // A circle is grown by 8 instead: the left edge is 800 * 1.28 - 8 = 1016 and the width 115.2 +
    // 16 = 131.2.
    const QPainterPath circle = draw::markPath(mark("circle", 800, 60, 90, 110), kArea);
    const QRectF bounds = circle.boundingRect();
    EXPECT_NEAR(bounds.left(), 1016, 0.05);
    EXPECT_NEAR(bounds.top(), 40, 0.05);
    EXPECT_NEAR(bounds.width(), 131.2, 0.1);
    EXPECT_NEAR(bounds.height(), 104, 0.1);
    // It starts just left of the top and runs clockwise on screen: towards the right at first.
    const QPointF start = circle.elementAt(0);
    // The angle is -100 degrees around the centre (1081.6, 92) with radii 65.6 and 52. y grows
    // downwards, so a negative angle lies above the centre.
    expectNear(
        start, { 1081.6 + 65.6 * std::cos(-1.7453292519943295), 92 + 52 * std::sin(-1.7453292519943295) });
    EXPECT_GT(circle.elementAt(1).x, start.x());

    const QPainterPath arrow = draw::markPath(mark("arrow", 300, 250), kArea);
    // Three separate lines of two elements each: the shaft from tail to tip, then each head from
    // the tip outwards. Elements 2 and 4 only move the pen back to the tip. This order is what
    // trimming follows.
    ASSERT_EQ(arrow.elementCount(), 6);
    expectNear(arrow.elementAt(0), { 470.68, 267.72 });
    expectNear(arrow.elementAt(1), { 384, 200 });
    expectNear(arrow.elementAt(3), { 405.50, 204.66 });
    expectNear(arrow.elementAt(5), { 393.72, 219.74 });

    EXPECT_TRUE(draw::markPath(mark("label", 500, 500), kArea).isEmpty());
    // Shape names are compared with their letter case, so "Box" is an unknown shape and has no
    // outline.
    EXPECT_TRUE(draw::markPath(mark("Box", 80, 700, 520, 90), kArea).isEmpty());
}

TEST(AnnotationDrawing, TrimFollowsThePathOrder)
{
    const QPainterPath arrow = draw::markPath(mark("arrow", 300, 250), kArea);
    // 110 points of shaft, then two heads of 22: half of 154 is 77 points down the shaft.
    const auto half = draw::trim(arrow, 0.5);
    ASSERT_TRUE(half.end);
    const QPointF tail(470.68, 267.72), tip(384, 200);
    expectNear(*half.end, tail + (tip - tail) * (77.0 / 110), 0.02);
    // Past the shaft and the first head, the pen is on the second head.
    const auto late = draw::trim(arrow, (110 + 22 + 11) / 154.0);
    ASSERT_TRUE(late.end);
    expectNear(*late.end, (tip + QPointF(393.72, 219.74)) / 2, 0.02);

    // With nothing drawn there is no end point, so callers must test `end` before reading it. A
    // share above 1 counts as the whole path.
    EXPECT_FALSE(draw::trim(arrow, 0).end);
    EXPECT_FALSE(draw::trim(QPainterPath(), 0.5).end);
    const auto whole = draw::trim(arrow, 2);
    ASSERT_TRUE(whole.end);
    expectNear(*whole.end, { 393.72, 219.74 });
}

TEST(AnnotationDrawing, LayoutAtTheMomentsOfTheSamples)
{
    // The first mark is at 0.5576, short of the 0.7 at which captions begin, and the second has
    // not started, so it is missing from the result rather than present and empty.
    auto marks = draw::layout(samples(), kArea, 0.35);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_TRUE(marks[0].penDot);
    EXPECT_FALSE(marks[0].caption);

    // The first mark ended at 0.65 and has swapped its pen dot for a full caption; the second is
    // at 0.4424 and the third starts only at 1.6.
    marks = draw::layout(samples(), kArea, 1.1);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_FALSE(marks[0].penDot);
    ASSERT_TRUE(marks[0].caption);
    EXPECT_DOUBLE_EQ(marks[0].caption->progress, 1);
    expectNear(marks[0].caption->centre, { 435.2, 536 });
    EXPECT_TRUE(marks[1].penDot);
    EXPECT_FALSE(marks[1].caption);

    // The exact end of the fourth slot: progress must be a full 1 here, not just close to it.
    marks = draw::layout(samples(), kArea, 0.8 * 3 + 0.65);
    ASSERT_EQ(marks.size(), 4u);
    for (const auto &m : marks) {
        EXPECT_FALSE(m.penDot);
        ASSERT_TRUE(m.caption);
        EXPECT_DOUBLE_EQ(m.caption->progress, 1);
    }
    EXPECT_TRUE(marks[3].stroke.isEmpty()); // the label is its caption alone
}

TEST(AnnotationDrawing, CaptionsAndUnknownShapes)
{
    // A label's caption fades in over its whole slot, a mark's only over the end of its stroke.
    const draw::Annotations one = { mark("label", 500, 500) };
    ASSERT_EQ(draw::layout(one, kArea, 0.325).size(), 1u);
    // 0.325 is half the slot, and the easing maps one half to one half.
    EXPECT_NEAR(draw::layout(one, kArea, 0.325)[0].caption->progress, 0.5, 1e-9);

    const draw::Annotations unknown = { mark("star", 500, 500, 100, 100) };
    EXPECT_TRUE(draw::layout(unknown, kArea, 0.3).empty()); // e < 0.7: nothing yet
    // x = 0.6 / 0.65 gives about 0.98, past the 0.7 threshold. An unknown shape keeps its caption
    // but gets neither a stroke nor a pen dot.
    const auto shown = draw::layout(unknown, kArea, 0.6);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].stroke.isEmpty());
    EXPECT_FALSE(shown[0].penDot);
    ASSERT_TRUE(shown[0].caption);
    expectNear(shown[0].caption->centre, { 640, 400 });

    // Without a text the mark itself still stays in the layout.
    const auto silent = draw::layout({ mark("box", 100, 100, 100, 100, "") }, kArea, 5);
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_FALSE(silent[0].caption);

    // Captions are plain text on one line.
    const auto lines = draw::layout({ mark("label", 500, 500, 0, 0, "<b>one</b>\ntwo") }, kArea, 5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].caption->text, QStringLiteral("<b>one</b> two"));
}

TEST(AnnotationDrawing, FirstPictureInkFollowsTheTrimmedBox)
{
    const QImage image = render(samples(), 0.35);
    // The outline (98.4, 556)-(772, 636) runs clockwise from the left edge under the top-left corner;
    // 55.76 % of its 1493.5 points covers the top, the right side and the bottom from x 772 to 690.6.
    EXPECT_TRUE(isInk(image.pixelColor(435, 556)));
    EXPECT_TRUE(isInk(image.pixelColor(772, 596)));
    EXPECT_TRUE(isInk(image.pixelColor(730, 636)));
    // The bottom edge is drawn from right to left and has only reached x 690.6, so x 500 is
    // untouched; so is the left edge, which comes last.
    EXPECT_TRUE(isGrey(image.pixelColor(500, 636)));
    EXPECT_TRUE(isGrey(image.pixelColor(98, 600)));
    // The pen dot (12 points across) sits at the end of the drawn part.
    EXPECT_TRUE(isInk(image.pixelColor(690, 631)));
    EXPECT_TRUE(isGrey(image.pixelColor(660, 631)));
    // No caption yet, nothing of the others.
    EXPECT_EQ(count(image, image.rect(), isWhite), 0);
    // The rows above the box would hold the other three marks and the box's own caption.
    EXPECT_EQ(count(image, QRect(0, 0, 1280, 540), isInk), 0);
    EXPECT_TRUE(isGrey(image.pixelColor(1200, 700)));
}

TEST(AnnotationDrawing, LastPictureShowsEveryMarkAndCaption)
{
    // Well past 3.05, when the last mark is complete.
    const QImage image = render(samples(), 10);
    const struct
    {
        QPointF centre;
        const char *text;
    } captions[] = { { { 435.2, 536 }, "error in the terminal" }, { { 1081.6, 24 }, "Run button" },
        { { 470.68, 287.72 }, "this function" }, { { 640, 400 }, "centre" } };
    for (const auto &c : captions) {
        // A 50 x 12 window on the caption's centre. Pixels are counted, not compared one by one,
        // because the shapes of the letters depend on the font in use.
        const QRect around(c.centre.toPoint() - QPoint(25, 6), QSize(50, 12));
        EXPECT_GT(count(image, around, isInk), 20) << c.text;
        EXPECT_GT(count(image, around, isWhite), 5) << c.text;
    }
    EXPECT_TRUE(isInk(image.pixelColor(1016, 92))); // the circle's left edge
    EXPECT_TRUE(isInk(image.pixelColor(427, 234))); // halfway down the arrow's shaft
    EXPECT_TRUE(isGrey(image.pixelColor(50, 400)));
    EXPECT_TRUE(isGrey(image.pixelColor(435, 596))); // inside the box
}

TEST(AnnotationDrawing, PaintedRegionHoldsEverythingPainted)
{
    // The moments cover a lone pen dot, a finished mark beside one in progress, the arrow being
    // drawn, and the finished picture.
    for (double t : { 0.35, 1.1, 2.0, 10.0 }) {
        const auto marks = draw::layout(samples(), kArea, t);
        QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
        // On a transparent image any pixel with alpha above 0 was painted, faint edge pixels
        // included.
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is read.
            QPainter painter(&image);
            draw::paint(painter, marks);
        }
        const QRegion region = draw::paintedRegion(marks);
        int outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0 && !region.contains(QPoint(x, y)))
                    ++outside;
        EXPECT_EQ(outside, 0) << "at " << t;
        // A mask of the whole area would black out the screen without a compositor.
        qint64 area = 0;
        // The rectangles of a QRegion do not overlap, so their areas add up to the area covered.
        // The limit below is a tenth of the screen, 102400 pixels.
        for (const QRect &r : region)
            area += qint64(r.width()) * r.height();
        EXPECT_LT(area, 1280 * 800 / 10) << "at " << t;
    }
    EXPECT_TRUE(draw::paintedRegion(std::vector<draw::Mark> {}).isEmpty());
}

TEST(AnnotationDrawing, CachedFramesLookTheSame)
{
    // Frames as the live overlay paints them, one cache across all, against painting from scratch.
    draw::MarkCache cache;
    // 1.0 and 1.1 fall in the same slot, as do 2.6 and 3.0, so the cache meets a stroke that grows
    // between frames while earlier marks stay finished. At 10 and 11 nothing changes any more.
    for (double t : { 0.5, 1.0, 1.1, 2.0, 2.6, 3.0, 10.0, 11.0 }) {
        const auto marks = draw::layout(samples(), kArea, t);
        // The regions must match exactly; only the colours below have a tolerance.
        EXPECT_EQ(cache.paintedRegion(marks), draw::paintedRegion(marks)) << "at " << t;
        QImage cached(1280, 800, QImage::Format_ARGB32_Premultiplied);
        cached.fill(kGrey);
        {
            QPainter painter(&cached);
            cache.paint(painter, marks);
        }
        const QImage direct = render(samples(), t);
        int worst = 0;
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x) {
                const QRgb a = cached.pixel(x, y), b = direct.pixel(x, y);
                // Keeps the largest difference of any colour channel in the frame. Alpha is left
                // out, as both pictures are painted over the same opaque grey.
                worst = std::max({ worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                    std::abs(qBlue(a) - qBlue(b)) });
            }
        EXPECT_LE(worst, 2) << "at " << t;
    }
}

TEST(AnnotationDrawing, BadInputDrawsSafelyAndQuickly)
{
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    constexpr auto small = std::numeric_limits<std::int64_t>::min();
    // Four of the marks use a limit of int64, where adding a width or scaling as an integer would
    // overflow. The others have negative sizes, lie mostly off the screen, carry a caption of
    // 1048576 characters or hold bytes that are not UTF-8.
    const draw::Annotations absurd = { mark("box", big, big, big, big), mark("circle", small, 0, big, 1),
        mark("arrow", big, small), mark("label", big, big), mark("box", 0, 0, -500, -500),
        mark("circle", 5000, -3000, 20000, 20000), mark("label", 500, 500, 0, 0, std::string(1 << 20, 'x')),
        mark("box", 100, 100, 100, 100, "\xff\xfe broken utf-8") };
    QElapsedTimer timer;
    timer.start();
    for (double t : { 0.0, 1.0, 7.0, 1e9, -5.0, std::numeric_limits<double>::infinity(),
             std::numeric_limits<double>::quiet_NaN() }) {
        // The pictures are not inspected; each call has to return, even on a single pixel and at
        // times that are infinite, negative or NaN.
        for (QSize size : { QSize(1280, 800), QSize(1, 1), QSize(50, 20) })
            render(absurd, t, size);
        // An area that is empty, negative or NaN yields no marks whatever the time.
        for (QSizeF area : { QSizeF(0, 0), QSizeF(-10, 500), QSizeF(std::nan(""), 5) })
            EXPECT_TRUE(draw::layout(absurd, area, t).empty());
    }
    EXPECT_LT(timer.elapsed(), 5000);

    // The absurd marks are left out; the sane ones are drawn.
    const auto marks = draw::layout(absurd, kArea, 100);
    EXPECT_EQ(marks.size(), 4u);
    EXPECT_TRUE(draw::layout({}, kArea, 5).empty());
}

TEST(AnnotationDrawing, MarksFarBeyondTheScreenKeepTheirRegionOnIt)
{
    // Outlines hundreds of screens long: the region (the overlay's mask on every frame) only covers
    // what lies on the screen, and a finished mark's kept picture is no larger than the screen.
    const draw::Annotations far
        = { mark("box", -300000, -300000, 600000, 600000), mark("circle", -300000, -300000, 600000, 600000),
              mark("box", -300000, 500, 600000, 10), mark("arrow", 700000, 700000) };
    const QRect screen(QPoint(), kArea.toSize());
    QElapsedTimer timer;
    timer.start();
    draw::MarkCache cache;
    // The first three moments fall within the first, second and third slots. At 5.0 all four marks
    // are finished, and 5.1 repeats that picture with the same cache.
    for (double t : { 0.3, 1.0, 1.9, 5.0, 5.1 }) {
        const auto marks = draw::layout(far, kArea, t);
        const QRegion region = cache.paintedRegion(marks);
        // Nothing may remain once the screen's rectangle is taken away; the bound on the rectangle
        // count keeps the mask cheap to apply.
        EXPECT_TRUE(region.subtracted(screen).isEmpty()) << "at " << t;
        EXPECT_LT(region.rectCount(), 1000) << "at " << t;
        QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(kGrey);
        QPainter painter(&image);
        cache.paint(painter, marks);
        // Ended by hand because the pixels are read while the painter is still in scope.
        painter.end();
        if (t >= 5) {
            // The third box's long edges cross the screen at y 396 and 412 (grown by 4).
            EXPECT_TRUE(isInk(image.pixelColor(640, 396))) << "at " << t;
            EXPECT_TRUE(isInk(image.pixelColor(640, 412))) << "at " << t;
            EXPECT_TRUE(region.contains(QPoint(640, 396)));
        }
    }
    EXPECT_LT(timer.elapsed(), 5000);
}
