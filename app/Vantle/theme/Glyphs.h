#pragma once

#include <QFont>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace vantle::Glyphs {

// The symbols the views draw, by the names the views use, and their code points in the Material
// Icons font.
struct Entry
{
    QStringView name;
    char16_t codePoint;
};

inline constexpr std::array<Entry, 10> kTable { {
    { u"mic.fill", 0xE029 },
    { u"stop.fill", 0xE047 },
    { u"slider.horizontal.3", 0xE429 },
    { u"arrow.down.right.and.arrow.up.left", 0xF1CF },
    { u"arrow.up.left.and.arrow.down.right", 0xF1CE },
    { u"chevron.down", 0xE5CF },
    { u"exclamationmark.circle", 0xE001 },
    { u"pencil.line", 0xE3C9 },
    { u"checkmark.circle.fill", 0xE86C },
    { u"circle", 0xE836 },
} };

inline constexpr auto kFontPath
    = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

std::optional<char16_t> codePoint(QStringView name);

// Loads the icon font from a file at the first call and keeps its family. A missing or unreadable
// file is logged once; glyphs then come from the fallback font, at the same size.
class Font
{
public:
    explicit Font(QString path);
    // Empty when the file could not be loaded.
    QString family();

    // The app's one icon font, from kFontPath.
    static Font &shared();

private:
    QString m_path;
    std::optional<QString> m_family;
};

// The icon font at `pixels` logical pixels.
QFont font(qreal pixels);

} // namespace vantle::Glyphs
