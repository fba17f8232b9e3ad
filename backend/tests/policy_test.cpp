/*
 * Checks, by tables of proposed and expected values, how the tutoring policy filters what a model
 * proposes. One parameterised suite feeds editor actions to sanitizeActions together with a level,
 * the seen files and the active path; a second feeds drawn shapes to sanitizeAnnotations with a
 * flag for a screenshot. Small builders make the values on both sides of a row, and the row's name
 * becomes the test's name. Plain loops over rows cover the two text helpers, safeRelativePath and
 * trimSpace, which need no fixture.
 */
#include "tutoring/policy.h"
#include "tutoring/text.h"

#include <gtest/gtest.h>

using nubo::session::EditorAction;
using nubo::session::ScreenAnnotation;
using namespace nubo::tutoring;

namespace nubo::session {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// the type it prints. Without it a failed vector comparison shows raw bytes instead of the fields
// that differ.
void PrintTo(const EditorAction &a, std::ostream *os)
{
    *os << "{" << a.kind << " '" << a.filePath << "' " << a.range.startLine << "-" << a.range.endLine
        << " msg='" << a.message << "' new='" << a.newText << "' orig='" << a.originalText << "'}";
}
// Same lookup rule as for the action printer. Position comes before size, so a box reads as "box
// 900,10 100x50 't'".
void PrintTo(const ScreenAnnotation &a, std::ostream *os)
{
    *os << "{" << a.shape << " " << a.x << "," << a.y << " " << a.width << "x" << a.height << " '" << a.text
        << "'}";
}
} // namespace nubo::session

