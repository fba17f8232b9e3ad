/*
 * Builds system fonts from pixel sizes by converting them to points with the current logical DPI.
 */
#include "theme/Theme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace vantle::Theme {
namespace {

constexpr qreal kPointsPerInch = 72.0;
constexpr qreal kFallbackDpi = 96.0;

// Qt converts point sizes with the primary screen's logical DPI, rounded to an integer.
qreal logicalDpi()
{
    // Without a GUI application there is no screen to ask, so the fallback DPI applies.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            return qRound(screen->logicalDotsPerInchY());
    }
    return kFallbackDpi;
}

QFont sized(QFont made, qreal pixels, QFont::Weight weight)
{
    // At 96 DPI, 11.5 pixels become 11.5 * 72 / 96 = 8.625 points, which Qt turns back into 11.5
    // pixels. The DPI is read on each call, so a font made earlier keeps its point size.
    made.setPointSizeF(pixels * kPointsPerInch / logicalDpi());
    made.setWeight(weight);
    return made;
}

} // namespace

QFont font(qreal pixels, QFont::Weight weight)
{
    return sized(QFont(), pixels, weight);
}

QFont monoFont(qreal pixels, QFont::Weight weight, qreal tracking)
{
    QFont made = sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), pixels, weight);
    made.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return made;
}

} // namespace vantle::Theme
