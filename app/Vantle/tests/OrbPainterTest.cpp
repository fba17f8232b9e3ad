/*
 * Checks OrbPainter::paint against a second, independent calculation of what a DisplayList should
 * look like. Prediction layers the list's shapes at one point and declines to answer where an edge
 * is too close, so antialiasing never has to be modelled. The tests compute a list, render it into
 * a transparent premultiplied image and compare the two, either across the whole picture or at
 * spots chosen by cleanPixelNear. The later tests need no prediction: they feed the painter odd
 * sizes and levels, or compare two renderings that should agree.
 */
#include "views/orb/OrbPainter.h"
#include "theme/Theme.h"
#include "views/orb/OrbGeometry.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

using namespace vantle;
using namespace vantle::OrbGeometry;
namespace Theme = vantle::Theme;

namespace {

// The largest gap allowed in one channel, leaving room for 8-bit rounding in several blended
// layers: a channel off by 3 passes, one off by 4 fails.
constexpr int kTolerance = 3; // of 255
constexpr double kPi = std::numbers::pi;

// Premultiplied ARGB in 0..1.
struct Premultiplied
{
    // The zero defaults are transparent black, the value blending starts from: with nothing
    // underneath, over() returns its top argument unchanged.
    double a = 0, r = 0, g = 0, b = 0;
};

// The colour's own alpha and the opacity multiply, and the channels are scaled by the product. An
// opaque colour with red 1 at opacity 0.5 gives a = 0.5 and r = 0.5.
Premultiplied premultiplied(const QColor &colour, double opacity)
{
    const double a = colour.alphaF() * opacity;
    return { a, colour.redF() * a, colour.greenF() * a, colour.blueF() * a };
}

// Source-over blending. Because the channels are premultiplied, one formula serves alpha and
// colour without a division: alpha 0.5 over alpha 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
Premultiplied over(const Premultiplied &top, const Premultiplied &under)
{
    const double keep = 1 - top.a;
    return { top.a + under.a * keep, top.r + under.r * keep, top.g + under.g * keep, top.b + under.b * keep };
}

// What the display list puts on one pixel whose centre is `p` and whose half diagonal is `slack`,
// drawn by hand from the list; nothing when a shape's edge crosses the pixel, where antialiasing
// decides the colour.
class Prediction
{
public:
    Prediction(const DisplayList &list, const QColor &tint)
        : m_list(list)
        , m_tint(tint)
    { }

    // Blends from the bottom up: outer ring, inner ring, spokes, arcs, glow, core, rim. The order
    // has to match the painter's, since translucent layers give another colour when swapped. `p`
    // and `slack` are in the list's logical units, not device pixels.
    std::optional<Premultiplied> at(const QPointF &p, double slack) const
    {
        // covers() can set this flag but never clears it, so without the reset one pixel on an
        // edge would make every later call return nothing.
        m_ambiguous = false;
        m_slack = slack;
        Premultiplied pixel;
        stroke(pixel,
            ringDistance(p, m_list.outerRing.centre, m_list.outerRing.radius, m_list.outerRing.stroke),
            m_list.outerRing.stroke);
        stroke(pixel,
            ringDistance(p, m_list.innerRing.centre, m_list.innerRing.radius, m_list.innerRing.stroke),
            m_list.innerRing.stroke);
        // Taking half the width off the distance to a line gives a shape with round ends, so a
        // spoke is modelled as reaching half its width beyond both end points.
        for (const Segment &spoke : m_list.spokes)
            stroke(pixel, segmentDistance(p, spoke.from, spoke.to) - spoke.stroke.width / 2, spoke.stroke);
        for (const Arc &arc : m_list.arcs)
            stroke(pixel, arcDistance(p, arc), arc.stroke);
        fill(pixel, p, m_list.glow);
        fill(pixel, p, m_list.core);
        stroke(pixel, ringDistance(p, m_list.rim.centre, m_list.rim.radius, m_list.rim.stroke),
            m_list.rim.stroke);
        // Asked after the last shape, because an edge of any layer, even one hidden under others,
        // makes the blended colour uncertain.
        if (m_ambiguous)
            return std::nullopt;
        return pixel;
    }

private:
    static double length(const QPointF &v) { return std::hypot(v.x(), v.y()); }

