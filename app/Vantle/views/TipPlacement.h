#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>

class QQuickItem;

namespace vantle {

// Where a help text's own window goes on the screen: beside the item it explains, whole and inside
// the screen's free area, never over the item (so the pointer on the item stays on it).
class TipPlacement
{
public:
    // Between the item and its tip.
    static constexpr int kGap = 4;

    // A tip of `size` for an item at `anchor` (global): below it, else above it where below has no
    // room, else on whichever side has more; centred on the item and moved sideways into
    // `available`. A tip larger than the area keeps the area's left or top edge.
    static QRect frameFor(const QRectF &anchor, QSize size, const QRect &available);
    // The same for `item` on the screen it stands on; at the origin when it has no window.
    static QRect frameBeside(QQuickItem *item, QSize size);
};

} // namespace vantle
