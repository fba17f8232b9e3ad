#pragma once
// Where the floating panel stands and how big it is, as plain arithmetic on rectangles in the
// desktop's top-left coordinates (y grows downwards), so every rule can be tested without a window.

#include <QList>
#include <QRect>
#include <QSize>
#include <QVariant>

#include <optional>

namespace PanelGeometry {

inline constexpr QSize kFullDefault { 340, 560 };
inline constexpr QSize kFullMinimum { 320, 480 };
inline constexpr QSize kFullMaximum { 10000, 10000 };
inline constexpr QSize kCompact { 60, 136 };
// The default place leaves this much room to the right and bottom edges of the available area.
inline constexpr int kMargin = 24;
// The full panel's top bar, from which it is dragged; the compact strip is dragged from anywhere.
inline constexpr int kTopBarHeight = 34;

struct Limits
{
    QSize minimum;
    QSize maximum;
};
Limits limits(bool compact);

// One screen as the panel sees it: its whole area and the part not taken by panels and docks.
struct Screen
{
    QRect geometry;
    QRect available;
    bool primary = false;
};

// The available area of the screen under `point`, else of the primary screen (else the first);
// none when there is no screen at all.
std::optional<QRect> availableAreaAt(const QPoint &point, const QList<Screen> &screens);

// A panel of `size` with its bottom-right corner kMargin in from the available area's right and
// bottom edges; at (0, 0) without an area.
QRect defaultFrame(const QSize &size, const std::optional<QRect> &available);

// `frame` moved into `available`: on each axis first onto the lower bound, then the upper, so a
// panel larger than the area keeps its right edge (x) on the area's right edge and its top edge (y)
// on the area's top edge.
QRect clamped(const QRect &frame, const QRect &available);

// The mode the panel last applied and the size it returns to in full mode.
struct Mode
{
    QSize lastFullSize = kFullDefault;
    bool compact = false;
};

// Switches `mode` to `compact` and gives the new frame: a full-mode frame at least the full
// minimum is remembered first; the new frame keeps the top-right corner of `current` and is
// clamped into `available` when there is one.
QRect apply(Mode &mode, bool compact, const QRect &current, const std::optional<QRect> &available);

// The edges a press at `point` (window coordinates) within `margin` of them would resize.
Qt::Edges resizeEdges(const QPointF &point, const QSize &size, int margin);

// `start` with the given edges moved by `delta`, its size kept within `limits`; the opposite edges
// stay where they were.
QRect resized(const QRect &start, Qt::Edges edges, const QPoint &delta, const Limits &limits);

// `frame` as a drag left it (a move when `edges` is none, else a resize by those edges), kept so that
// its drag bar (the full panel's top bar, the whole compact strip: every way to drag the panel back
// is there) lies inside the available area of the screen under the bar's centre (the nearest
// screen when it is over none): a move shifts the whole frame, a resize stops only the moving edges.
// A bar wider than the area keeps its right end inside, as `clamped` does. Unchanged without screens.
QRect keptOnScreen(const QRect &frame, Qt::Edges edges, bool compact, const QList<Screen> &screens);

// The stored frame: four integers x, y, width, height. Anything else, a size that is not positive
// or past the full maximum, or a place more than 2^20 px off the origin, is no frame.
std::optional<QRect> frameFromSetting(const QVariant &value);
QVariant frameToSetting(const QRect &frame);

} // namespace PanelGeometry
