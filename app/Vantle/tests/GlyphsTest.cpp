// test-label: qt
#include "theme/Glyphs.h"
#include "ViewHarness.h"
#include "theme/Theme.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QRawFont>
#include <QScreen>

#include <gtest/gtest.h>

using namespace vantle;
using namespace Qt::Literals::StringLiterals;
using vantle::views_testing::ViewHarness;
using vantle::views_testing::WarningGuard;

TEST(Glyphs, EverySymbolIsInTheLoadedIconFont)
{
    const QString family = Glyphs::Font::shared().family();
    ASSERT_FALSE(family.isEmpty());
    // Qt swaps in another family without failing when the one asked for can't be had, so the raw
    // font's own family name is compared before its characters are looked up.
    const QRawFont raw = QRawFont::fromFont(Glyphs::font(15));
    ASSERT_TRUE(raw.isValid());
    EXPECT_EQ(raw.familyName(), family);
    for (const Glyphs::Entry &entry : Glyphs::kTable) {
        SCOPED_TRACE(entry.name.toString().toStdString());
        EXPECT_TRUE(raw.supportsCharacter(QChar(entry.codePoint)));
        EXPECT_EQ(Glyphs::codePoint(entry.name), entry.codePoint);
    }
    // A name outside the table gives an empty optional, not a zero code point or a substitute
    // symbol.
    EXPECT_EQ(Glyphs::codePoint(u"mic"), std::nullopt);
}

TEST(Glyphs, AMissingFontIsLoggedOnce)
{
    QStringList seen;
    {
        WarningGuard guard;
        Glyphs::Font missing(u"/nonexistent/Icons.ttf"_s);
        EXPECT_TRUE(missing.family().isEmpty());
        // Asked a second time on purpose: both calls come back empty, yet the guard must end up
        // with a single message.
        EXPECT_TRUE(missing.family().isEmpty());
        seen = guard.take();
    }
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.front().contains(u"/nonexistent/Icons.ttf"_s));
}

TEST(Glyphs, QmlDrawsANamedSymbolInASquareOfItsSize)
{
    ViewHarness harness;
    ASSERT_NE(harness.loadSource("import QtQuick\nimport Vantle\nItem { Glyph { objectName: \"glyph\"; name: "
                                 "\"stop.fill\"; size: 15 } }",
                  {}, QSize(40, 40)),
        nullptr);
    QQuickItem *glyph = harness.find(u"glyph"_s);
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->width(), 15);
    EXPECT_EQ(glyph->height(), 15);
    // The symbol is drawn as text, so the name "stop.fill" has to arrive here as the one-character
    // string U+E047.
    EXPECT_EQ(glyph->property("text").toString(), QString(QChar(0xE047)));
    EXPECT_EQ(glyph->property("font").value<QFont>().family(), Glyphs::Font::shared().family());
}

TEST(Theme, MonoFontIsTheFixedFontWithAbsoluteTracking)
{
    const QFont mono = Theme::monoFont(10.5, QFont::DemiBold, 1.1);
    // QFontInfo describes the font really matched, not the one requested, so this needs DejaVu
    // Sans Mono installed.
    EXPECT_EQ(QFontInfo(mono).family(), u"DejaVu Sans Mono"_s);
    EXPECT_TRUE(QFontInfo(mono).fixedPitch());
    EXPECT_EQ(mono.weight(), QFont::DemiBold);
    EXPECT_EQ(mono.letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_NEAR(mono.letterSpacing(), 1.1, 1.0 / 64); // kept in 1/64 px
    // The size goes in as pixels but is read back in points, hence the conversion: at 96 dpi, 10.5
    // px is 7.875 pt, and 7.875 * 96 / 72 gives 10.5 again.
    const qreal dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    EXPECT_NEAR(mono.pointSizeF() * dpi / 72.0, 10.5, 1e-9);
}
