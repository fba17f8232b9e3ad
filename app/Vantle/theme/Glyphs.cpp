/*
 * Looks up symbol code points and builds the font that draws them. The font request goes through
 * one shared loader, so the file is registered with Qt once.
 */
#include "theme/Glyphs.h"

#include "theme/Theme.h"

#include <QFontDatabase>

namespace vantle::Glyphs {

std::optional<char16_t> codePoint(QStringView name)
{
    for (const Entry &entry : kTable) {
        if (entry.name == name)
            return entry.codePoint;
    }
    return std::nullopt;
}

Font::Font(QString path)
    : m_path(std::move(path))
{ }

QString Font::family()
{
    if (!m_family) {
        const int id = QFontDatabase::addApplicationFont(m_path);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        // An empty list yields an empty string, which still fills the optional. A failed load is
        // therefore remembered, not retried or logged again.
        m_family = families.value(0);
        if (m_family->isEmpty())
            qWarning("icon font %s could not be loaded; symbols use the fallback font", qPrintable(m_path));
    }
    return *m_family;
}

Font &Font::shared()
{
    static Font font { QString::fromLatin1(kFontPath) };
    return font;
}

QFont font(qreal pixels)
{
    QFont made = Theme::font(pixels);
    const QString family = Font::shared().family();
    if (!family.isEmpty())
        made.setFamilies({ family });
    return made;
}

} // namespace vantle::Glyphs
