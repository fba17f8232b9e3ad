#pragma once

#include <QList>
#include <QStringView>

namespace vantle {

// Where a transcript line is cut into chunks that are each laid out on their own, so that no one
// layout of a long line holds the main thread: a chunk ends after at most `maxLength` UTF-16 units,
// at the last line break in its second half (the break itself is dropped: the next chunk starts on
// a line of its own anyway), else after the last white space there, else at the last character
// boundary (never inside a surrogate pair or a combining sequence). A line no longer than
// `maxLength` is one chunk, so selection spans the whole of any ordinary line.
struct LineChunk
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool breakAfter = false; // a line break of the text lies between this chunk and the next

    bool operator==(const LineChunk &) const = default;
};

inline constexpr qsizetype kLineChunkLength = 2048;

QList<LineChunk> lineChunks(QStringView text, qsizetype maxLength = kLineChunkLength);

} // namespace vantle
