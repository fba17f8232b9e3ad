#pragma once

#include <QColor>
#include <QFont>

namespace vantle::Theme {

// Components 0..1 as QColor keeps them (16 bits each), rounded as QColor::fromRgbF does, so the
// palette is constant-initialised and equal to what the rest of Qt computes.
constexpr QColor srgb(double red, double green, double blue, double alpha = 1.0)
{
    auto channel = [](double value) { return static_cast<ushort>(value * 65535.0 + 0.5); };
    return QColor(QColor::Rgb, channel(alpha), channel(red), channel(green), channel(blue));
}

// The app's fixed palette: sRGB values that do not follow the system's light or dark appearance.
inline constexpr QColor base = srgb(0.039, 0.055, 0.078);
inline constexpr QColor raised = srgb(0.063, 0.086, 0.118);
inline constexpr QColor field = srgb(0.082, 0.110, 0.149);
inline constexpr QColor hairline = srgb(1.0, 1.0, 1.0, 0.09);
inline constexpr QColor accent = srgb(0.24, 0.88, 1.0);
inline constexpr QColor warn = srgb(1.0, 0.71, 0.33);
inline constexpr QColor stop = srgb(1.0, 0.36, 0.36);
inline constexpr QColor textPrimary = srgb(0.90, 0.94, 0.98);
inline constexpr QColor textSecondary = srgb(0.60, 0.68, 0.77);
inline constexpr QColor textMuted = srgb(0.50, 0.58, 0.67);

// The system font at a size given in logical pixels, which may be fractional (11.5). Qt Quick's
// font.pixelSize is an integer, so the size is set in points through the same logical DPI that Qt
// uses to turn points back into pixels: the text comes out at exactly `pixels`.
QFont font(qreal pixels, QFont::Weight weight = QFont::Normal);
// The system's fixed-width font at `pixels`, with `tracking` logical pixels added between letters.
QFont monoFont(qreal pixels, QFont::Weight weight = QFont::Normal, qreal tracking = 0);

} // namespace vantle::Theme
