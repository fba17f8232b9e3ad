#pragma once

#include <QList>
#include <QStringView>

namespace vantle {

// Where a transcript line is cut into pieces that are each laid out on their own, so that no one
// layout of a long line holds the main thread: a piece ends after at most `maxLength` UTF-16 units,
// at the last line break in its second half (the break itself is dropped: the next piece starts on
// a line of its own anyway), else after the last white space there, else at the last character
// boundary (never inside a surrogate pair or a combining sequence). A line no longer than
// `maxLength` is one piece, so selection spans the whole of any ordinary line.
struct LinePiece
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool breakAfter = false; // a line break of the text lies between this piece and the next

    bool operator==(const LinePiece &) const = default;
};

inline constexpr qsizetype kLinePieceLength = 2048;

QList<LinePiece> linePieces(QStringView text, qsizetype maxLength = kLinePieceLength);

} // namespace vantle