    // Signed distance to the band a ring's stroke covers. With radius 50 and width 2, a point 50.5
    // from the centre gives 0.5 - 1 = -0.5, inside; one at 52 gives 2 - 1 = 1, outside.
    static double ringDistance(const QPointF &p, const QPointF &centre, double radius, const Stroke &stroke)
    {
        return std::abs(length(p - centre) - radius) - stroke.width / 2;
    }

    static double segmentDistance(const QPointF &p, const QPointF &a, const QPointF &b)
    {
        const QPointF ab = b - a;
        const double squared = QPointF::dotProduct(ab, ab);
        // The nearest point on the line is clamped to the segment, so beyond an end the distance
        // is measured to that end. A segment of no length counts as the point `a`, which avoids
        // dividing by zero.
        const double along
            = squared > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / squared, 0.0, 1.0) : 0.0;
        return length(p - (a + along * ab));
    }

    // Starts from the nearer of the two end points, then considers the circle itself if the
    // point's direction lies within the sweep. As with spokes, this models round ends. The sweep
    // has to be positive, because the angle compared with it is never negative.
    static double arcDistance(const QPointF &p, const Arc &arc)
    {
        const QPointF d = p - arc.centre;
        double angle = std::atan2(d.y(), d.x()) - arc.startAngle; // clockwise on screen
        // fmod keeps the sign of its argument, so the inner call leaves a value between -2π and
        // 2π; adding a turn and reducing again brings it into 0 to 2π. An angle of -0.45 becomes
        // about 5.83, far along the clockwise direction rather than just before the start.
        angle = std::fmod(std::fmod(angle, 2 * kPi) + 2 * kPi, 2 * kPi);
        auto end = [&](double a) { return arc.centre + arc.radius * QPointF(std::cos(a), std::sin(a)); };
        double distance
            = std::min(length(p - end(arc.startAngle)), length(p - end(arc.startAngle + arc.sweep)));
        if (angle <= arc.sweep)
            distance = std::min(distance, std::abs(length(d) - arc.radius));
        return distance - arc.stroke.width / 2;
    }

    // Every role other than Tint gets the theme's text colour, so a new role would have to be
    // added here before its shapes could be predicted.
    QColor colourOf(ColorRole role) const { return role == ColorRole::Tint ? m_tint : Theme::textPrimary; }

    // `distance` is signed: negative inside the shape.
    bool covers(double distance) const
    {
        // The slack is half a pixel's diagonal, so a shape edge farther from the centre than that
        // cannot touch the pixel. At ratio 1 it is about 0.707: a distance of -0.5 is ambiguous,
        // -1 is fully covered and 1 is fully clear.
        if (std::abs(distance) < m_slack)
            m_ambiguous = true;
        return distance <= -m_slack;
    }

    // covers() has to run even for shapes that turn out not to cover the point, since it also
    // records the ambiguity that at() reads at the end.
    void stroke(Premultiplied &pixel, double distance, const Stroke &stroke) const
    {
        if (covers(distance))
            pixel = over(premultiplied(colourOf(stroke.role), stroke.opacity), pixel);
    }

    // Coverage is measured from the disc's centre but the opacity from gradientCentre, so the
    // brightest spot may sit off the middle of the disc.
    void fill(Premultiplied &pixel, const QPointF &p, const GradientDisc &disc) const
    {
        if (!covers(length(p - disc.centre) - disc.radius))
            return;
        const double q = length(p - disc.gradientCentre) / disc.endRadius;
        const double hold = disc.startRadius / disc.endRadius;
        // The opacity holds its start value out to startRadius, then runs linearly to endRadius.
        // With radii 10 and 50 the hold is 0.2; a point 30 away has q = 0.6 and f = 0.4 / 0.8 =
        // 0.5, half way between the two opacities. When the radii are equal, one of the first two
        // cases applies and the division by zero is never reached.
        const double f = q <= hold ? 0 : q >= 1 ? 1 : (q - hold) / (1 - hold);
        const double opacity = disc.startOpacity + (disc.endOpacity - disc.startOpacity) * f;
        pixel = over(premultiplied(colourOf(disc.role), opacity), pixel);
    }

