#include "views/FlagGlyphs.h"

#include <QGlyphRun>
#include <QTextLayout>

namespace vantle {

bool fontsDrawFlag(const QString &flag, const QFont &font)
{
    if (flag.isEmpty())
        return false;
    // The same shaping and font fallback that a Text item uses.
    QTextLayout layout(flag, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        for (quint32 index : run.glyphIndexes()) {
            if (index == 0) // the font's missing-glyph box
                return false;
            ++glyphs;
        }
    }
    // An emoji font joins the pair into one flag.
    return glyphs == 1;
}

} // namespace vantle
