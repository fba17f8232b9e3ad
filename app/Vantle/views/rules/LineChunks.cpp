#include "views/rules/LineChunks.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace vantle {
namespace {

constexpr qsizetype kLookAhead = 64;

// The end of the chunk that starts at `start`, before its break when `breakAfter`.
qsizetype chunkEnd(QStringView text, qsizetype start, qsizetype maxLength, bool &breakAfter)
{
    breakAfter = false;
    const qsizetype limit = start + maxLength;
    // A break that would leave a short chunk is not worth the ragged edge it makes.
    const qsizetype earliest = start + std::max<qsizetype>(1, maxLength / 2);
    for (qsizetype at = limit; at >= earliest; --at) {
        if (at < text.size() && text[at] == u'\n') {
            breakAfter = true;
            return at;
        }
    }
    // A mark after the space belongs to it: the cut goes elsewhere.
    for (qsizetype at = limit; at > earliest; --at) {
        if (text[at - 1].isSpace() && !text[at].isMark())
            return at;
    }
    // Boundaries depend on the characters near them only; the finder reads a window, not the rest
    // of a long text, at each chunk.
    const QStringView window = text.mid(start, std::min(text.size() - start, maxLength + kLookAhead));
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, window.data(), int(window.size()));
    graphemes.setPosition(int(maxLength));
    if (graphemes.isAtBoundary())
        return limit;
    const qsizetype previous = graphemes.toPreviousBoundary();
    // A single cluster longer than a chunk (endless combining marks) is cut where the chunk ends.
    return previous > 0 ? start + previous : limit;
}

} // namespace

QList<LineChunk> lineChunks(QStringView text, qsizetype maxLength)
{
    maxLength = std::max<qsizetype>(maxLength, 2);
    QList<LineChunk> chunks;
    qsizetype start = 0;
    while (text.size() - start > maxLength) {
        bool breakAfter = false;
        const qsizetype end = chunkEnd(text, start, maxLength, breakAfter);
        chunks.append({ start, end - start, breakAfter });
        start = breakAfter ? end + 1 : end;
    }
    chunks.append({ start, text.size() - start, false });
    return chunks;
}

} // namespace vantle
