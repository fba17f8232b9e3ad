#include "shell/PanelGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace PanelGeometry {

Limits limits(bool compact)
{
    if (compact)
        return { kCompact, kCompact };
    return { kFullMinimum, kFullMaximum };
}

std::optional<QRect> availableAreaAt(const QPoint &point, const QList<Screen> &screens)
{
    if (screens.isEmpty())
        return std::nullopt;
    for (const Screen &screen : screens) {
        if (screen.geometry.contains(point))
            return screen.available;
    }
    for (const Screen &screen : screens) {
        if (screen.primary)
            return screen.available;
    }
    return screens.front().available;
}

QRect defaultFrame(const QSize &size, const std::optional<QRect> &available)
{
    if (!available)
        return QRect(QPoint(0, 0), size);
    const int right = available->x() + available->width();
    const int bottom = available->y() + available->height();
    return QRect(
        right - size.width() - kMargin, bottom - size.height() - kMargin, size.width(), size.height());
}

QRect clamped(const QRect &frame, const QRect &available)
{
    const int right = available.x() + available.width();
    const int bottom = available.y() + available.height();
    const int x = std::min(std::max(frame.x(), available.x()), right - frame.width());
    const int y = std::max(std::min(frame.y(), bottom - frame.height()), available.y());
    return QRect(x, y, frame.width(), frame.height());
}

QRect apply(Mode &mode, bool compact, const QRect &current, const std::optional<QRect> &available)
{
    if (!mode.compact && current.width() >= kFullMinimum.width() && current.height() >= kFullMinimum.height())
        mode.lastFullSize = current.size();
    mode.compact = compact;
    const QSize size = compact ? kCompact : mode.lastFullSize;
    const int right = current.x() + current.width();
    const QRect kept(right - size.width(), current.y(), size.width(), size.height());
    return available ? clamped(kept, *available) : kept;
}

Qt::Edges resizeEdges(const QPointF &point, const QSize &size, int margin)
{
    Qt::Edges edges;
    if (point.x() < 0 || point.y() < 0 || point.x() >= size.width() || point.y() >= size.height())
        return edges;
    if (point.x() < margin)
        edges |= Qt::LeftEdge;
    else if (point.x() >= size.width() - margin)
        edges |= Qt::RightEdge;
    if (point.y() < margin)
        edges |= Qt::TopEdge;
    else if (point.y() >= size.height() - margin)
        edges |= Qt::BottomEdge;
    return edges;
}

QRect resized(const QRect &start, Qt::Edges edges, const QPoint &delta, const Limits &limits)
{
    int left = start.x();
    int top = start.y();
    int right = start.x() + start.width();
    int bottom = start.y() + start.height();
    auto bounded = [](int length, int minimum, int maximum) { return std::clamp(length, minimum, maximum); };
    if (edges & Qt::LeftEdge)
        left = right - bounded(start.width() - delta.x(), limits.minimum.width(), limits.maximum.width());
    if (edges & Qt::RightEdge)
        right = left + bounded(start.width() + delta.x(), limits.minimum.width(), limits.maximum.width());
    if (edges & Qt::TopEdge)
        top = bottom - bounded(start.height() - delta.y(), limits.minimum.height(), limits.maximum.height());
    if (edges & Qt::BottomEdge)
        bottom = top + bounded(start.height() + delta.y(), limits.minimum.height(), limits.maximum.height());
    return QRect(left, top, right - left, bottom - top);
}

namespace {

QRect dragBar(const QRect &frame, bool compact)
{
    return compact ? frame
                   : QRect(frame.x(), frame.y(), frame.width(), std::min(kTopBarHeight, frame.height()));
}

// How far `point` lies outside `rect` (0 inside), squared.
qint64 distanceSquared(const QPoint &point, const QRect &rect)
{
    const qint64 dx = std::max({ rect.x() - point.x(), 0, point.x() - (rect.x() + rect.width() - 1) });
    const qint64 dy = std::max({ rect.y() - point.y(), 0, point.y() - (rect.y() + rect.height() - 1) });
    return dx * dx + dy * dy;
}

const Screen *screenNearest(const QPoint &point, const QList<Screen> &screens)
{
    const Screen *nearest = nullptr;
    for (const Screen &screen : screens) {
        if (!nearest || distanceSquared(point, screen.geometry) < distanceSquared(point, nearest->geometry))
            nearest = &screen;
    }
    return nearest;
}

} // namespace

QRect keptOnScreen(const QRect &frame, Qt::Edges edges, bool compact, const QList<Screen> &screens)
{
    const QRect bar = dragBar(frame, compact);
    const Screen *screen = screenNearest(bar.center(), screens);
    if (!screen)
        return frame;
    const QRect &area = screen->available;
    if (!edges) {
        const QRect placed = clamped(bar, area);
        return frame.translated(placed.topLeft() - bar.topLeft());
    }
    int left = frame.x();
    int top = frame.y();
    int right = frame.x() + frame.width();
    const int bottom = frame.y() + frame.height();
    const int areaRight = area.x() + area.width();
    if (edges & Qt::LeftEdge)
        left = std::min(std::max(left, area.x()), right);
    if (edges & Qt::RightEdge)
        right = std::max(std::min(right, areaRight), left);
    if (edges & Qt::TopEdge)
        top = std::min(std::max(top, area.y()), std::max(area.y(), area.y() + area.height() - bar.height()));
    return QRect(left, top, right - left, bottom - top);
}

std::optional<QRect> frameFromSetting(const QVariant &value)
{
    const QVariantList items = value.toList();
    if (items.size() != 4)
        return std::nullopt;
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        const QVariant &item = items[i];
        bool ok = false;
        // A settings file gives numbers back as text; a fraction or a bool is not an integer.
        switch (item.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::QString:
        case QMetaType::QByteArray:
            numbers[i] = item.toString().toInt(&ok);
            break;
        default:
            break;
        }
        if (!ok)
            return std::nullopt;
    }
    // A size past the full panel's maximum or a place far off any desktop is no frame this app
    // saved; such numbers would also overflow the corner arithmetic.
    constexpr int kFarthest = 1 << 20;
    if (numbers[2] <= 0 || numbers[3] <= 0 || numbers[2] > kFullMaximum.width()
        || numbers[3] > kFullMaximum.height() || std::abs(numbers[0]) > kFarthest
        || std::abs(numbers[1]) > kFarthest)
        return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

QVariant frameToSetting(const QRect &frame)
{
    return QVariantList { frame.x(), frame.y(), frame.width(), frame.height() };
}

} // namespace PanelGeometry
