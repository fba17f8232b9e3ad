/*
 * Turns a display list of circles, segments, arcs and gradient discs into QPainter calls and keeps
 * no state between calls. paint() saves the painter, sets antialiasing and source-over, then draws
 * from back to front: rings, spokes, arcs, glow, core and rim. Strokes take their pen from penOf()
 * and discs a radial gradient, and both get their colours through colourOf(), where the role picks
 * the tint or the text colour.
 */
#include "views/orb/OrbPainter.h"

#include "theme/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantle::OrbPainter {
namespace {

using namespace OrbGeometry;

constexpr double kMiterLimit = 10;
constexpr double kTurn = 360;

double degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

// QPainterPath's arc code holds up for angles of a few turns only: at the orb clock's size (about
// 4e10°) arcs came out as stray lines and wedges. So a start reaches it as the same direction within
// one turn, and a sweep of at most one turn.
double oneTurn(double angleDegrees)
{
    const double reduced = std::fmod(angleDegrees, kTurn);
    // fmod keeps the sign of its first argument, so -450 is reduced to -90 and becomes 270 here,
    // while 725 is already 5.
    return reduced < 0 ? reduced + kTurn : reduced;
}

QColor colourOf(ColorRole role, const QColor &tint, double opacity)
{
    QColor colour = role == ColorRole::Tint ? tint : Theme::textPrimary;
    // The opacity scales the alpha the colour already has instead of replacing it: 0.5 on a
    // half-transparent tint gives about 0.25.
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

void strokeCircle(QPainter &painter, const Circle &circle, const QColor &tint)
{
    if (circle.radius <= 0)
        return;
    painter.setPen(penOf(circle.stroke, tint));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle.centre, circle.radius, circle.radius);
}

void strokeArc(QPainter &painter, const Arc &arc, const QColor &tint)
{
    if (arc.radius <= 0)
        return;
    // Our angles grow clockwise on screen (y down); QPainterPath's grow counter-clockwise.
    const QRectF bounds(arc.centre - QPointF(arc.radius, arc.radius), QSizeF(2 * arc.radius, 2 * arc.radius));
    // A NaN would pass through both fmod and clamp below and reach the path.
    if (!std::isfinite(arc.startAngle) || !std::isfinite(arc.sweep))
        return;
    // A start of pi/2 points down on screen; it becomes -90 and then 270, which points down in
    // Qt's counter-clockwise angles too.
    const double start = oneTurn(-degrees(arc.startAngle));
    // The sweep is clamped and not wrapped, since wrapping would turn a full circle of 360 into an
    // empty arc.
    const double sweep = std::clamp(-degrees(arc.sweep), -kTurn, kTurn);
    QPainterPath path;
    // Without this move arcTo would first draw a line from the path's origin to the start of the
    // arc.
    path.arcMoveTo(bounds, start);
    path.arcTo(bounds, start, sweep);
    painter.setPen(penOf(arc.stroke, tint));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void fillDisc(QPainter &painter, const GradientDisc &disc, const QColor &tint)
{
    if (disc.radius <= 0 || disc.endRadius <= 0)
        return;
    const QColor start = colourOf(disc.role, tint, disc.startOpacity);
    QRadialGradient gradient(disc.gradientCentre, disc.endRadius, disc.gradientCentre);
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0, start);
    // Stops are fractions of endRadius, so a startRadius of 10 with an endRadius of 40 holds the
    // start colour up to 0.25.
    const double hold = disc.startRadius / disc.endRadius;
    // At 0 the first stop already does this, at 1 the end stop would replace it, and Qt rejects
    // positions outside 0 to 1.
    if (hold > 0 && hold < 1)
        gradient.setColorAt(hold, start);
    gradient.setColorAt(1, colourOf(disc.role, tint, disc.endOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(disc.centre, disc.radius, disc.radius);
}

} // namespace

QPen penOf(const Stroke &stroke, const QColor &tint)
{
    QPen pen(colourOf(stroke.role, tint, stroke.opacity), stroke.width);
    pen.setCapStyle(stroke.cap == Cap::Round ? Qt::RoundCap : Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(kMiterLimit);
    return pen;
}

QColor tintFor(OrbMode mode)
{
    return mode == OrbMode::NeedsAttention ? Theme::warn : Theme::accent;
}

void paint(QPainter &painter, const DisplayList &list, const QColor &tint)
{
    if (list.radius <= 0)
        return;
    // The steps leave pen and brush changed, so the caller's settings are saved here and come back
    // with restore().
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintRings(painter, list);
    paintSpokes(painter, list, tint);
    paintArcs(painter, list, tint);
    paintGlow(painter, list, tint);
    paintCore(painter, list, tint);
    paintRim(painter, list, tint);
    painter.restore();
}

void paintRings(QPainter &painter, const DisplayList &list)
{
    // The rings take the text role only; the tint is never read.
    strokeCircle(painter, list.outerRing, QColor());
    strokeCircle(painter, list.innerRing, QColor());
}

void paintSpokes(QPainter &painter, const DisplayList &list, const QColor &tint)
{
    for (const Segment &spoke : list.spokes) {
        painter.setPen(penOf(spoke.stroke, tint));
        painter.drawLine(spoke.from, spoke.to);
    }
}

void paintArcs(QPainter &painter, const DisplayList &list, const QColor &tint)
{
    for (const Arc &arc : list.arcs)
        strokeArc(painter, arc, tint);
}

void paintGlow(QPainter &painter, const DisplayList &list, const QColor &tint)
{
    fillDisc(painter, list.glow, tint);
}

void paintCore(QPainter &painter, const DisplayList &list, const QColor &tint)
{
    fillDisc(painter, list.core, tint);
}

void paintRim(QPainter &painter, const DisplayList &list, const QColor &tint)
{
    strokeCircle(painter, list.rim, tint);
}

} // namespace vantle::OrbPainter
