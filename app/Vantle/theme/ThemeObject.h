#pragma once

#include "theme/Theme.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The palette and the font helper for QML, as the singleton `Theme`:
//     color: Theme.textSecondary
//     font: Theme.font(11.5, Font.DemiBold)
//     text: Theme.glyph("mic.fill")   (drawn in Theme.glyphFont(px), see Glyph.qml)
class ThemeObject : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QColor base READ base CONSTANT)
    Q_PROPERTY(QColor raised READ raised CONSTANT)
    Q_PROPERTY(QColor field READ field CONSTANT)
    Q_PROPERTY(QColor hairline READ hairline CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor warn READ warn CONSTANT)
    Q_PROPERTY(QColor stop READ stop CONSTANT)
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
    Q_PROPERTY(QColor textMuted READ textMuted CONSTANT)

public:
    explicit ThemeObject(QObject *parent = nullptr);

    QColor base() const { return Theme::base; }
    QColor raised() const { return Theme::raised; }
    QColor field() const { return Theme::field; }
    QColor hairline() const { return Theme::hairline; }
    QColor accent() const { return Theme::accent; }
    QColor warn() const { return Theme::warn; }
    QColor stop() const { return Theme::stop; }
    QColor textPrimary() const { return Theme::textPrimary; }
    QColor textSecondary() const { return Theme::textSecondary; }
    QColor textMuted() const { return Theme::textMuted; }

    // Sizes in logical pixels, weights as QML's Font.* values.
    Q_INVOKABLE QFont font(qreal pixels, int weight = QFont::Normal) const;
    // The fixed-width system font; `tracking` is absolute letter spacing in logical pixels.
    Q_INVOKABLE QFont monoFont(qreal pixels, int weight = QFont::Normal, qreal tracking = 0) const;
    // The character of a named symbol (theme/Glyphs.h); an unknown name gives "" and a warning.
    Q_INVOKABLE QString glyph(const QString &name) const;
    Q_INVOKABLE QFont glyphFont(qreal pixels) const;
    // `color` at `opacity` (0..1), for tinted backgrounds and outlines.
    Q_INVOKABLE QColor tinted(const QColor &color, qreal opacity) const;
};

} // namespace vantle