    // A reference, not a copy: the list must outlive the Prediction, so a temporary must not be
    // passed to the constructor.
    const DisplayList &m_list;
    QColor m_tint;
    // Working state of one at() call, mutable so that at() can be const. Two threads must
    // therefore not share a Prediction.
    mutable bool m_ambiguous = false;
    mutable double m_slack = 0;
};

// `side` is in logical units and the buffer in device pixels: 136 at ratio 4 makes 544 × 544. The
// device pixel ratio set on the image lets the painter keep using the list's logical coordinates.
QImage render(const DisplayList &list, const QColor &tint, int side, double pixelRatio)
{
    const int pixels = int(std::lround(side * pixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    // A new QImage holds uninitialised memory, so without this the corners and the translucent
    // layers would show leftover bytes.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    OrbPainter::paint(painter, list, tint);
    return image;
}

std::array<int, 4> channels(const QImage &image, int x, int y)
{
    // Reads the stored bytes directly because QImage::pixel() would convert them back to
    // unpremultiplied values, which lose precision at low alpha. The cast is right just for 32-bit
    // formats such as the one render() uses.
    const QRgb pixel = reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
    return { qAlpha(pixel), qRed(pixel), qGreen(pixel), qBlue(pixel) };
}

std::array<int, 4> channels(const Premultiplied &p)
{
    auto byte = [](double v) { return int(std::lround(v * 255)); };
    return { byte(p.a), byte(p.r), byte(p.g), byte(p.b) };
}

// The worst single channel counts, not the sum, so a large error in one colour cannot hide behind
// three that match.
int difference(const std::array<int, 4> &a, const std::array<int, 4> &b)
{
    int worst = 0;
    for (size_t i = 0; i < 4; ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// `pixel` is in device pixels of the rendered image, ready for channels(), while the points handed
// to the prediction are logical.
struct Sample
{
    QPoint pixel;
    Premultiplied predicted;
};

// Spot checks render finely enough that a 1 px ring has pixels no edge crosses.
constexpr double kFine = 4;

// The pixel nearest `logical`, within half a logical pixel, that no shape edge crosses, with the
// colour the list predicts there.
Sample cleanPixelNear(const Prediction &prediction, const QPointF &logical, double pixelRatio = kFine)
{
    // Half a device pixel's diagonal in logical units: about 0.177 at ratio 4. A ring 1 px wide
    // then has clean pixels within 0.5 - 0.177 = 0.323 of its midline; at ratio 1 the slack of
    // 0.707 exceeds the half width of 0.5 and there are none.
    const double slack = std::sqrt(0.5) / pixelRatio;
    std::optional<Sample> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    const QPointF device = logical * pixelRatio;
    // Three pixels each way reach at least 2.5 device pixels from the wanted point, which at ratio
    // 4 covers the half logical pixel, 2 device pixels, that the distance check below allows.
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            const QPoint pixel(int(std::floor(device.x())) + dx, int(std::floor(device.y())) + dy);
            const QPointF centre = (QPointF(pixel) + QPointF(0.5, 0.5)) / pixelRatio;
            const double distance = std::hypot(centre.x() - logical.x(), centre.y() - logical.y());
            if (distance >= bestDistance || distance > 0.5)
                continue;
            if (auto colour = prediction.at(centre, slack)) {
                best = Sample { pixel, *colour };
                bestDistance = distance;
            }
        }
    }
    // A miss fails the test but does not stop it. The default Sample then returned points at pixel
    // 0,0, so callers still read inside the image.
    EXPECT_TRUE(best.has_value()) << "no clean pixel near " << logical.x() << "," << logical.y();
    return best.value_or(Sample {});
}

void expectPixel(const QImage &image, const Sample &sample, const char *what)
{
    const auto actual = channels(image, sample.pixel.x(), sample.pixel.y());
    const auto wanted = channels(sample.predicted);
    EXPECT_LE(difference(actual, wanted), kTolerance)
        << what << " at " << sample.pixel.x() << "," << sample.pixel.y() << ": got argb " << actual[0] << " "
        << actual[1] << " " << actual[2] << " " << actual[3] << ", predicted " << wanted[0] << " "
        << wanted[1] << " " << wanted[2] << " " << wanted[3];
}

// y grows downwards, so positive angles run clockwise on screen: 0 is 3 o'clock and -π/2 is the
// top.
QPointF onCircle(const QPointF &centre, double radius, double angle)
{
    return centre + radius * QPointF(std::cos(angle), std::sin(angle));
}

QPointF middleOf(const Segment &spoke)
{
    return (spoke.from + spoke.to) / 2;
}

} // namespace

// Runs at time 0 in five modes and at two ratios, so rings, spokes, arcs and gradients are all
// compared without the clock playing a part.
TEST(OrbPainter, EveryPixelAwayFromAnEdgeIsTheListsComposite)
{
    const struct
    {
        OrbMode mode;
        double input, output;
    } rows[] = {
        { OrbMode::Idle, 0, 0 },
        { OrbMode::Live, 0.2, 0.5 },
        { OrbMode::NeedsAttention, 0, 0 },
        { OrbMode::Thinking, 0, 0 },
        { OrbMode::Booting, 0, 0 },
    };
    for (const auto &row : rows) {
        for (double ratio : { 1.0, 2.0 }) {
            const DisplayList list = compute(row.mode, 136, 136, 0, row.input, row.output);
            const QColor tint = OrbPainter::tintFor(row.mode);
            const Prediction prediction(list, tint);
            const QImage image = render(list, tint, 136, ratio);
            const double slack = std::sqrt(0.5) / ratio;
            int compared = 0, wrong = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const auto predicted = prediction.at((QPointF(x, y) + QPointF(0.5, 0.5)) / ratio, slack);
                    if (!predicted)
                        continue;
                    ++compared;
                    // The order of the two conditions matters: `wrong` grows just for pixels
                    // beyond the tolerance. The first five are reported one by one and the rest
                    // only counted, which keeps a broken painter from flooding the log.
                    if (difference(channels(image, x, y), channels(*predicted)) > kTolerance && wrong++ < 5)
                        ADD_FAILURE()
                            << "mode " << int(row.mode) << " at " << ratio << "x, pixel " << x << "," << y;
                }
            }
            EXPECT_EQ(wrong, 0) << "mode " << int(row.mode) << " at " << ratio << "x";
            // Most of the picture lies away from an edge, so the comparison means something.
            EXPECT_GT(compared, image.width() * image.height() / 2);
        }
    }
}