namespace {

// "src/a.py" splits into 10 lines; "end.txt" ends with LF, so its third line is empty.
const SeenFiles kSeen = {
    { "src/a.py", "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10" },
    { "end.txt", "x\ny\n" },
    { "empty.txt", "" },
};

// Builds an action as a model would propose it. The original text stays empty here because
// sanitizeActions fills it in from the seen file when it keeps an edit.
EditorAction act(std::string kind, std::string path, std::int64_t start, std::int64_t end,
    std::string message = "m", std::string newText = {})
{
    return EditorAction { std::move(kind), std::move(path), { start, end }, std::move(message),
        std::move(newText), {} };
}

EditorAction kept(std::string kind, std::string path, std::int64_t start, std::int64_t end,
    std::string message = "m", std::string newText = {}, std::string original = {})
{
    return EditorAction { std::move(kind), std::move(path), { start, end }, std::move(message),
        std::move(newText), std::move(original) };
}

// One row of the action table. The order of the fields matters, since the rows are filled by
// position.
struct ActionCase
{
    // Used as the suffix of the test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    std::string level;
    // Stands in for an empty path in a proposed action. When it is empty too, the action has no
    // file and is dropped.
    std::string activePath;
    std::vector<EditorAction> proposed;
    // Compared as a whole vector, so the order and the number of kept actions count as well as
    // their content.
    std::vector<EditorAction> expected;
};

class SanitizeActionsTest : public ::testing::TestWithParam<ActionCase>
{
};

TEST_P(SanitizeActionsTest, KeepsWhatThePolicyAllows)
{
    const auto &c = GetParam();
    EXPECT_EQ(sanitizeActions(c.level, kSeen, c.activePath, c.proposed), c.expected);
}

// Longer than the 500 characters a message may keep. The row that uses it adds blanks at both
// ends, and the result is exactly 500 x, so the blanks do not use up any of the limit.
const std::string k600(600, 'x');
// One code point over the limit of 500. At four bytes each this is 2004 bytes, and the expected
// cut is 2000 bytes: the limit counts code points and does not split one.
const std::string kEmoji501 = [] {
    std::string s;
    for (int i = 0; i < 501; ++i)
        s += "\xF0\x9F\x98\x80"; // U+1F600
    return s;
}();

INSTANTIATE_TEST_SUITE_P(Table, SanitizeActionsTest,
    ::testing::Values(
        ActionCase { "FiveOfSixOnActiveFile", "advanced", "src/a.py",
            { act("highlight_lines", "", 1, 1), act("highlight_lines", "", 2, 2),
                act("highlight_lines", "", 3, 3), act("highlight_lines", "", 4, 4),
                act("highlight_lines", "", 5, 5), act("highlight_lines", "", 6, 6) },
            { kept("highlight_lines", "src/a.py", 1, 1), kept("highlight_lines", "src/a.py", 2, 2),
                kept("highlight_lines", "src/a.py", 3, 3), kept("highlight_lines", "src/a.py", 4, 4),
                kept("highlight_lines", "src/a.py", 5, 5) } },
        ActionCase { "DroppedDoesNotCountTowardsFive", "beginner", "src/a.py",
            { act("add_comment", "", 1, 1), act("highlight_lines", "", 1, 1),
                act("highlight_lines", "", 2, 2), act("highlight_lines", "", 3, 3),
                act("highlight_lines", "", 4, 4), act("highlight_lines", "", 5, 5) },
            { kept("highlight_lines", "src/a.py", 1, 1), kept("highlight_lines", "src/a.py", 2, 2),
                kept("highlight_lines", "src/a.py", 3, 3), kept("highlight_lines", "src/a.py", 4, 4),
                kept("highlight_lines", "src/a.py", 5, 5) } },
        ActionCase { "IntermediateCommentIsOneLine", "intermediate", "src/a.py",
            { act("add_comment", "", 4, 7) }, { kept("add_comment", "src/a.py", 4, 4) } },
        ActionCase {
            "UnknownLevelAllowsNothing", "expert", "src/a.py", { act("highlight_lines", "", 1, 1) }, {} },
        ActionCase { "UnknownKindDropped", "advanced", "src/a.py", { act("delete_file", "", 1, 1) }, {} },
        ActionCase { "SecondEditDroppedLaterHighlightKept", "advanced", "src/a.py",
            { act("propose_edit", "", 2, 3, "fix", "N"), act("propose_edit", "", 5, 5, "again", "M"),
                act("highlight_lines", "", 9, 9) },
            { kept("propose_edit", "src/a.py", 2, 3, "fix", "N", "l2\nl3"),
                kept("highlight_lines", "src/a.py", 9, 9) } },
        ActionCase { "EditWithEmptyMessageDoesNotUseUpTheEdit", "advanced", "src/a.py",
            { act("propose_edit", "", 2, 2, "  ", "N"), act("propose_edit", "", 5, 5, "ok", "M") },
            { kept("propose_edit", "src/a.py", 5, 5, "ok", "M", "l5") } },
        ActionCase { "ReversedRangeClampedToEnd", "advanced", "src/a.py",
            { act("highlight_lines", "", 12, 8) }, { kept("highlight_lines", "src/a.py", 8, 10) } },
        ActionCase {
            "RangeBeyondEndDropped", "advanced", "src/a.py", { act("highlight_lines", "", 11, 14) }, {} },
        ActionCase { "OpenFileBeyondEndGoesToLastLine", "advanced", "src/a.py",
            { act("open_file", "", 40, 40, "") }, { kept("open_file", "src/a.py", 10, 10, "") } },
        ActionCase { "NonPositiveLinesBecomeLineOne", "advanced", "src/a.py",
            { act("propose_edit", "", 0, -3, "x", "new") },
            { kept("propose_edit", "src/a.py", 1, 1, "x", "new", "l1") } },
        ActionCase { "EditCoveringEmptyLastLineEndsWithLF", "advanced", "",
            { act("propose_edit", "end.txt", 2, 3, "x", "") },
            { kept("propose_edit", "end.txt", 2, 3, "x", "", "y\n") } },
        ActionCase { "EmptyFileHasOneLine", "advanced", "",
            { act("propose_edit", "empty.txt", 1, 5, "x", "new") },
            { kept("propose_edit", "empty.txt", 1, 1, "x", "new", "") } },
        ActionCase { "BlankMessageDropsAllButOpenFile", "advanced", "src/a.py",
            { act("highlight_lines", "", 1, 1, " \t\n"), act("add_comment", "", 1, 1, "\xC2\xA0"),
                act("open_file", "", 3, 5, " ") },
            { kept("open_file", "src/a.py", 3, 3, "") } },
        ActionCase { "MessageTrimmedAndCut", "advanced", "src/a.py",
            { act("highlight_lines", "", 1, 1, "  " + k600 + "  "),
                act("highlight_lines", "", 2, 2, kEmoji501) },
            { kept("highlight_lines", "src/a.py", 1, 1, std::string(500, 'x')),
                kept("highlight_lines", "src/a.py", 2, 2, kEmoji501.substr(0, 2000)) } },
        ActionCase { "UnsafeUnknownPathsDropped", "advanced", "src/a.py",
            { act("open_file", "../notes.txt", 1, 1), act("open_file", "/usr/x.py", 1, 1),
                act("open_file", "C:\\x.py", 1, 1) },
            {} },
        ActionCase { "UnknownPathOpenFileKeptAtGivenLine", "advanced", "src/a.py",
            { act("open_file", "docs/readme.md", 7, 2, " see "),
                act("open_file", "docs/readme.md", -4, 9, "") },
            { kept("open_file", "docs/readme.md", 7, 7, "see"),
                kept("open_file", "docs/readme.md", 1, 1, "") } },
        ActionCase { "UnknownPathOtherKindsDropped", "advanced", "src/a.py",
            { act("highlight_lines", "docs/readme.md", 1, 1),
                act("propose_edit", "docs/readme.md", 1, 1, "m", "n") },
            {} },
        ActionCase { "OtherSpellingIsUnknownPath", "advanced", "",
            { act("highlight_lines", "./src/a.py", 1, 1), act("open_file", "./src/a.py", 3, 3) },
            { kept("open_file", "./src/a.py", 3, 3) } },
        ActionCase { "NoEditorContextEmptyPathDropped", "advanced", "", { act("open_file", "", 1, 1) }, {} }),
    [](const auto &info) { return std::string(info.param.name); });

// Builds a shape for either side of a row. The default text is not blank, so a row about geometry
// is not affected by the rule that drops blank labels.
ScreenAnnotation ann(
    std::string shape, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h, std::string text = "t")
{
    return ScreenAnnotation { std::move(shape), x, y, w, h, std::move(text) };
}

// One row of the annotation table, filled by position like an action row.
struct AnnotationCase
{
    const char *name;
    // With false the expected result is empty even for a valid box, since there is no picture to
    // draw on.
    bool screenshot;
    std::vector<ScreenAnnotation> proposed;
    std::vector<ScreenAnnotation> expected;
};

class SanitizeAnnotationsTest : public ::testing::TestWithParam<AnnotationCase>
{
};

// The grid runs from 0 to 1000 in both directions, and the expected values are the shapes after
// clamping, not just those that were fine as proposed.
TEST_P(SanitizeAnnotationsTest, KeepsWhatFitsTheGrid)
{
    const auto &c = GetParam();
    EXPECT_EQ(sanitizeAnnotations(c.screenshot, c.proposed), c.expected);
}

// One code point over the label limit of 80. The string has 324 bytes and the expected cut has
// 320, which again shows that code points are counted rather than bytes.
const std::string kEmoji81 = [] {
    std::string s;
    for (int i = 0; i < 81; ++i)
        s += "\xF0\x9F\x91\x8D"; // U+1F44D
    return s;
}();

// A box at x 900 with width 300 would end at 1200, so its width becomes 100. A circle at x 1200
// moves to 1000, has no width left and is dropped. Labels and arrows lose their size; a blank
// label is dropped, but an arrow may have no text. In the last row eight are proposed: "Box" fails
// on its capital without counting, six pass and the seventh valid one is cut.
INSTANTIATE_TEST_SUITE_P(Table, SanitizeAnnotationsTest,
    ::testing::Values(AnnotationCase { "NoScreenshotNoAnnotations", false, { ann("box", 1, 1, 10, 10) }, {} },
        AnnotationCase { "CapitalisedShapeDropped", true, { ann("Box", 1, 1, 10, 10) }, {} },
        AnnotationCase { "BoxWidthLoweredToEdge", true, { ann("box", 900, 10, 300, 50) },
            { ann("box", 900, 10, 100, 50) } },
        AnnotationCase { "CircleClampedThenZeroWidth", true, { ann("circle", 1200, 10, 50, 50) }, {} },
        AnnotationCase { "NegativeClampedToZero", true, { ann("box", -5, -5, -1, 20) }, {} },
        AnnotationCase { "HugeSizesClamped", true, { ann("circle", -5, 400, 5000, 5000) },
            { ann("circle", 0, 400, 1000, 600) } },
        AnnotationCase { "LabelCutTo80", true, { ann("label", 5, 5, 9, 9, std::string(100, 'a')) },
            { ann("label", 5, 5, 0, 0, std::string(80, 'a')) } },
        AnnotationCase { "LabelEmojiCutTo80CodePoints", true, { ann("label", 5, 5, 0, 0, kEmoji81) },
            { ann("label", 5, 5, 0, 0, kEmoji81.substr(0, 320)) } },
        AnnotationCase { "BlankLabelDropped", true, { ann("label", 5, 5, 0, 0, "    ") }, {} },
        AnnotationCase { "ArrowHasNoSize", true, { ann("arrow", 2000, 3, 50, 50, " here ") },
            { ann("arrow", 1000, 3, 0, 0, "here") } },
        AnnotationCase { "ArrowWithoutTextKept", true, { ann("arrow", 3, 3, 0, 0, "") },
            { ann("arrow", 3, 3, 0, 0, "") } },
        AnnotationCase { "SixKept", true,
            { ann("box", 1, 1, 1, 1), ann("Box", 1, 1, 1, 1), ann("box", 2, 1, 1, 1), ann("box", 3, 1, 1, 1),
                ann("box", 4, 1, 1, 1), ann("box", 5, 1, 1, 1), ann("box", 6, 1, 1, 1),
                ann("box", 7, 1, 1, 1) },
            { ann("box", 1, 1, 1, 1), ann("box", 2, 1, 1, 1), ann("box", 3, 1, 1, 1), ann("box", 4, 1, 1, 1),
                ann("box", 5, 1, 1, 1), ann("box", 6, 1, 1, 1) } }),
    [](const auto &info) { return std::string(info.param.name); });

// Only a whole ".." segment is refused, so "..a/b.." passes. Both slash directions separate
// segments, which is why "a\\..\\b" fails, and a drive prefix fails even without a slash, as in
// "c:x". The length limit includes 1024.
TEST(SafeRelativePath, Table)
{
    // The explicit length keeps the zero byte inside the string. Built from the literal alone, it
    // would end at that byte and hold just "a".
    const std::string nul("a\0b", 3);
    const struct
    {
        std::string path;
        bool safe;
    } rows[] = {
        { "src/a.py", true },
        { "src//a.py", true },
        { "./a.py", true },
        { "a/./b", true },
        { "..a/b..", true },
        { "docs/readme.md", true },
        { "", false },
        { std::string(1024, 'a'), true },
        { std::string(1025, 'a'), false },
        { nul, false },
        { "/usr/x.py", false },
        { "\\server\\x", false },
        { "C:\\x.py", false },
        { "c:x", false },
        { "../notes.txt", false },
        { "a/../b", false },
        { "a\\..\\b", false },
        { "a/..", false },
        { "..", false },
    };
    // The path is printed on failure because all rows share one line in the source.
    for (const auto &row : rows)
        EXPECT_EQ(safeRelativePath(row.path), row.safe) << row.path;
}

// Works on UTF-8 bytes, so the rows mix full sequences with broken ones. Blanks inside the text
// stay; an incomplete or stray byte counts as text and also stops the trimming.
TEST(TrimSpace, UsesUnicodeWhiteSpace)
{
    const struct
    {
        std::string in;
        std::string out;
    } rows[] = {
        { " \t\r\n\v\fa b\n", "a b" },
        { "\xC2\xA0x\xE3\x80\x80", "x" }, // NO-BREAK SPACE, IDEOGRAPHIC SPACE
        { "\xE2\x80\xA8x\xE2\x80\x8A", "x" }, // LINE SEPARATOR, HAIR SPACE
        { "\xC2\x85x\xE1\x9A\x80", "x" }, // NEXT LINE, OGHAM SPACE MARK
        { "\xE2\x80\x8Bx", "\xE2\x80\x8Bx" }, // ZERO WIDTH SPACE is not White_Space
        { "\xA0x\xA0", "\xA0x\xA0" }, // a lone continuation byte is not a space
        { "\xC2", "\xC2" },
        { "x \xE2\x80", "x \xE2\x80" }, // a cut sequence at the end stays
        { "   ", "" },
        { "", "" },
    };
    for (const auto &row : rows)
        EXPECT_EQ(trimSpace(row.in), row.out) << row.in;
}

} // namespace
