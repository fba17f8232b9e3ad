/*
 * Hands the palette's helpers to QML, forwarding fonts and symbols to Theme and Glyphs after
 * adapting the arguments.
 */
#include "theme/ThemeObject.h"

#include "theme/Glyphs.h"

#include <algorithm>

namespace vantle {

ThemeObject::ThemeObject(QObject *parent)
    : QObject(parent)
{ }

QFont ThemeObject::font(qreal pixels, int weight) const
{
    // QFont weights run from 1 to 1000, so a QML integer outside that range is clamped before the
    // cast.
    return Theme::font(pixels, static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
}

QFont ThemeObject::monoFont(qreal pixels, int weight, qreal tracking) const
{
    return Theme::monoFont(pixels, static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)), tracking);
}

QString ThemeObject::glyph(const QString &name) const
{
    // An empty name means no symbol and gives no warning.
    if (name.isEmpty())
        return {};
    const auto point = Glyphs::codePoint(name);
    if (!point) {
        qWarning("no symbol named \"%s\"", qPrintable(name));
        return {};
    }
    return QString(QChar(*point));
}

QFont ThemeObject::glyphFont(qreal pixels) const
{
    return Glyphs::font(pixels);
}

QColor ThemeObject::tinted(const QColor &color, qreal opacity) const
{
    QColor made = color;
    // Opacity scales the colour's own alpha: 0.5 on an alpha of 0.09 gives 0.045.
    made.setAlphaF(static_cast<float>(std::clamp(opacity, 0.0, 1.0) * color.alphaF()));
    return made;
}

} // namespace vantle
