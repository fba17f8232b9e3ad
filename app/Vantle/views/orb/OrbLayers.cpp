#include "views/orb/OrbLayers.h"

#include "views/orb/OrbPainter.h"

#include <QLineF>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace vantle {
namespace {

using namespace OrbGeometry;

// Two strokes this many device pixels apart share no pixel (a pixel's diagonal is √2).
constexpr double kApart = 1.5;

// The scale of a device transform that is a plain scale, or 0. Only then does an image at that
// scale land on the very pixels the shapes would have covered (even a whole-pixel offset moves
// the rasteriser's rounding).
double pixelScaleOf(const QTransform &device)
{
    if (device.type() > QTransform::TxScale || device.m11() != device.m22() || device.m11() <= 0)
        return 0;
    return device.dx() == 0 && device.dy() == 0 ? device.m11() : 0;
}

// Whether one drawLines call draws the spokes as one stroke each would: they share one stroke and
// no device pixel. One call fills their union, and where two strokes cover one pixel the union
// blends it once where two strokes blend it twice.
bool oneCallForSpokes(const DisplayList &list, double scale)
{
    const Segment &first = list.spokes[0];
    const bool shared = std::all_of(list.spokes.begin(), list.spokes.end(),
        [&](const Segment &spoke) { return spoke.stroke == first.stroke; });
    // Neighbours are nearest at their inner ends.
    const double gap = QLineF(first.from, list.spokes[1].from).length() - first.stroke.width;
    return shared && gap * scale > kApart;
}

void prepare(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Qt's raster engine hands any blend of 96 spans or more to its thread pool in chunks. For shapes
// this small, waking the pool's threads costs more than the blending: in a frame of the orb most of
// the CPU went to those wake-ups. So the large steps go out in bands of device rows that stay
// under it: an image one span a row, a filled disc a few spans a row.
constexpr int kImageRows = 64;
constexpr int kShapeRows = 12;

// Runs `draw` once per band of `rows` device rows over the logical rows top…bottom, each time
// clipped to its band, so every pixel is drawn once and as a single `draw` would draw it. Only a
// whole-number scale puts every band edge on a device row; any other draws at once.
template<typename Draw>
void inBands(QPainter &painter, double scale, double width, double top, double bottom, int rows, Draw draw)
{
    if (scale != std::floor(scale)) {
        draw();
        return;
    }
    const int first = int(std::floor(top * scale));
    const int last = int(std::ceil(bottom * scale));
    for (int row = first; row < last; row += rows) {
        painter.save();
        painter.setClipRect(QRectF(0, row / scale, width, std::min(rows, last - row) / scale), Qt::IntersectClip);
        draw();
        painter.restore();
    }
}

// The rows a disc or ring of `radius` about `centre` covers, with room for its stroke.
std::pair<double, double> rowsOf(const QPointF &centre, double radius)
{
    return { centre.y() - radius - 2, centre.y() + radius + 2 };
}

} // namespace

void OrbLayers::paint(QPainter &painter, const DisplayList &list, const QColor &tint, bool steadyGlow)
{
    const double scale = pixelScaleOf(painter.deviceTransform());
    if (list.radius <= 0 || scale <= 0) {
        OrbPainter::paint(painter, list, tint);
        return;
    }
    painter.save();
    prepare(painter);
    drawRings(painter, list, scale);
    if (oneCallForSpokes(list, scale)) {
        std::array<QLineF, kSpokeCount> lines;
        std::transform(list.spokes.begin(), list.spokes.end(), lines.begin(),
            [](const Segment &spoke) { return QLineF(spoke.from, spoke.to); });
        painter.setPen(OrbPainter::penOf(list.spokes.front().stroke, tint));
        painter.drawLines(lines.data(), int(lines.size()));
    } else {
        OrbPainter::paintSpokes(painter, list, tint);
    }
    OrbPainter::paintArcs(painter, list, tint);
    const double width = 2 * list.centre.x();
    if (steadyGlow) {
        drawGlow(painter, list, tint, scale);
    } else {
        const auto [top, bottom] = rowsOf(list.glow.centre, list.glow.radius);
        inBands(painter, scale, width, top, bottom, kShapeRows, [&] { OrbPainter::paintGlow(painter, list, tint); });
    }
    const auto [top, bottom] = rowsOf(list.core.centre, list.core.radius);
    inBands(painter, scale, width, top, bottom, kShapeRows, [&] { OrbPainter::paintCore(painter, list, tint); });
    // Not in bands: stroking the rim's outline again for every band costs more than the hand-over.
    OrbPainter::paintRim(painter, list, tint);
    painter.restore();
}

void OrbLayers::drawKept(QPainter &painter, const QImage &image, double scale)
{
    const double width = image.width() / scale;
    inBands(painter, scale, width, 0, image.height() / scale, kImageRows,
        [&] { painter.drawImage(QPointF(0, 0), image); });
}

QImage OrbLayers::blank(const DisplayList &list, double scale)
{
    // The list's centre is the middle of the area it was computed for.
    const int width = int(std::ceil(2 * list.centre.x() * scale));
    const int height = int(std::ceil(2 * list.centre.y() * scale));
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

void OrbLayers::drawRings(QPainter &painter, const DisplayList &list, double scale)
{
    if (m_rings.image.isNull() || m_rings.scale != scale || m_rings.first != list.outerRing
        || m_rings.second != list.innerRing) {
        m_rings = Layer { blank(list, scale), scale, list.outerRing, list.innerRing, {}, {} };
        QPainter kept(&m_rings.image);
        prepare(kept);
        OrbPainter::paintRings(kept, list);
    }
    drawKept(painter, m_rings.image, scale);
}

void OrbLayers::drawGlow(QPainter &painter, const DisplayList &list, const QColor &tint, double scale)
{
    if (m_glow.image.isNull() || m_glow.scale != scale || m_glow.disc != list.glow || m_glow.tint != tint) {
        m_glow = Layer { blank(list, scale), scale, {}, {}, list.glow, tint };
        QPainter kept(&m_glow.image);
        prepare(kept);
        OrbPainter::paintGlow(kept, list, tint);
    }
    drawKept(painter, m_glow.image, scale);
}

} // namespace vantle