TEST(OrbPainter, CornersStayTransparentAndCentreAndSpokeMatch)
{
    for (double ratio : { 1.0, kFine }) {
        const DisplayList list = compute(OrbMode::Idle, 136, 136, 0, 0, 0);
        const Prediction prediction(list, Theme::accent);
        const QImage image = render(list, Theme::accent, 136, ratio);
        const int last = image.width() - 1;
        // The fifth point, 8 px in from the corner, is still outside the orb: it lies 60 px from
        // the middle in both directions, about 85 away, against a radius of 68.
        for (QPoint corner : { QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last),
                 QPoint(int(8 * ratio), int(8 * ratio)) })
            EXPECT_EQ(channels(image, corner.x(), corner.y()), (std::array { 0, 0, 0, 0 }))
                << corner.x() << "," << corner.y() << " at " << ratio << "x";

        // The spot checks below need the fine ratio to find pixels clear of edges; the corners
        // above hold at either.
        if (ratio != kFine)
            continue;
        expectPixel(image, cleanPixelNear(prediction, list.centre, ratio), "centre");
        const Sample spoke = cleanPixelNear(prediction, middleOf(list.spokes[0]), ratio);
        expectPixel(image, spoke, "spoke 0");
        // Outside the glow, spoke 0 is the accent at the spoke's opacity alone.
        const auto alone = channels(premultiplied(Theme::accent, 0.332));
        EXPECT_LE(difference(channels(image, spoke.pixel.x(), spoke.pixel.y()), alone), kTolerance);
    }
}

