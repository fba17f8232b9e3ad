// test-label: qt
#include "FakeAppState.h"
#include "ProposedEdit.h"
#include "theme/Theme.h"
#include "views/conversation/ComposerVM.h"
#include "views/conversation/PendingEditVM.h"
#include "views/conversation/TranscriptScroller.h"
#include "views/conversation/TranscriptVM.h"

#include <QCoreApplication>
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
        std::vector<std::vector<int>> turns; // the counts set in each event-loop turn
        std::vector<int> scrolls;
    };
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
    scroller->setCount(1);
    scroller->setCount(2);
    scroller.reset();
    turn(); // the queued settle goes with the object
}

TEST(TranscriptScroller, AListThatShowedItsEndKeepsItAcrossAHeightChange)
{
    // 1,000 px of rows between margins of 12; the list's top is at -12.
    const auto at = [](qreal contentY, qreal height) {
        return TranscriptScroller::Viewport { contentY, 0, 1000, 12, 12, height };
    };
    const struct
    {
        const char *what;
        TranscriptScroller::Viewport before;
        qreal newHeight;
        qreal contentY;
    } rows[] = {
        { "at the very end, shorter", at(712, 300), 240, 772 },
        { "at the very end, taller", at(712, 300), 400, 612 },
        { "the last row at the bottom edge, shorter", at(700, 300), 240, 760 },
        { "the last row half in view, shorter: not its end", at(690, 300), 240, 690 },
        { "scrolled up, shorter", at(300, 300), 240, 300 },
        { "scrolled up, taller", at(300, 300), 400, 300 },
        { "at the top, shorter", at(-12, 300), 240, -12 },
        // Taller than its rows: the end is the top, and stays so.
        { "short list, taller", { -12, 0, 100, 12, 12, 300 }, 500, -12 },
        { "short list that now overflows", { -12, 0, 100, 12, 12, 300 }, 60, 52 },
        { "no rows", { -12, 0, 0, 12, 12, 300 }, 100, -12 },
    };
    for (const auto &row : rows)
        EXPECT_DOUBLE_EQ(TranscriptScroller::contentYForHeight(row.before, row.newHeight), row.contentY)
            << row.what;
}

TEST(TranscriptVM, LabelsAndHintFollowTheStatesLanguage)
{
    FakeAppState state;
    TranscriptVM vm;
    vm.setState(&state);
    EXPECT_EQ(vm.lines(), state.lines());
    EXPECT_EQ(vm.speakerYou(), u"you"_s);
    EXPECT_EQ(vm.speakerNubo(), u"nubo"_s);
    EXPECT_TRUE(vm.hint().startsWith(u"Try:"_s));

    state.setLanguage(AppLanguage::spanish);
    turn();
    EXPECT_EQ(vm.speakerYou(), u"tú"_s);
    EXPECT_EQ(vm.speakerNubo(), u"nubo"_s);
    EXPECT_FALSE(vm.hint().startsWith(u"Try:"_s));
}

TEST(ComposerVM, FollowsThePhaseAndTheClient)
{
    struct Case
    {
        Phase phase;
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
    const std::set<PhaseKind> talking
        = { PhaseKind::Idle, PhaseKind::Speaking, PhaseKind::Live, PhaseKind::Failed };
    for (const Case &c : cases) {
        for (bool client : { true, false }) {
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
    vm.setDraft(u"  \t\n"_s);
    vm.send();
    vm.talk();
    EXPECT_EQ(state.calls,
        (Calls { { u"setDraft"_s, { u"  \t\n"_s } }, { u"sendDraft"_s, {} }, { u"toggleListening"_s, {} } }));
    turn();
    EXPECT_EQ(vm.draft(), u"  \t\n"_s); // the composer trims and empties nothing itself

    state.setDraft(QString());
    state.setLanguage(AppLanguage::portuguese);
    turn();
    EXPECT_EQ(vm.draft(), QString());
    EXPECT_NE(vm.placeholder(), u"Ask the nubo…"_s);
}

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
    state_->setPendingAction(proposedEdit("b.py", "rename x")); // replaced after the bar was built
    vm_->viewDiff();
    vm_->viewDiff();
    state_->setPendingAction(std::nullopt); // dropped before the click
    vm_->viewDiff();
    EXPECT_EQ(state_->calls, (Calls { { u"showDiff"_s, { u"b.py"_s } }, { u"showDiff"_s, { u"b.py"_s } } }));
    EXPECT_FALSE(state_->hasPendingEdit());
}

TEST_F(PendingEdit, IgnoreDropsTheEditThenClearsTheEditorsEvenWithNothingPending)
{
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
    vm_->apply();
    vm_->apply();
    // Both clicks reach the state; only the first still finds the edit there.
    EXPECT_EQ(state_->calls,
        (Calls { { u"applyPendingEdit"_s, { true } }, { u"applyPendingEdit"_s, { false } } }));
}

TEST_F(PendingEdit, AnApplyStillWaitingOutlivesTheBarAndTheState)
{
    state_->setPendingAction(proposedEdit("a.py", "rename x"));
    state_->setApplyDelay(30);
    vm_->apply();
    vm_.reset();
    state_.reset();
    QTest::qWait(80); // the wait ends with neither of them there
}

TEST_F(PendingEdit, ActionsDoNothingOnceTheStateIsGone)
{
    state_.reset();
    vm_->viewDiff();
    vm_->ignore();
    vm_->apply();
}
