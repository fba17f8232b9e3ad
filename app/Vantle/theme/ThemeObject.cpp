#include "theme/ThemeObject.h"

#include <algorithm>

namespace vantle {

ThemeObject::ThemeObject(QObject *parent)
    : QObject(parent)
{ }

QFont ThemeObject::font(qreal pixels, int weight) const
{
    return Theme::font(pixels, static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
}

QColor ThemeObject::tinted(const QColor &color, qreal opacity) const
{
    QColor made = color;
    made.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0) * color.alphaF()));
    return made;
}

} // namespace vantle