// The tint must reach the spokes and the glow while the rings keep the text colour, so a spoke is
// compared with the warning colour and the top of the outer ring with textPrimary.
TEST(OrbPainter, NeedsAttentionTintsAllButTheRings)
{
    const double ratio = kFine;
    const DisplayList list = compute(OrbMode::NeedsAttention, 136, 136, 0, 0, 0);
    const QColor tint = OrbPainter::tintFor(OrbMode::NeedsAttention);
    EXPECT_EQ(tint, Theme::warn);
    EXPECT_EQ(OrbPainter::tintFor(OrbMode::Idle), Theme::accent);
    const Prediction prediction(list, tint);
    const QImage image = render(list, tint, 136, ratio);

    const Sample spoke = cleanPixelNear(prediction, middleOf(list.spokes[20]), ratio);
    expectPixel(image, spoke, "spoke 20");
    // Comparing with one premultiplied layer works because nothing else is painted at the middle
    // of this spoke; a shape overlapping it would break the check even if the painter were right.
    EXPECT_LE(difference(channels(image, spoke.pixel.x(), spoke.pixel.y()),
                  channels(premultiplied(Theme::warn, list.spokes[20].stroke.opacity))),
        kTolerance);

    const Sample outer
        = cleanPixelNear(prediction, onCircle(list.centre, list.outerRing.radius, -kPi / 2), ratio);
    EXPECT_LE(difference(channels(image, outer.pixel.x(), outer.pixel.y()),
                  channels(premultiplied(Theme::textPrimary, 0.07))),
        kTolerance);
    expectPixel(image, cleanPixelNear(prediction, onCircle(list.centre, list.innerRing.radius, 1.0), ratio),
        "inner ring over the glow");
    expectPixel(image, cleanPixelNear(prediction, list.centre, ratio), "centre");
}

TEST(OrbPainter, ThinkingArcsTurnClockwiseFromThreeOclock)
{
    const double ratio = kFine;
    const DisplayList list = compute(OrbMode::Thinking, 136, 136, 0, 0, 0);
    const Prediction prediction(list, Theme::accent);
    const QImage image = render(list, Theme::accent, 136, ratio);
    // +0.45 rad is below the 3 o'clock point on screen, inside the first arc; −0.45 is above it.
    const Sample inside
        = cleanPixelNear(prediction, onCircle(list.centre, list.innerRing.radius, 0.45), ratio);
    const Sample outside
        = cleanPixelNear(prediction, onCircle(list.centre, list.innerRing.radius, -0.45), ratio);
    expectPixel(image, inside, "+0.45 rad");
    expectPixel(image, outside, "-0.45 rad");
    // Index 0 is alpha. The wide gap between the two limits, 230 and 120, separates an arc from
    // the faint ring and glow, so arcs swept the wrong way would fail both checks. This holds
    // independently of Prediction, which could share a mistaken direction.
    const int inkInside = channels(image, inside.pixel.x(), inside.pixel.y())[0];
    const int inkOutside = channels(image, outside.pixel.x(), outside.pixel.y())[0];
    EXPECT_GT(inkInside, 230);
    EXPECT_LT(inkOutside, 120);
    // The second arc is the first turned half way round.
    expectPixel(image,
        cleanPixelNear(prediction, onCircle(list.centre, list.innerRing.radius, kPi + 0.45), ratio),
        "pi + 0.45 rad");
}

