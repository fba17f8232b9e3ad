/*
 * Checks how request parts are brought within the size limits before they are sent. Each test
 * builds a value exactly at a limit, which must come back unchanged, and then one just over it.
 * What happens over the limit differs: editor content, diagnostics and utterances are shortened,
 * while an oversized tool result is replaced by an error. Sizes are derived from the constants in
 * RequestBounds, so the tests follow a changed limit.
 */
#include <NuboCore/RequestBounds.h>

#include <nubo/wire/Utf8.h>

#include <gtest/gtest.h>

#include <string>

namespace {

namespace Bounds = nubo::RequestBounds;
using nubo::wire::countScalars;

// Repeats whole pieces, so a character of several bytes is not split and the number of scalars is
// times multiplied by those in the piece.
std::string repeat(const std::string &piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

nubo::wire::EditorContext context(std::string content)
{
    // Everything but the content is small and fixed, so a difference after bounding comes from the
    // content alone.
    return { "src/big.txt", "plaintext", std::move(content), nubo::wire::LineRange { 1, 2 }, std::nullopt };
}

TEST(RequestBounds, ContextContentIsCutAtACharacterBoundary)
{
    const std::string atLimit(Bounds::kMaxContentBytes, 'a');
    EXPECT_EQ(Bounds::boundContext(context(atLimit)), context(atLimit));

    EXPECT_EQ(Bounds::boundContext(context(atLimit + "b")), context(atLimit));
    // "é" is two bytes: one over the limit would split it, so it goes whole.
    const std::string straddling = std::string(Bounds::kMaxContentBytes - 1, 'a') + "\xC3\xA9";
    // The input is kMaxContentBytes + 1 bytes long. Cutting at the limit would keep the first byte
    // of the pair and leave invalid UTF-8, so the result ends one byte below the limit.
    const auto cut = Bounds::boundContext(context(straddling));
    EXPECT_EQ(cut.content, std::string(Bounds::kMaxContentBytes - 1, 'a'));
    EXPECT_EQ(cut.filePath, "src/big.txt");
    EXPECT_EQ(cut.selection, (nubo::wire::LineRange { 1, 2 }));
}

TEST(RequestBounds, DiagnosticsAreKeptWithinWhatTheBackendTakes)
{
    auto ctx = context("x");
    const nubo::wire::Diagnostic diagnostic { { 1, 1 }, "error",
        std::string(Bounds::kMaxDiagnosticMessageBytes, 'm'),
        std::string(Bounds::kMaxDiagnosticSourceBytes, 's') };
    ctx.diagnostics = std::vector(Bounds::kMaxDiagnostics, diagnostic);
    EXPECT_EQ(Bounds::boundContext(ctx), ctx);

    // Goes over three limits at once: message and source are one byte too long and the list has
    // one entry too many. The result must equal the full list of at-limit diagnostics, so every
    // kept entry is shortened and the extra one dropped.
    auto over = diagnostic;
    over.message += "!";
    *over.source += "!";
    ctx.diagnostics = std::vector(Bounds::kMaxDiagnostics + 1, over);
    const auto cut = Bounds::boundContext(ctx);
    EXPECT_EQ(*cut.diagnostics, std::vector(Bounds::kMaxDiagnostics, diagnostic));

    // An empty list stays an empty list and does not turn into an absent one.
    ctx.diagnostics = std::vector<nubo::wire::Diagnostic> {};
    EXPECT_EQ(Bounds::boundContext(ctx).diagnostics, std::vector<nubo::wire::Diagnostic> {});
}

TEST(RequestBounds, OversizedLookupResultBecomesTheTooLargeError)
{
    const nubo::wire::ToolResult atLimit { "call_1", std::string(Bounds::kMaxResultBytes, 'r'), false };
    EXPECT_EQ(Bounds::boundResult(atLimit), atLimit);
    auto over = atLimit;
    // One extra byte replaces the whole content, since a partial result could pass for a complete
    // one. The call id is kept so the error still answers the same call.
    over.content += "r";
    EXPECT_EQ(Bounds::boundResult(over),
        (nubo::wire::ToolResult { "call_1", "The result was too large to return.", true }));
    over.isError = true;
    EXPECT_EQ(Bounds::boundResult(over).content, "The result was too large to return.");
}

TEST(RequestBounds, UtteranceIsCutAtAGraphemeWithinTheScalarLimit)
{
    const std::size_t limit = Bounds::kMaxUtteranceScalars;
    const std::string family
        = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // 5 scalars
    const std::string eAcute = "e\xCC\x81"; // e + combining acute: 2 scalars, one grapheme
    // Sizes are worked out from the limit. With limit - 1 letters, the two-scalar accent would
    // reach limit + 1, so the whole grapheme goes and limit - 1 remain. The joined family adds
    // five scalars to limit - 3, reaching limit + 2, and is dropped whole. A mark-only tail has no
    // earlier grapheme boundary, so "a" plus limit - 1 marks is kept.
    const struct
    {
        const char *name;
        std::string utterance;
        std::string expected;
    } rows[] = {
        { "at the limit, two bytes each", repeat("\xC3\xB1", limit), repeat("\xC3\xB1", limit) },
        { "one over", std::string(limit + 1, 'q'), std::string(limit, 'q') },
        { "accent would be cut off", std::string(limit - 1, 'q') + eAcute, std::string(limit - 1, 'q') },
        { "accent fits exactly", std::string(limit - 2, 'q') + eAcute + "z",
            std::string(limit - 2, 'q') + eAcute },
        { "joined emoji across the limit", std::string(limit - 3, 'q') + family,
            std::string(limit - 3, 'q') },
        { "surrogate pairs count once", repeat("\xF0\x9F\x98\x80", limit + 1),
            repeat("\xF0\x9F\x98\x80", limit) },
        // One grapheme longer than the whole limit: cut between scalars rather than sent empty.
        { "endless combining marks", "a" + repeat("\xCC\x81", limit + 5),
            "a" + repeat("\xCC\x81", limit - 1) },
        { "not UTF-8", std::string(limit, 'q') + "\xFF\xFE", std::string(limit, 'q') },
    };
    for (const auto &row : rows) {
        const std::string cut = Bounds::boundUtterance(row.utterance);
        EXPECT_EQ(cut, row.expected) << row.name;
        // Counts scalars, not bytes: a row of four-byte emoji may be four times the limit in bytes
        // and still fit.
        EXPECT_LE(countScalars(cut), limit) << row.name;
    }
}

} // namespace
