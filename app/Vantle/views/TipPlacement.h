#pragma once

#include <QObject>
#include <QQuickItem>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// Where a help text's own window goes on the screen: beside the item it explains, whole and inside
// the screen's free area, never over the item (so the pointer on the item stays on it).
class TipPlacement : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    // Between the item and its tip.
    static constexpr int kGap = 4;

    explicit TipPlacement(QObject *parent = nullptr);

    // A tip of `size` for an item at `anchor` (global): below it, else above it where below has no
    // room, else on whichever side has more; centred on the item and moved sideways into
    // `available`. A tip larger than the area keeps the area's left or top edge.
    static QRect frameFor(const QRectF &anchor, QSize size, const QRect &available);
    // The same for `item` on the screen it stands on; at the origin when it has no window.
    Q_INVOKABLE QRect frameBeside(QQuickItem *item, QSize size) const;
};

} // namespace vantle
