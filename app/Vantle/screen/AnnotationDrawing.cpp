/*
 * Turns a list of annotations and an elapsed time into strokes, pen dots and captions. layout()
 * does the deciding: for each annotation whose slot has begun it eases the progress, builds the
 * full outline, trims it to that fraction and places the caption. paint() then strokes the
 * resulting marks, and paintedRegion() works out separately which pixels they may touch, so a
 * change to a width, growth, scale or shadow in one must be matched in the other. MarkCache sits
 * on top and swaps finished marks for stored images, keyed by the annotation's index.
 */
#include "screen/AnnotationDrawing.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace AnnotationDrawing {

namespace {

namespace geometry = nubo::wire::AnnotationGeometry;

// Drawn beneath the 4-wide ink, this leaves a dark rim of (7 - 4) / 2 = 1.5 on each side.
constexpr double kUnderStrokeWidth = 7;
constexpr double kUnderStrokeOpacity = 0.35;
constexpr double kInkStrokeWidth = 4;
constexpr double kMiterLimit = 10;
constexpr double kPenDotDiameter = 12;
constexpr double kBoxGrowth = 4;
constexpr double kBoxCornerRadius = 8;
constexpr double kCircleGrowth = 8;
constexpr double kCircleStartRadians = -1.7453292519943295; // -100 degrees, just left of the top
constexpr double kArrowHeadLength = 22;
constexpr double kArrowHeadSpread = 0.45;
constexpr double kCaptionGap = 24; // between a box or circle and its caption's centre
constexpr double kCaptionBeyondTail = 20;
// Captions are clamped with these fixed halves, not with the measured text, so placing one needs
// no font metrics.
constexpr double kCaptionHalfWidthBound = 90;
constexpr double kCaptionHalfHeightBound = 20;
constexpr double kCaptionFadeStart = 0.7; // a mark's caption fades in over its last 30 %
constexpr int kCaptionPixelSize = 15;
constexpr double kCaptionPadX = 10;
constexpr double kCaptionPadY = 5;
constexpr double kShadowOpacity = 0.35;
constexpr double kShadowRadius = 3;
constexpr double kShadowOffsetY = 1;
// Anything beyond this many points from the area's origin is no screen position: such a mark is
// dropped rather than handed to the rasteriser, whose fixed-point coordinates it would overflow.
constexpr double kMaxCoordinate = 1e6;
// A caption never wraps; past this many characters it runs off every screen anyway, and laying out
// an unbounded text on every frame would stall the overlay.
constexpr qsizetype kMaxCaptionChars = 500;
// Slack around everything painted, for anti-aliasing and rounding, when building the mask.
constexpr double kMaskMargin = 2;
constexpr double kMaskStep = 16; // stroke pieces covered by one mask rectangle

// The limit itself passes; NaN and infinities do not.
bool sane(double v)
{
    return std::isfinite(v) && std::abs(v) <= kMaxCoordinate;
}

// The far edges are tested too, since an origin and a size that are each in range can add up to a
// corner that is not.
bool sane(const QRectF &r)
{
    return sane(r.left()) && sane(r.top()) && sane(r.right()) && sane(r.bottom());
}

bool sane(QPointF p)
{
    return sane(p.x()) && sane(p.y());
}

nubo::wire::SizeF wireSize(QSizeF area)
{
    return { area.width(), area.height() };
}

QPointF toQt(nubo::wire::PointF p)
{
    return { p.x, p.y };
}

QRectF toQt(const nubo::wire::RectF &r)
{
    return { r.origin.x, r.origin.y, r.size.width, r.size.height };
}

QRectF gridRect(const nubo::wire::ScreenAnnotation &a, QSizeF area)
{
    return toQt(geometry::rect(a, wireSize(area)));
}

struct Arrow
{
    QPointF tip;
    QPointF tail;
};

// Only the tip is read from the annotation; the tail is derived from the tip and the area, so the
// annotation's width and height play no part.
Arrow arrowOf(const nubo::wire::ScreenAnnotation &a, QSizeF area)
{
    const auto tip = geometry::point(a.x, a.y, wireSize(area));
    return { toQt(tip), toQt(geometry::arrowTail(tip, wireSize(area), kArrowLength)) };
}

QPainterPath ellipseFrom(const QRectF &r)
{
    // Traced point by point so that the outline starts at -100 degrees and runs with increasing
    // angle (clockwise on screen); QPainterPath's arcs run the other way.
    const double a = r.width() / 2;
    const double b = r.height() / 2;
    // A rough perimeter gives about one step per 3 units of outline. A 106 by 126 rectangle has
    // half-axes 53 and 63, so pi * 116 = 364 and 121 steps; small ellipses still get 48 and huge
    // ones stop at 720.
    const double perimeter = std::numbers::pi * (std::abs(a) + std::abs(b));
    const int steps = std::clamp(static_cast<int>(perimeter / 3), 48, 720);
    QPainterPath path;
    // The bound is inclusive: the last point falls on the first again and closes the outline.
    for (int k = 0; k <= steps; ++k) {
        const double angle = kCircleStartRadians + 2 * std::numbers::pi * k / steps;
        const QPointF p(r.center().x() + a * std::cos(angle), r.center().y() + b * std::sin(angle));
        if (k == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    return path;
}

QString captionText(const std::string &utf8)
{
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // Lengths are in UTF-16 units. If the 500th unit is the first half of a surrogate pair, the
    // cut moves back to 499 so that no half character is left at the end.
    if (text.size() > kMaxCaptionChars) {
        qsizetype cut = kMaxCaptionChars;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    // Line breaks and tabs are control characters as well, so the caption stays on a single line.
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return text;
}

// Gives 0 for a polygon of fewer than two points, because the loop starts at the second one.
double polygonLength(const QPolygonF &polygon)
{
    double length = 0;
    for (qsizetype i = 1; i < polygon.size(); ++i)
        length += QLineF(polygon[i - 1], polygon[i]).length();
    return length;
}

QPainterPath capsulePath(const QRectF &r)
{
    QPainterPath path;
    const double radius = r.height() / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}

void paintCaption(QPainter &painter, const Caption &caption, const QColor &ink)
{
    const QRectF capsule = caption.capsule();
    const double scale = 0.9 + 0.1 * caption.progress;
    painter.save();
    // Moving the centre to the origin, scaling and moving back makes the caption grow about its
    // own centre. At progress 0.5 it is drawn at 0.95 of its size and half opaque.
    painter.translate(caption.centre);
    painter.scale(scale, scale);
    painter.translate(-caption.centre);
    painter.setOpacity(caption.progress);
    painter.setPen(Qt::NoPen);
    // A soft shadow without a blur pass: a few widening capsules whose alpha adds up to the
    // shadow's opacity near the capsule and fades over its radius.
    const int layers = static_cast<int>(kShadowRadius) + 1;
    QColor shade(0, 0, 0);
    // Stacked layers multiply what they let through, so each takes the fourth root: 1 - 0.65^(1/4)
    // is about 0.10, and four of them together give 0.35. The outermost ring has one layer only,
    // hence the fade.
    shade.setAlphaF(1 - std::pow(1 - kShadowOpacity, 1.0 / layers));
    painter.setBrush(shade);
    for (int k = layers - 1; k >= 0; --k)
        painter.drawPath(capsulePath(capsule.adjusted(-k, -k, k, k).translated(0, kShadowOffsetY)));
    painter.setBrush(ink);
    painter.drawPath(capsulePath(capsule));
    painter.setPen(Qt::white);
    painter.setFont(captionFont());
    painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, caption.text);
    painter.restore();
}

// Paints back to front: dark under-stroke, ink, pen dot, caption. The painter's state is saved and
// restored around it, so one mark's pen, brush and hints do not leak into the next.
void paintMark(QPainter &painter, const Mark &mark, const QColor &ink)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!mark.stroke.isEmpty()) {
        QColor shade(0, 0, 0);
        shade.setAlphaF(kUnderStrokeOpacity);
        QPen under(shade, kUnderStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        under.setMiterLimit(kMiterLimit);
        QPen inkPen(ink, kInkStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        inkPen.setMiterLimit(kMiterLimit);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(under);
        painter.drawPath(mark.stroke);
        painter.setPen(inkPen);
        painter.drawPath(mark.stroke);
    }
    if (mark.penDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(*mark.penDot, kPenDotDiameter / 2, kPenDotDiameter / 2);
    }
    if (mark.caption)
        paintCaption(painter, *mark.caption, ink);
    painter.restore();
}

} // namespace

QColor defaultInk()
{
    return QColor::fromRgbF(1.0f, 0.27f, 0.23f, 1.0f);
}

QFont captionFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(kCaptionPixelSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

double easedProgress(std::size_t index, double t)
{
    // Mark 1 at 1.1 s: (1.1 - 0.8) / 0.65 = 0.46, which the smoothstep below turns into about
    // 0.44.
    const double p = (t - kSlotSeconds * static_cast<double>(index)) / kDrawSeconds;
    // Written as a negation so that NaN also counts as not started.
    if (!(p > 0))
        return 0;
    if (p > 1)
        return 1;
    return p * p * (3 - 2 * p);
}

QPainterPath markPath(const nubo::wire::ScreenAnnotation &a, QSizeF area)
{
    QPainterPath path;
    if (a.shape == "box") {
        const QRectF r = gridRect(a, area).adjusted(-kBoxGrowth, -kBoxGrowth, kBoxGrowth, kBoxGrowth);
        path.addRoundedRect(r, kBoxCornerRadius, kBoxCornerRadius);
    } else if (a.shape == "circle") {
        path = ellipseFrom(
            gridRect(a, area).adjusted(-kCircleGrowth, -kCircleGrowth, kCircleGrowth, kCircleGrowth));
    } else if (a.shape == "arrow") {
        const Arrow arrow = arrowOf(a, area);
        const double angle = std::atan2(arrow.tip.y() - arrow.tail.y(), arrow.tip.x() - arrow.tail.x());
        path.moveTo(arrow.tail);
        path.lineTo(arrow.tip);
        // Each barb is a subpath of its own that starts again at the tip, so the pen traces the
        // shaft, then one barb, then the other. The barbs are 22 long and lean 0.45 radians to
        // either side of the shaft, pointing back towards the tail.
        for (double side : { -kArrowHeadSpread, kArrowHeadSpread }) {
            path.moveTo(arrow.tip);
            path.lineTo(
                arrow.tip - kArrowHeadLength * QPointF(std::cos(angle + side), std::sin(angle + side)));
        }
    }
    return path;
}

// Spends a length budget along the flattened outline, subpath by subpath. For an arrow with pieces
// of 110, 22 and 22, a fraction of 0.75 gives 115.5: the shaft uses 110 and the first barb is cut
// at 5.5 / 22, a quarter of its way. A fraction of 0, below 0 or NaN gives an empty path and no
// end.
Trimmed trim(const QPainterPath &outline, double fraction)
{
    Trimmed out;
    if (!(fraction > 0) || outline.isEmpty())
        return out;
    const QList<QPolygonF> pieces = outline.toSubpathPolygons();
    double total = 0;
    for (const QPolygonF &piece : pieces)
        total += polygonLength(piece);
    double left = std::min(fraction, 1.0) * total;
    for (const QPolygonF &piece : pieces) {
        if (piece.isEmpty())
            continue;
        out.path.moveTo(piece.first());
        out.end = piece.first();
        for (qsizetype i = 1; i < piece.size(); ++i) {
            const QLineF segment(piece[i - 1], piece[i]);
            const double length = segment.length();
            if (length >= left) {
                // A zero-length segment can get here once the budget is used up; the test avoids
                // dividing by zero.
                const QPointF cut = length > 0 ? segment.pointAt(left / length) : piece[i];
                out.path.lineTo(cut);
                out.end = cut;
                return out;
            }
            out.path.lineTo(piece[i]);
            out.end = piece[i];
            left -= length;
        }
    }
    // Reached when rounding leaves a sliver of budget after the last segment; the path is then
    // complete and the end is its last point.
    return out;
}

QPointF captionPosition(const nubo::wire::ScreenAnnotation &a, QSizeF area)
{
    QPointF centre;
    if (a.shape == "box" || a.shape == "circle") {
        const QRectF r = gridRect(a, area);
        centre = { r.center().x(), r.top() - kCaptionGap };
        // Too close to the top, the caption goes below the mark instead: with the rectangle's top
        // at 40 the centre would be at 16, under the bound of 20.
        if (centre.y() < kCaptionHalfHeightBound)
            centre.setY(r.bottom() + kCaptionGap);
    } else if (a.shape == "arrow") {
        const Arrow arrow = arrowOf(a, area);
        // Continues away from the tip: below a tail that is lower than the tip, above it
        // otherwise.
        const double dy = arrow.tail.y() > arrow.tip.y() ? kCaptionBeyondTail : -kCaptionBeyondTail;
        centre = { arrow.tail.x(), arrow.tail.y() + dy };
    } else {
        centre = toQt(geometry::point(a.x, a.y, wireSize(area)));
    }
    const double w = area.width();
    const double h = area.height();
    // The minimum is applied last, so the right and bottom bounds win in an area too small for
    // both. For a width of 100 the result is 10. std::clamp would be undefined there, its lower
    // bound being above its upper one.
    centre.setX(std::min(w - kCaptionHalfWidthBound, std::max(kCaptionHalfWidthBound, centre.x())));
    centre.setY(std::min(h - kCaptionHalfHeightBound, std::max(kCaptionHalfHeightBound, centre.y())));
    return centre;
}

QRectF Caption::capsule() const
{
    const QFontMetricsF metrics(captionFont());
    const QSizeF size(
        metrics.horizontalAdvance(text) + 2 * kCaptionPadX, metrics.height() + 2 * kCaptionPadY);
    return { centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height() };
}

std::vector<Mark> layout(const Annotations &annotations, QSizeF area, double t)
{
    std::vector<Mark> marks;
    // The negated comparison turns away a NaN size as well as an empty area.
    if (!(area.width() > 0 && area.height() > 0) || !sane(area.width()) || !sane(area.height())
        || !std::isfinite(t))
        return marks;
    // Only marks whose slot has begun can show anything, which bounds the work by t.
    for (std::size_t i = 0; i < annotations.size() && kSlotSeconds * static_cast<double>(i) < t; ++i) {
        const auto &a = annotations[i];
        const double e = easedProgress(i, t);
        if (e <= 0)
            continue;
        // The whole outline is checked, not the part drawn so far, so a mark does not vanish
        // halfway through its tracing.
        const QPainterPath outline = markPath(a, area);
        if (!sane(outline.controlPointRect()))
            continue;
        // Shapes without an outline pass the check above with an empty rectangle, so their caption
        // point is checked here.
        if (a.shape != "box" && a.shape != "circle" && a.shape != "arrow"
            && !sane(toQt(geometry::point(a.x, a.y, wireSize(area)))))
            continue;
        Mark mark;
        mark.index = i;
        mark.area = QRectF(QPointF(), area);
        Trimmed trimmed = trim(outline, e);
        mark.stroke = std::move(trimmed.path);
        if (e < 1 && trimmed.end)
            mark.penDot = trimmed.end;
        // A label fades in over its whole slot, having nothing to trace. Other captions wait for
        // the last stretch: at e = 0.85 the progress is (0.85 - 0.7) / 0.3 = 0.5.
        if (!a.text.empty()) {
            const double c
                = a.shape == "label" ? e : std::max(0.0, (e - kCaptionFadeStart) / (1 - kCaptionFadeStart));
            if (c > 0)
                mark.caption = Caption { captionText(a.text), captionPosition(a, area), c };
        }
        mark.finished = e >= 1 && (!mark.caption || mark.caption->progress >= 1);
        // Marks with nothing to show yet are left out, so a mark's place in this vector can differ
        // from its index; anything kept per mark must go by the index.
        if (!mark.stroke.isEmpty() || mark.penDot || mark.caption)
            marks.push_back(std::move(mark));
    }
    return marks;
}

void paint(QPainter &painter, const std::vector<Mark> &marks, const QColor &ink)
{
    for (const Mark &mark : marks)
        paintMark(painter, mark, ink);
}

void paint(QPainter &painter, QSizeF area, const Annotations &annotations, double t, const QColor &ink)
{
    paint(painter, layout(annotations, area, t), ink);
}

QRegion paintedRegion(const std::vector<Mark> &marks)
{
    QRegion region;
    for (const Mark &mark : marks)
        region += paintedRegion(mark);
    return region;
}

// Builds the region from small rectangles around the stroke, then adds the dot and the caption.
// Rectangles are rounded outwards to whole pixels, so partly covered pixels are included.
QRegion paintedRegion(const Mark &mark)
{
    QRegion region;
    const double strokeReach = kUnderStrokeWidth / 2 + kMaskMargin;
    // A mark with an empty area is not bounded: nothing is skipped and the result is not cut.
    const bool bounded = !mark.area.isEmpty();
    auto outside = [&](QPointF a, QPointF b, double reach) {
        return bounded
            && !QRectF(a, b).normalized().adjusted(-reach, -reach, reach, reach).intersects(mark.area);
    };
    auto cover = [&](QPointF a, QPointF b, double reach) {
        if (outside(a, b, reach))
            return;
        region += QRectF(a, b).normalized().adjusted(-reach, -reach, reach, reach).toAlignedRect();
    };
    // The line is covered by boxes around short stretches of it, which keeps the mask close to
    // the ink: a box's outline masks a frame, not the whole rectangle.
    for (const QPolygonF &piece : mark.stroke.toSubpathPolygons()) {
        if (piece.isEmpty())
            continue;
        QPointF low = piece.first();
        QPointF high = piece.first();
        auto flush = [&] { cover(low, high, strokeReach); };
        for (qsizetype i = 1; i < piece.size(); ++i) {
            const QLineF segment(piece[i - 1], piece[i]);
            // Stretches wholly off the area are stepped over instead of being cut into pieces; a
            // segment 1,000,000 long would otherwise make 62,500 of them. The pending box is
            // flushed first and a new one starts at the far end.
            if (outside(segment.p1(), segment.p2(), strokeReach)) {
                flush();
                low = high = segment.p2();
                continue;
            }
            // Steps are at most 16 long: a segment of 40 becomes 3 steps of 13.3.
            const int parts = std::max(1, static_cast<int>(std::ceil(segment.length() / kMaskStep)));
            for (int k = 1; k <= parts; ++k) {
                const QPointF to = segment.pointAt(static_cast<double>(k) / parts);
                const QPointF nextLow(std::min(low.x(), to.x()), std::min(low.y(), to.y()));
                const QPointF nextHigh(std::max(high.x(), to.x()), std::max(high.y(), to.y()));
                // The box grows step by step until either side would pass 16. It is then emitted,
                // and the next one starts from the previous step's end, so that no gap opens
                // between them.
                if (nextHigh.x() - nextLow.x() > kMaskStep || nextHigh.y() - nextLow.y() > kMaskStep) {
                    flush();
                    const QPointF from = segment.pointAt(static_cast<double>(k - 1) / parts);
                    low = QPointF(std::min(from.x(), to.x()), std::min(from.y(), to.y()));
                    high = QPointF(std::max(from.x(), to.x()), std::max(from.y(), to.y()));
                } else {
                    low = nextLow;
                    high = nextHigh;
                }
            }
        }
        // The last box has not been emitted yet.
        flush();
    }
    if (mark.penDot)
        cover(*mark.penDot, *mark.penDot, kPenDotDiameter / 2 + kMaskMargin);
    if (mark.caption) {
        const QRectF capsule = mark.caption->capsule();
        const double scale = 0.9 + 0.1 * mark.caption->progress;
        const QPointF c = mark.caption->centre;
        // Must use the same scale as paintCaption, or the mask would not fit a caption that is
        // still growing.
        const QRectF scaled(c.x() - capsule.width() * scale / 2, c.y() - capsule.height() * scale / 2,
            capsule.width() * scale, capsule.height() * scale);
        // 3 + 1 + 2 = 6 on every side, although the shadow is only shifted downwards.
        const double reach = kShadowRadius + kShadowOffsetY + kMaskMargin;
        region += scaled.adjusted(-reach, -reach, reach, reach).toAlignedRect();
    }
    if (bounded)
        region &= mark.area.toAlignedRect();
    return region;
}

// Renders the mark on first use and returns the stored picture afterwards, whatever ink is passed
// then. The reference holds until a call with a higher index resizes the vector or the cache is
// cleared.
const MarkCache::Picture &MarkCache::picture(const Mark &mark, const QColor &ink, qreal ratio)
{
    if (m_pictures.size() <= mark.index)
        m_pictures.resize(mark.index + 1);
    std::optional<Picture> &slot = m_pictures[mark.index];
    if (!slot) {
        Picture made;
        made.region = AnnotationDrawing::paintedRegion(mark);
        const QRect bounds = made.region.boundingRect();
        made.origin = bounds.topLeft();
        // The image is sized in device pixels and then given the ratio, so the painter below still
        // works in the area's units. The shift by the origin puts the region's corner at the
        // image's corner.
        made.image = QImage(bounds.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        made.image.setDevicePixelRatio(ratio);
        made.image.fill(Qt::transparent);
        QPainter painter(&made.image);
        painter.translate(-made.origin);
        paintMark(painter, mark, ink);
        slot = std::move(made);
    }
    return *slot;
}

void MarkCache::paint(QPainter &painter, const std::vector<Mark> &marks, const QColor &ink)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1;
    // Pictures made for another pixel ratio would be pasted blurred or jagged, so they are all
    // dropped. The ratio starts at 0, which no device reports, so the first call passes through
    // here too.
    if (ratio != m_ratio) {
        m_pictures.clear();
        m_ratio = ratio;
    }
    for (const Mark &mark : marks) {
        // Whichever of the two calls runs first fills the slot; the other finds it filled, so
        // neither reference is left dangling.
        if (mark.finished)
            painter.drawImage(picture(mark, ink, ratio).origin, picture(mark, ink, ratio).image);
        else
            paintMark(painter, mark, ink);
    }
}

// Reads the cache but does not fill it: a finished mark that has not been painted yet has its
// region computed afresh.
QRegion MarkCache::paintedRegion(const std::vector<Mark> &marks)
{
    QRegion region;
    for (const Mark &mark : marks) {
        if (mark.finished && mark.index < m_pictures.size() && m_pictures[mark.index])
            region += m_pictures[mark.index]->region;
        else
            region += AnnotationDrawing::paintedRegion(mark);
    }
    return region;
}

} // namespace AnnotationDrawing
