/*
 * Compares the theme's colours with what Qt makes of the same float channels, and checks that font
 * sizes given in pixels survive the conversion to points.
 */
#include "theme/Theme.h"

#include <gtest/gtest.h>

namespace Theme = vantle::Theme;

TEST(Theme, PaletteMatchesQtsOwnConversion)
{
    const struct
    {
        QColor constant;
        float red, green, blue, alpha;
    } rows[] = {
        { Theme::base, 0.039f, 0.055f, 0.078f, 1 },
        { Theme::raised, 0.063f, 0.086f, 0.118f, 1 },
        { Theme::field, 0.082f, 0.110f, 0.149f, 1 },
        { Theme::hairline, 1, 1, 1, 0.09f },
        { Theme::accent, 0.24f, 0.88f, 1.0f, 1 },
        { Theme::warn, 1.0f, 0.71f, 0.33f, 1 },
        { Theme::stop, 1.0f, 0.36f, 0.36f, 1 },
        { Theme::textPrimary, 0.90f, 0.94f, 0.98f, 1 },
        { Theme::textSecondary, 0.60f, 0.68f, 0.77f, 1 },
        { Theme::textMuted, 0.50f, 0.58f, 0.67f, 1 },
    };
    for (const auto &row : rows) {
        const QColor expected = QColor::fromRgbF(row.red, row.green, row.blue, row.alpha);
        // QColor equality compares the spec and 16-bit channels, so a constant rounded to 8 bits
        // would differ: 0.039 is stored as 2556, while 10 of 255 widens to 2570.
        EXPECT_EQ(row.constant, expected) << expected.name(QColor::HexArgb).toStdString();
        EXPECT_EQ(row.constant.spec(), QColor::Rgb);
    }
}

TEST(Theme, FontSizesArePixelsEvenWhenFractional)
{
    // Without a screen Qt assumes 96 DPI.
    for (qreal pixels : { 10.5, 11.5, 12.5, 13.0 }) {
        const QFont font = Theme::font(pixels, QFont::DemiBold);
        // 10.5 pixels is 7.875 points at 96 DPI, and 7.875 * 96 / 72 gives 10.5 back.
        EXPECT_DOUBLE_EQ(font.pointSizeF() * 96.0 / 72.0, pixels);
        EXPECT_EQ(font.weight(), QFont::DemiBold);
    }
}
