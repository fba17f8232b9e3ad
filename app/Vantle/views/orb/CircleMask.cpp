/*
 * Tests points against the largest circle centred in a box, using the width and height of the
 * moment.
 */
#include "views/orb/CircleMask.h"

#include <algorithm>
#include <cmath>

namespace vantle {

CircleMask::CircleMask(QObject *parent)
    : QObject(parent)
{ }

void CircleMask::setWidth(qreal width)
{
    if (width == m_width)
        return;
    m_width = width;
    emit widthChanged();
}

void CircleMask::setHeight(qreal height)
{
    if (height == m_height)
        return;
    m_height = height;
    emit heightChanged();
}

bool CircleMask::contains(const QPointF &point) const
{
    const qreal radius = std::min(m_width, m_height) / 2;
    // Without this, a 0 × 0 box would still contain the point at its origin, as 0 <= 0 holds.
    if (!(radius > 0) || !std::isfinite(radius))
        return false;
    const qreal dx = point.x() - m_width / 2;
    const qreal dy = point.y() - m_height / 2;
    return dx * dx + dy * dy <= radius * radius; // false for NaN coordinates
}

} // namespace vantle
