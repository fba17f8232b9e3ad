// test-label: qt
#include "FakeAppState.h"
#include "ProposedEdit.h"
#include "theme/Theme.h"
#include "views/conversation/ComposerVM.h"
#include "views/conversation/PendingEditVM.h"
#include "views/conversation/TranscriptChunks.h"
#include "views/conversation/TranscriptScroller.h"
#include "views/conversation/TranscriptVM.h"
#include "views/rules/EndKeeper.h"
#include "views/rules/LineChunks.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QStandardItemModel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using namespace vantle;
using namespace Qt::Literals::StringLiterals;

namespace {

using Calls = QList<FakeAppState::Call>;

// Delivers what is queued on the event loop. The models put some of their work off to the next
// pass, so a test sets values, calls this, and only then looks at the outcome.
void turn()
{
    QCoreApplication::processEvents();
}


} // namespace

TEST(TranscriptScroller, ScrollsOnceToTheLastRowWhenTheCountChanges)
{
    struct Case
    {
        const char *name;
        int initial;
        // An inner list with several counts means they are all set before the loop runs again, so
        // at most one scroll may follow from it.
        std::vector<std::vector<int>> turns; // the counts set in each event-loop turn
        std::vector<int> scrolls;
    };
    // The expected value is the row index of the last line, one less than the count: from 5 to 8
    // gives a single scroll to row 7. A count that ends a turn where it began, or at zero, gives
    // none.
    const Case cases[] = {
        { "the first value", 5, {}, {} },
        { "one more line", 5, { { 6 } }, { 5 } },
        { "three lines at once", 5, { { 8 } }, { 7 } },
        { "three lines one by one in a turn", 5, { { 6, 7, 8 } }, { 7 } },
        { "a replacement of the same length", 5, { { 5 } }, {} },
        { "a fall to two", 5, { { 2 } }, { 1 } },
        { "a fall to zero", 5, { { 0 } }, {} },
        { "gone and back within a turn", 5, { { 0, 5 } }, {} },
        { "the first line of an empty list", 0, { { 1 } }, { 0 } },
        { "two turns", 5, { { 6 }, { 7 } }, { 5, 6 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptScroller scroller;
        QSignalSpy spy(&scroller, &TranscriptScroller::scrollToEnd);
        // The spy is already listening while the first count is set, so a scroll caused by the
        // initial value would show up in every case as an extra row.
        scroller.setCount(c.initial);
        turn();
        for (const auto &counts : c.turns) {
            for (int count : counts)
                scroller.setCount(count);
            turn();
        }
        std::vector<int> rows;
        for (const QList<QVariant> &signal : spy)
            rows.push_back(signal.at(0).toInt());
        EXPECT_EQ(rows, c.scrolls);
    }
}

TEST(TranscriptScroller, GoneWithAScrollPendingIsQuiet)
{
    auto scroller = std::make_unique<TranscriptScroller>();
    // The first count only sets the starting point; it is the second that calls for a scroll, and
    // no event has run when the object goes.
    scroller->setCount(1);
    scroller->setCount(2);
    scroller.reset();
    turn(); // the queued settle goes with the object
}

TEST(EndKeeper, AListThatShowedItsEndKeepsItAcrossAnyChangeOfItsShape)
{
    // 1,000 px of rows between margins of 12; the list's top is at -12.
    const auto at = [](qreal contentY, qreal height, qreal contentHeight = 1000) {
        return ListViewport { contentY, 0, contentHeight, 12, 12, height };
    };
    // The gap to the end is kept, not just the fact of being there. Resting at 700 is 12 px short
    // of 712, with the last row's edge on the view's edge; at a height of 240 the end is 772, and
    // the answer is 760. At 690 the last row is cut by 10 px, so the list doesn't count as being
    // at its end and keeps its place.
    const struct
    {
        const char *what;
        ListViewport rested;
        ListViewport changed; // its contentY as the change left it
        qreal contentY;
    } rows[] = {
        { "at the very end, shorter", at(712, 300), at(712, 240), 772 },
        { "at the very end, taller", at(712, 300), at(712, 400), 612 },
        { "the last row at the bottom edge, shorter", at(700, 300), at(700, 240), 760 },
        { "the last row half in view, shorter: not its end", at(690, 300), at(690, 240), 690 },
        { "scrolled up, shorter", at(300, 300), at(300, 240), 300 },
        { "scrolled up, taller", at(300, 300), at(300, 400), 300 },
        { "at the top, shorter", at(-12, 300), at(-12, 240), -12 },
        // Taller than its rows: the end is the top, and stays so.
        { "short list, taller", { -12, 0, 100, 12, 12, 300 }, { -12, 0, 100, 12, 12, 500 }, -12 },
        { "short list that now overflows", { -12, 0, 100, 12, 12, 300 }, { -12, 0, 100, 12, 12, 60 }, 52 },
        { "no rows", { -12, 0, 0, 12, 12, 300 }, { -12, 0, 0, 12, 12, 100 }, -12 },
        // Narrower: the lines wrap onto more lines and the rows grow; wider: they shrink.
        { "at its end, narrower", at(700, 300), at(700, 300, 1600), 1300 },
        { "at its end, wider", at(700, 300), at(700, 300, 700), 400 },
        { "at its end, wider, the list clamped it", at(700, 300), at(400, 300, 700), 400 },
        { "at its end, rows built above move the origin", at(712, 300), { 712, -400, 1400, 12, 12, 300 }, 712 },
        { "scrolled up, narrower", at(300, 300), at(300, 300, 1600), 300 },
        { "scrolled up, wider", at(300, 300), at(300, 300, 700), 300 },
    };
    for (const auto &row : rows) {
        // Each row gets a fresh keeper, because settle() leaves behind the resting place that
        // follow() then works from.
        EndKeeper keeper;
        keeper.settle(row.rested);
        EXPECT_DOUBLE_EQ(keeper.follow(row.changed), row.contentY) << row.what;
    }

    // With no settle() before it, follow() has no resting place to go by and must hand back the
    // contentY it was given, here 0, although the end is far below.
    EndKeeper never;
    EXPECT_DOUBLE_EQ(never.follow(at(0, 200, 1600)), 0) << "a list that never came to rest keeps its place";
}

TEST(EndKeeper, TheWheelMovesWithinTheBounds)
{
    // This view may move between -12 and 0 + 1000 + 12 - 300 = 712. A notch is 120 units of angle
    // and moves 48 px against its sign, so 240 takes 100 to 100 - 96 = 4, while 1200 would reach
    // -380 and is held at -12.
    const ListViewport view { 100, 0, 1000, 12, 12, 300 };
    const struct
    {
        qreal pixelDelta;
        qreal angleDelta;
        qreal contentY;
    } rows[] = {
        { 0, -120, 148 }, // one notch down: 48 px
        { 0, 240, 4 },
        { -30, -120, 130 }, // the pixel delta wins
        { 0, 1200, -12 }, // up to the top, no further
        { 0, -12000, 712 }, // down to the end, no further
    };
    for (const auto &row : rows)
        EXPECT_DOUBLE_EQ(view.clamped(view.contentY + wheelStep(row.pixelDelta, row.angleDelta)), row.contentY)
            << row.pixelDelta << " " << row.angleDelta;
}

TEST(LineChunks, CutsALongLineAtABreakASpaceOrACharacterBoundary)
{
    // Each chunk is its start, its length and whether a line break followed it. The break itself
    // belongs to no chunk, so "abcdef\nghijklmn" gives 0..5 with the flag set and goes on at 7,
    // not 6. With a limit of 8, a break or space in the first half is passed over, as cutting
    // there would leave very short chunks. The emoji fills places 7 and 8, so that cut moves back
    // to 7. Only a cluster longer than the limit is split.
    const struct
    {
        const char *what;
        QString text;
        QList<LineChunk> chunks;
    } rows[] = {
        { "empty", u""_s, { { 0, 0, false } } },
        { "short", u"short"_s, { { 0, 5, false } } },
        { "just the length", u"abcdefgh"_s, { { 0, 8, false } } },
        { "an unbroken run", QString(20, u'x'), { { 0, 8, false }, { 8, 8, false }, { 16, 4, false } } },
        { "a line break in the second half", u"abcdef\nghijklmn"_s, { { 0, 6, true }, { 7, 8, false } } },
        { "a line break just past the length", u"abcdefgh\nij"_s, { { 0, 8, true }, { 9, 2, false } } },
        { "a line break too early", u"ab\ncdefghijkl"_s, { { 0, 8, false }, { 8, 5, false } } },
        { "after a space", u"abcde fghijk"_s, { { 0, 6, false }, { 6, 6, false } } },
        { "a break too early, a space after it", u"abc\ne gh ijk"_s, { { 0, 6, false }, { 6, 6, false } } },
        { "not inside a surrogate pair", u"abcdefg\U0001F600xyz"_s, { { 0, 7, false }, { 7, 5, false } } },
        { "not inside a combining sequence", u"abcdefge\u0301xyz"_s, { { 0, 7, false }, { 7, 5, false } } },
        { "not between a space and its mark", u"abcde \u0301fghij"_s, { { 0, 8, false }, { 8, 4, false } } },
        { "a cluster longer than a chunk", u"a"_s + QString(12, QChar(0x0301)),
            { { 0, 8, false }, { 8, 5, false } } },
    };
    // The limit of 8 is passed in so that the cases can be read by eye; the next test uses the
    // default limit.
    for (const auto &row : rows)
        EXPECT_EQ(lineChunks(row.text, 8), row.chunks) << row.what;
}

TEST(LineChunks, LongTextsComeBackWholeFromTheirChunks)
{
    // Mixes long unbroken runs, blank lines, surrogate pairs and combining marks, so that the cuts
    // fall on many different neighbours.
    QString mixed;
    for (int i = 0; mixed.size() < 300'000; ++i)
        mixed += i % 7 == 0 ? QString(5000, u'q') : i % 3 == 0 ? u"para\n\n"_s : u"words \U0001F600 e\u0301 "_s;
    // A megabyte-sized run with nowhere to break, a long text with spaces but no line breaks, and
    // the mixture.
    const QString texts[] = { QString(1 << 20, u'x'), QString(u"lorem ipsum "_s).repeated(90'000), mixed };
    for (const QString &text : texts) {
        const QList<LineChunk> chunks = lineChunks(text);
        QString joined;
        for (const LineChunk &chunk : chunks) {
            ASSERT_LE(chunk.length, kLineChunkLength);
            // A chunk may start at the very end of the text, as the one for an empty text does, so
            // the index is checked before the character is read. A start on a low surrogate would
            // mean that a pair had been cut in two.
            ASSERT_FALSE(chunk.start < text.size() && text[chunk.start].isLowSurrogate());
            joined += text.mid(chunk.start, chunk.length);
            // Putting back the break that the chunk left out is what makes the joined text equal
            // to the original; without it each flagged cut would lose a character.
            if (chunk.breakAfter)
                joined += u'\n';
        }
        EXPECT_EQ(joined, text);
        EXPECT_GE(chunks.size(), text.size() / kLineChunkLength);
    }
}

namespace {

// What a test compares for one row of the chunk model: the line it belongs to, whether it is that
// line's first chunk, and its text.
struct ChunkRow
{
    QString lineId;
    bool first = false;
    QString text;
    bool operator==(const ChunkRow &) const = default;
};

// Prints the length of the text, not the text, since a failed comparison would otherwise fill the
// output with thousands of characters.
std::ostream &operator<<(std::ostream &out, const ChunkRow &row)
{
    return out << row.lineId.toStdString() << (row.first ? " first " : " ") << row.text.size();
}

// Reads the rows through index() and data(), as a view would, so the roles are tested along with
// the contents.
std::vector<ChunkRow> chunksOf(const TranscriptChunks &chunks)
{
    std::vector<ChunkRow> rows;
    for (int row = 0; row < chunks.rowCount(); ++row) {
        const QModelIndex index = chunks.index(row);
        rows.push_back({ index.data(TranscriptChunks::LineIdRole).toString(),
            index.data(TranscriptChunks::FirstRole).toBool(), index.data(TranscriptChunks::TextRole).toString() });
    }
    return rows;
}

} // namespace

TEST(TranscriptChunks, FollowsItsLinesRowByRow)
{
    QStandardItemModel lines;
    // The item model knows nothing of these roles by itself; their numbers here must match the
    // ones the items are filled with below.
    lines.setItemRoleNames({ { Qt::UserRole + 1, "lineId" }, { Qt::UserRole + 2, "fromNubo" }, { Qt::UserRole + 3, "text" } });
    const auto line = [](const QString &id, const QString &text) {
        auto *item = new QStandardItem;
        item->setData(id, Qt::UserRole + 1);
        item->setData(true, Qt::UserRole + 2);
        item->setData(text, Qt::UserRole + 3);
        return item;
    };
    // An unbroken run can only be cut at the limit, so this one makes exactly three chunks: two
    // full ones and one of 10 characters.
    const QString longText = QString(2 * kLineChunkLength + 10, u'x');
    const QString a = longText.left(kLineChunkLength), b = longText.mid(kLineChunkLength, kLineChunkLength),
                  c = longText.right(10);

    TranscriptChunks chunks;
    // The tester listens to the model's signals and checks its rows throughout the test. Fatal
    // mode stops the run at the first insertion, removal or change that isn't announced as Qt's
    // model rules require.
    QAbstractItemModelTester tester(&chunks, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Connected before the source is set, so the step from no lines to one is counted as well.
    QSignalSpy lineCounts(&chunks, &TranscriptChunks::lineCountChanged);
    lines.appendRow(line(u"one"_s, u"hello"_s));
    // The source already holds a line at this point: rows that were there before must appear, not
    // only those added later.
    chunks.setSource(&lines);
    EXPECT_EQ(chunksOf(chunks), (std::vector<ChunkRow> { { u"one"_s, true, u"hello"_s } }));

    lines.appendRow(line(u"long"_s, longText));
    // Inserted ahead of a line that has three chunks, so those rows must all move down by one
    // while the first stays put.
    lines.insertRow(1, line(u"between"_s, u"in the middle"_s));
    EXPECT_EQ(chunks.lineCount(), 3);
    EXPECT_EQ(chunksOf(chunks),
        (std::vector<ChunkRow> { { u"one"_s, true, u"hello"_s }, { u"between"_s, true, u"in the middle"_s },
            { u"long"_s, true, a }, { u"long"_s, false, b }, { u"long"_s, false, c } }));
    // Row 2 is the first chunk of the long line, after one row each for the two lines above it.
    EXPECT_TRUE(chunks.index(2).data(TranscriptChunks::FromNuboRole).toBool());

    // A change of text that keeps the number of chunks, and one that does not.
    lines.item(0)->setData(u"hi"_s, Qt::UserRole + 3);
    // Three chunks become one, so two rows must go away while the number of lines stays at 3.
    lines.item(2)->setData(u"short now"_s, Qt::UserRole + 3);
    EXPECT_EQ(chunksOf(chunks),
        (std::vector<ChunkRow> { { u"one"_s, true, u"hi"_s }, { u"between"_s, true, u"in the middle"_s },
            { u"long"_s, true, u"short now"_s } }));

    // The two lines removed have one chunk each; the line left over now begins at row 0.
    lines.removeRows(0, 2);
    EXPECT_EQ(chunksOf(chunks), (std::vector<ChunkRow> { { u"long"_s, true, u"short now"_s } }));
    lines.clear();
    EXPECT_EQ(chunks.rowCount(), 0);
    // The line count changes with the source, the append, the insertion, the removal and the
    // clearing. The two changes of text leave it alone, though one of them changed the number of
    // rows.
    EXPECT_EQ(lineCounts.size(), 5);
}

TEST(TranscriptVM, LabelsAndHintFollowTheStatesLanguage)
{
    FakeAppState state;
    TranscriptVM vm;
    vm.setState(&state);
    // The view model hands on the state's own list of lines, and its rows are cut from that same
    // list, so both must point at one object.
    EXPECT_EQ(vm.lines(), state.lines());
    EXPECT_EQ(vm.rows()->source(), state.lines());
    EXPECT_EQ(vm.speakerYou(), u"you"_s);
    EXPECT_EQ(vm.speakerNubo(), u"nubo"_s);
    EXPECT_TRUE(vm.hint().startsWith(u"Try:"_s));

    state.setLanguage(AppLanguage::spanish);
    // The new labels are looked at after a pass of the event loop, so the test holds whether they
    // change at once or a moment later.
    turn();
    EXPECT_EQ(vm.speakerYou(), u"tú"_s);
    // This name is the same in both languages; the other label and the hint are what show that the
    // change arrived.
    EXPECT_EQ(vm.speakerNubo(), u"nubo"_s);
    EXPECT_FALSE(vm.hint().startsWith(u"Try:"_s));
}

TEST(ComposerVM, FollowsThePhaseAndTheClient)
{
    struct Case
    {
        Phase phase;
        // There is no column for the field without a client, because it must then be disabled in
        // every phase. `ending` says that the button stops the conversation and so shows the stop
        // glyph, tint and texts.
        bool talkEnabledWithClient, fieldEnabledWithClient, talkEnabledWithout, ending;
    };
    // canTalk is what the state gives: a client, and a phase that allows talking.
    const Case cases[] = {
        { Phase::of(PhaseKind::Starting), false, false, false, false },
        { Phase::of(PhaseKind::NeedsAPIKey), false, false, false, false },
        { Phase::of(PhaseKind::Idle), true, true, false, false },
        { Phase::of(PhaseKind::Listening), true, false, true, true },
        { Phase::of(PhaseKind::Thinking), false, false, false, false },
        { Phase::of(PhaseKind::Speaking), true, true, false, false },
        { Phase::of(PhaseKind::Live), true, true, false, true },
        { Phase::failed(u"boom"_s), true, true, false, false },
    };
    // The fake takes canTalk as given, so the test works it out from this set. Listening is
    // absent, and yet the button must be enabled then, with or without a client: a conversation
    // under way can always be ended.
    const std::set<PhaseKind> talking
        = { PhaseKind::Idle, PhaseKind::Speaking, PhaseKind::Live, PhaseKind::Failed };
    for (const Case &c : cases) {
        for (bool client : { true, false }) {
            // Puts phase and client into one number for the failure message: the last digit is 1
            // with a client and 0 without.
            SCOPED_TRACE(static_cast<int>(c.phase.kind) * 10 + client);
            FakeAppState state;
            state.setPhase(c.phase);
            state.setCanTalk(client && talking.contains(c.phase.kind));
            ComposerVM vm;
            vm.setState(&state);
            EXPECT_EQ(vm.talkEnabled(), client ? c.talkEnabledWithClient : c.talkEnabledWithout);
            EXPECT_EQ(vm.fieldEnabled(), client && c.fieldEnabledWithClient);
            EXPECT_EQ(vm.talkGlyph(), c.ending ? u"stop.fill"_s : u"mic.fill"_s);
            EXPECT_EQ(vm.talkTint(), c.ending ? Theme::stop : Theme::accent);
            EXPECT_EQ(vm.talkHelp(), c.ending ? u"End the conversation (Ctrl+Alt+Space)"_s : u"Talk to the nubo (Ctrl+Alt+Space)"_s);
            EXPECT_EQ(vm.talkLabel(), c.ending ? u"End the conversation"_s : u"Talk to the nubo"_s);
        }
    }
}

TEST(ComposerVM, SendsOnceAndLeavesTheDraftToTheState)
{
    FakeAppState state;
    ComposerVM vm;
    vm.setState(&state);
    EXPECT_EQ(vm.placeholder(), u"Ask the nubo…"_s);
    // A draft of nothing but white space still goes to the state and is still sent from here;
    // whether it is worth sending is for the state to decide.
    vm.setDraft(u"  \t\n"_s);
    vm.send();
    vm.talk();
    EXPECT_EQ(state.calls,
        (Calls { { u"setDraft"_s, { u"  \t\n"_s } }, { u"sendDraft"_s, {} }, { u"toggleListening"_s, {} } }));
    turn();
    EXPECT_EQ(vm.draft(), u"  \t\n"_s); // the composer trims and empties nothing itself

    // Stands for the state emptying the draft after a send: the composer must follow it without
    // having cleared anything.
    state.setDraft(QString());
    state.setLanguage(AppLanguage::portuguese);
    turn();
    EXPECT_EQ(vm.draft(), QString());
    EXPECT_NE(vm.placeholder(), u"Ask the nubo…"_s);
}

// Both objects are held by pointer so that a test can destroy either one early and see what the
// other does. The view model is declared last and so is destroyed first when a test leaves both
// alive.
class PendingEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        state_ = std::make_unique<FakeAppState>();
        vm_ = std::make_unique<PendingEditVM>();
        vm_->setState(state_.get());
    }

    std::unique_ptr<FakeAppState> state_;
    std::unique_ptr<PendingEditVM> vm_;
};

TEST_F(PendingEdit, ShowsThePendingActionsFileAndSummary)
{
    state_->setPendingAction(proposedEdit("src/app.py", "Return the total"));
    turn();
    EXPECT_EQ(vm_->path(), u"src/app.py"_s);
    EXPECT_EQ(vm_->summary(), u"Return the total"_s);
    EXPECT_EQ(vm_->caption(), u"PROPOSED CHANGE"_s);
    EXPECT_EQ(vm_->applyText(), u"Apply"_s);
}

TEST_F(PendingEdit, ViewDiffShowsTheEditPendingAtTheClick)
{
    state_->setPendingAction(proposedEdit("a.py", "rename x"));
    turn();
    // No event runs between this and the click, so what was shown for a.py can't be relied on: the
    // click has to ask the state.
    state_->setPendingAction(proposedEdit("b.py", "rename x")); // replaced after the bar was built
    vm_->viewDiff();
    vm_->viewDiff();
    state_->setPendingAction(std::nullopt); // dropped before the click
    vm_->viewDiff();
    // Three clicks leave two calls, because the last one found nothing pending.
    EXPECT_EQ(state_->calls, (Calls { { u"showDiff"_s, { u"b.py"_s } }, { u"showDiff"_s, { u"b.py"_s } } }));
    EXPECT_FALSE(state_->hasPendingEdit());
}

TEST_F(PendingEdit, IgnoreDropsTheEditThenClearsTheEditorsEvenWithNothingPending)
{
    // The order matters, and so does the second round below: the editors are cleared even when
    // there is no edit to drop.
    const Calls ignored { { u"clearPendingEdit"_s, {} }, { u"clearEditors"_s, {} } };
    state_->setPendingAction(proposedEdit("a.py", "rename x"));
    turn();
    vm_->ignore();
    EXPECT_EQ(state_->calls, ignored);
    EXPECT_FALSE(state_->pendingAction());

    state_->calls.clear();
    vm_->ignore();
    EXPECT_EQ(state_->calls, ignored);
}

TEST_F(PendingEdit, ApplyLeavesTheGuardToTheState)
{
    state_->setPendingAction(proposedEdit("a.py", "rename x"));
    turn();
    // The view model keeps no flag of its own against a double click; it passes both on.
    vm_->apply();
    vm_->apply();
    // Both clicks reach the state; only the first still finds the edit there.
    EXPECT_EQ(state_->calls,
        (Calls { { u"applyPendingEdit"_s, { true } }, { u"applyPendingEdit"_s, { false } } }));
}

TEST_F(PendingEdit, AnApplyStillWaitingOutlivesTheBarAndTheState)
{
    // The apply is set to take 30 ms, and both objects are gone before that. The wait of 80 ms
    // gives it time to finish, and the test passes if nothing touches a destroyed object.
    state_->setPendingAction(proposedEdit("a.py", "rename x"));
    state_->setApplyDelay(30);
    vm_->apply();
    vm_.reset();
    state_.reset();
    QTest::qWait(80); // the wait ends with neither of them there
}

TEST_F(PendingEdit, ActionsDoNothingOnceTheStateIsGone)
{
    // The view model is left with a state that no longer exists. There is nothing to compare: the
    // three calls just have to return.
    state_.reset();
    vm_->viewDiff();
    vm_->ignore();
    vm_->apply();
}