TEST(OrbPainter, DegenerateAreasAndLevelsPaintQuietly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows cover an empty area, a negative width, and levels that are NaN, below 0 or above 1.
    // The compute call and the painter both have to cope with them.
    const struct
    {
        double width, height, input, output;
    } rows[] = { { 0, 0, 0.5, 0.5 }, { 200, 100, nan, -1 }, { -5, 10, 2, 2 }, { 136, 136, nan, nan } };
    // Qt reports misuse of a painter through its message handler, so turning each message into a
    // failure is what checks the "quietly" in the test's name. The lambda captures nothing, as it
    // must to convert to a plain function pointer.
    QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
              ADD_FAILURE() << message.toStdString();
          });
    for (const auto &row : rows) {
        const DisplayList list = compute(OrbMode::Live, row.width, row.height, 0, row.input, row.output);
        QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        OrbPainter::paint(painter, list, Theme::accent);
        painter.end();
        // With a radius of 0 there is nothing to draw, so the pixel probed has to be as
        // transparent as the fill left it.
        if (list.radius == 0) {
            EXPECT_EQ(image.pixel(0, 5), 0u) << row.width << "x" << row.height;
        }
    }
    // The handler is global to the process; left in place it would fail later tests for messages
    // of their own.
    qInstallMessageHandler(previous);

    // 200 × 100: a circle of radius 50 about (100, 50), so the left and right ends stay empty.
    const DisplayList wide = compute(OrbMode::Idle, 200, 100, 0, 0, 0);
    const QImage image = [&] {
        QImage made(200, 100, QImage::Format_ARGB32_Premultiplied);
        made.fill(Qt::transparent);
        QPainter painter(&made);
        OrbPainter::paint(painter, wide, Theme::accent);
        return made;
    }();
    // x = 20 and x = 180 are both 80 from the centre at 100, well beyond the radius of 50, so any
    // ink there would mean the orb was stretched to the width.
    EXPECT_EQ(qAlpha(image.pixel(20, 50)), 0);
    EXPECT_EQ(qAlpha(image.pixel(180, 50)), 0);
    EXPECT_GT(qAlpha(image.pixel(100, 50)), 100);
}

namespace {

// A whole number of the picture's common period (20π s) near the orb clock's value today: every
// phase of the picture at kToday + s lies within 3e-7 rad of its phase at s.
const double kToday = static_cast<double>(13'050'705.0L * 20 * std::numbers::pi_v<long double>);

} // namespace

// Renders the same moment with a small clock value and a very large one. At kToday's size
// neighbouring doubles are about 1.2e-7 s apart, so the sum kToday + s is slightly rounded, and
// the picture must not show it.
TEST(OrbPainter, TheClocksSizeChangesNoPixel)
{
    const struct
    {
        const char *name;
        OrbMode mode;
        double input, output;
    } rows[] = {
        { "starting", OrbMode::Booting, 0, 0 },
        { "thinking", OrbMode::Thinking, 0, 0 },
        { "live, the learner talking", OrbMode::Live, 0.6, 0 },
        { "live, the nubo talking", OrbMode::Live, 0.1, 0.7 },
    };
    for (const auto &row : rows) {
        for (double s : { 0.0, 0.37, 1.9, 4.25, 31.4 }) {
            for (double ratio : { 1.0, 2.0 }) {
                SCOPED_TRACE(std::string(row.name) + " at s = " + std::to_string(s) + ", "
                    + std::to_string(ratio) + "x");
                const QColor tint = OrbPainter::tintFor(row.mode);
                const QImage early
                    = render(compute(row.mode, 136, 136, s, row.input, row.output), tint, 136, ratio);
                const QImage today = render(
                    compute(row.mode, 136, 136, kToday + s, row.input, row.output), tint, 136, ratio);
                // Exact equality with no tolerance, so even one channel of one pixel differing by
                // 1 fails.
                EXPECT_TRUE(today == early);
            }
        }
    }
}

TEST(OrbPainter, ArcsOfManyTurnsDrawAsTheirDirection)
{
    // A list made elsewhere may carry angles of any size; the arc drawn is the same as within one turn.
    const double ratio = 2;
    const DisplayList near = compute(OrbMode::Thinking, 136, 136, 0.8, 0, 0);
    // Whole turns in both directions. The last is about 3.8e9 rad, where doubles are roughly 5e-7
    // apart, so the start angle comes back very slightly off and the pixel comparison below allows
    // a difference of 1.
    for (double turns : { 3.0, -5.0, 6.0e8 }) {
        // A copy in which nothing but the start angles changes, so any difference between the
        // pictures comes from how the painter handles those angles.
        DisplayList far = near;
        for (Arc &arc : far.arcs)
            arc.startAngle += turns * 2 * kPi;
        SCOPED_TRACE(turns);
        const QImage wanted = render(near, Theme::accent, 136, ratio);
        const QImage got = render(far, Theme::accent, 136, ratio);
        int differing = 0;
        for (int y = 0; y < got.height(); ++y) {
            for (int x = 0; x < got.width(); ++x)
                differing += difference(channels(got, x, y), channels(wanted, x, y)) > 1 ? 1 : 0;
        }
        EXPECT_EQ(differing, 0);
    }
}
