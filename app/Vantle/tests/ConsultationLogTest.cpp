/*
 * Pins the exact text that Log::line writes for a turn and its facts, and the quoting that
 * Log::list gives the items in its brackets. Two small helpers build the turns, so each test
 * spells out only the actions, the number of annotations and the notes. The expected strings fix
 * the order of the keys, with the notes last because they are written raw.
 */
#include "state/ConsultationLog.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using nubo::wire::EditorAction;
using nubo::wire::ScreenAnnotation;
using nubo::wire::Turn;
namespace Log = vantle::ConsultationLog;

namespace {

EditorAction action(std::string kind, std::string path)
{
    return { std::move(kind), std::move(path), { 1, 2 }, "m", std::nullopt, std::nullopt };
}

// The same box is repeated `annotations` times, since the line reports only how many there are: 3
// gives drawings=3.
Turn turn(std::vector<EditorAction> actions, std::size_t annotations, std::string notes)
{
    Turn t;
    t.id = "t";
    t.status = "completed";
    t.actions = std::move(actions);
    t.annotations.assign(annotations, ScreenAnnotation { "box", 1, 2, 3, 4, "x" });
    t.notes = std::move(notes);
    return t;
}

TEST(ConsultationLog, EmptyTurnWritesBareBrackets)
{
    EXPECT_EQ(Log::line(turn({}, 0, ""), {}),
        u"editor=false project=false screen=false actions=[] drawings=0 opened=[] not_found=[] notes="_s);
}

TEST(ConsultationLog, EveryPartInOrder)
{
    // "open_file" comes twice and must be listed twice, in the turn's own order: kinds are neither
    // merged nor sorted.
    const Turn t = turn({ action("highlight_lines", "a.py"), action("open_file", "b.py"),
                            action("propose_edit", "a.py"), action("open_file", "c.py") },
        3, "asked about loops\nnext: ranges");
    const Log::Facts facts { true, true, true, { "src/b.py" }, { "c.py" } };
    EXPECT_EQ(Log::line(t, facts),
        u"editor=true project=true screen=true "
        u"actions=[\"highlight_lines\", \"open_file\", \"propose_edit\", \"open_file\"] drawings=3 "
        u"opened=[\"src/b.py\"] not_found=[\"c.py\"] notes=asked about loops\nnext: ranges"_s);
    // Each flag is its own.
    EXPECT_TRUE(Log::line(t,
        { false, true, false, {},
            {} }).startsWith(u"editor=false project=true screen=false "_s));
}

TEST(ConsultationLog, ItemsAreEscapedSoTheyCannotForgeTheLine)
{
    const std::vector<std::string> opened { "we\"ird\".py", "two\nlines.py", "back\\slash", "ñ/✓.py",
        "\x01" };
    const std::string written = Log::list(opened);
    EXPECT_EQ(written, R"(["we\"ird\".py", "two\nlines.py", "back\\slash", "ñ/✓.py", "\u0001"])");
    EXPECT_EQ(written.find('\n'), std::string::npos);

    // A path made to look like the end of the list and a new key stays one item.
    const Log::Facts facts { false, false, false, { R"(a.py"] not_found=["x)" }, {} };
    // The quote inside the path comes out as \", so the bracket after it is still inside the
    // string and the real not_found stays empty.
    EXPECT_EQ(Log::line(turn({}, 0, ""), facts),
        uR"(editor=false project=false screen=false actions=[] drawings=0 opened=["a.py\"] not_found=[\"x"] not_found=[] notes=)"_s);
    // Bytes that are not UTF-8 do not break the line.
    EXPECT_EQ(Log::list({ "bad\xFFname" }), "[\"bad\xEF\xBF\xBDname\"]");
}

TEST(ConsultationLog, NotesAreWrittenAsTheyCame)
{
    const std::string notes = "\"quoted\" \\ [x]\n\n**You** (later): not an entry";
    EXPECT_EQ(Log::line(turn({}, 1, notes), {}).toStdString(),
        "editor=false project=false screen=false actions=[] drawings=1 opened=[] not_found=[] notes="
            + notes);
}

} // namespace
