#pragma once

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The circle inscribed in a width × height box, as an item's `containmentMask`, so a press on a
// corner of a round button's square misses it. The rim counts as inside.
class CircleMask : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(qreal height READ height WRITE setHeight NOTIFY heightChanged)

public:
    explicit CircleMask(QObject *parent = nullptr);

    qreal width() const { return m_width; }
    void setWidth(qreal width);
    qreal height() const { return m_height; }
    void setHeight(qreal height);

    Q_INVOKABLE bool contains(const QPointF &point) const;

signals:
    void widthChanged();
    void heightChanged();

private:
    qreal m_width = 0;
    qreal m_height = 0;
};

} // namespace vantle
