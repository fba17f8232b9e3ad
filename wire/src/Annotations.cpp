/*
 * Scales grid coordinates to an area of any size and places the tail of an arrow, without keeping
 * state.
 */
#include <nubo/wire/Annotations.h>

#include <algorithm>
#include <cmath>

namespace nubo::wire::AnnotationGeometry {

PointF point(std::int64_t gridX, std::int64_t gridY, SizeF area)
{
    return {static_cast<double>(gridX) / grid * area.width, static_cast<double>(gridY) / grid * area.height};
}

RectF rect(const ScreenAnnotation &a, SizeF area)
{
    return {point(a.x, a.y, area),
            {static_cast<double>(a.width) / grid * area.width, static_cast<double>(a.height) / grid * area.height}};
}

PointF arrowTail(PointF tip, SizeF area, double length)
{
    double dx = area.width / 2 - tip.x;
    double dy = area.height / 2 - tip.y;
    // A tip at the centre has no direction towards it, so the tail goes diagonally: a length of
    // 100 moves it about -70.7 on both axes.
    if (std::hypot(dx, dy) < 1) {
        dx = -1;
        dy = -1;
    }
    const double scale = length / std::max(1.0, std::hypot(dx, dy));
    return {tip.x + dx * scale, tip.y + dy * scale};
}

} // namespace nubo::wire::AnnotationGeometry
