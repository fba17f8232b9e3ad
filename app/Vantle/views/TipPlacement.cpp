/*
 * Works out a tip's rectangle in global coordinates: frameBeside finds the item's place and its
 * screen's free area, then frameFor picks the side and clamps both axes through within.
 */
#include "views/TipPlacement.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace vantle {
namespace {

// Moves a span of `length` to start near `preferred` and lie within [low, high); a span too long
// for it starts at `low`.
int within(int preferred, int length, int low, int high)
{
    // The lower bound is applied last, so it wins: length 500 in [0, 300) gives at most -200, then
    // 0.
    return std::max(low, std::min(preferred, high - length));
}

} // namespace

QRect TipPlacement::frameFor(const QRectF &anchor, QSize size, const QRect &available)
{
    const QRect item = anchor.toAlignedRect();
    // QRect::bottom() is the last row inside, hence the + 1. With an item on rows 1000 to 1029 and
    // an area ending at row 1079, 1080 - 1034 = 46 rows remain below, so a tip 60 high goes above,
    // at 936.
    const int below = item.bottom() + 1 + kGap;
    const int above = item.top() - kGap - size.height();
    const int roomBelow = available.bottom() + 1 - below;
    const int roomAbove = item.top() - kGap - available.top();
    int y = below;
    if (roomBelow < size.height() && (roomAbove >= size.height() || roomAbove > roomBelow))
        y = above;
    y = within(y, size.height(), available.top(), available.bottom() + 1);
    const int centred = int(std::lround(anchor.center().x() - size.width() / 2.0));
    const int x = within(centred, size.width(), available.left(), available.right() + 1);
    return QRect(QPoint(x, y), size);
}

QRect TipPlacement::frameBeside(QQuickItem *item, QSize size)
{
    if (!item || !item->window())
        return QRect(QPoint(0, 0), size);
    const QRectF global(item->mapToGlobal(QPointF(0, 0)), QSizeF(item->width(), item->height()));
    const QScreen *screen = QGuiApplication::screenAt(global.center().toPoint());
    // The item's centre can lie on no screen, for instance when its window is dragged partly off
    // the edge.
    if (!screen)
        screen = item->window()->screen();
    return frameFor(global, size, screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size));
}

} // namespace vantle
