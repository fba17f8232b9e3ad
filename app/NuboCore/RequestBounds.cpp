/*
 * Shrinks editor context, lookup results and questions to fixed limits before they are sent. Each
 * function takes its argument by value and returns the bounded copy. Limits are counted in bytes,
 * except for the question, which is counted in Unicode scalars and cut between graphemes.
 */
#include "RequestBounds.h"

#include <nubo/wire/Utf8.h>

#include <QString>
#include <QTextBoundaryFinder>

namespace nubo::RequestBounds {

namespace {

void cutBytes(std::string &text, std::size_t maxBytes)
{
    // Only the length of the returned view is used, which relies on the cut being a prefix of
    // `text`.
    text.resize(wire::cutToBytes(text, maxBytes).size());
}

// Scalars in the UTF-16 code units [from, to): every unit but a trailing surrogate starts one.
std::size_t scalarsIn(const QString &text, qsizetype from, qsizetype to)
{
    std::size_t count = 0;
    for (qsizetype i = from; i < to; ++i)
        count += !text.at(i).isLowSurrogate();
    return count;
}

} // namespace

wire::EditorContext boundContext(wire::EditorContext context)
{
    cutBytes(context.content, kMaxContentBytes);
    if (context.diagnostics) {
        auto &diagnostics = *context.diagnostics;
        if (diagnostics.size() > kMaxDiagnostics)
            diagnostics.resize(kMaxDiagnostics);
        for (auto &diagnostic : diagnostics) {
            cutBytes(diagnostic.message, kMaxDiagnosticMessageBytes);
            if (diagnostic.source)
                cutBytes(*diagnostic.source, kMaxDiagnosticSourceBytes);
        }
    }
    return context;
}

wire::ToolResult boundResult(wire::ToolResult result)
{
    if (result.content.size() <= kMaxResultBytes)
        return result;
    return { std::move(result.id), std::string(kResultTooLarge), true };
}

std::string boundUtterance(std::string utterance)
{
    if (wire::countScalars(utterance) <= kMaxUtteranceScalars)
        return utterance;
    const auto byScalars = [&] { return std::string(wire::cutToScalars(utterance, kMaxUtteranceScalars)); };
    // Text that is not UTF-8 would not come back byte for byte through QString.
    if (!wire::isValidUtf8(utterance))
        return byScalars();

    const QString text = QString::fromUtf8(utterance.data(), static_cast<qsizetype>(utterance.size()));
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    std::size_t scalars = 0;
    // Each pass adds one whole grapheme, and the finder returns -1 after the last. With 3,999
    // scalars kept, an "e" plus a combining accent would make 4,001, so the cut falls before the
    // "e".
    for (qsizetype next = graphemes.toNextBoundary(); next > 0; next = graphemes.toNextBoundary()) {
        scalars += scalarsIn(text, kept, next);
        if (scalars > kMaxUtteranceScalars)
            break;
        kept = next;
    }
    // Nothing was kept, so the first grapheme alone exceeds the limit.
    if (kept == 0)
        return byScalars();
    return text.left(kept).toStdString();
}

} // namespace nubo::RequestBounds
