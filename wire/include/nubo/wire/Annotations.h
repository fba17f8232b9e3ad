#pragma once
// Screen annotations: marks on a 1000x1000 grid laid over the captured screen, and the one place
// that turns grid units into points of a drawing area.

#include <nubo/wire/Describe.h>

#include <cstdint>
#include <string>

namespace nubo::wire {

struct ScreenAnnotation {
    std::string shape; // "box", "circle", "arrow", "label"; kept as received
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string text; // caption; empty means none

    bool operator==(const ScreenAnnotation &) const = default;
};

template<>
struct Describe<ScreenAnnotation> {
    static constexpr std::string_view name = "ScreenAnnotation";
    static constexpr auto fields = std::make_tuple(
        field("shape", "shape", &ScreenAnnotation::shape), field("x", "x", &ScreenAnnotation::x),
        field("y", "y", &ScreenAnnotation::y), field("width", "width", &ScreenAnnotation::width),
        field("height", "height", &ScreenAnnotation::height), field("text", "text", &ScreenAnnotation::text));
};

struct PointF {
    double x = 0;
    double y = 0;
    bool operator==(const PointF &) const = default;
};

struct SizeF {
    double width = 0;
    double height = 0;
    bool operator==(const SizeF &) const = default;
};

struct RectF {
    PointF origin;
    SizeF size;
    bool operator==(const RectF &) const = default;
};

// Pure grid arithmetic; nothing is clamped, rounded or checked.
namespace AnnotationGeometry {
inline constexpr double grid = 1000;

PointF point(std::int64_t gridX, std::int64_t gridY, SizeF area);
RectF rect(const ScreenAnnotation &annotation, SizeF area);
// Where an arrow of `length` points that ends at `tip` begins: on the side of the area's centre.
PointF arrowTail(PointF tip, SizeF area, double length);
} // namespace AnnotationGeometry

} // namespace nubo::wire
