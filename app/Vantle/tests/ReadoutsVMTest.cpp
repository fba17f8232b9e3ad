// test-label: qt
#include "FakeAppState.h"
#include "DiskInstallState.h"
#include "FakeEditorTree.h"
#include "text/Strings.h"
#include "views/AccessPromptVM.h"
#include "views/CompactDotsVM.h"
#include "views/CompactOrbVM.h"
#include "views/ReadoutsVM.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace vantle;

namespace {

using Call = FakeAppState::Call;

// Calls as the fake records them: the method's name and the list of its arguments, empty for these
// two. Comparing whole lists also catches extra calls and a wrong order.
const Call kInstall { u"installExtension"_s, {} };
const Call kAllow { u"requestWorkspaceAccess"_s, {} };

} // namespace

// A new fake has no editor window, so the first press installs. The presses after that change the
// count without running the event loop, which leaves the model's snapshot behind the state.
TEST(ReadoutsVM, EditorInstallsOnlyWithoutAnEditorAtTheClick)
{
    FakeAppState state;
    ReadoutsVM model;
    model.setState(&state);
    model.pressEditor();
    EXPECT_EQ(state.calls, (QList<Call> { kInstall }));

    // The count changes and the click comes before any recompute: the click follows the state.
    state.setEditorWindows(1);
    model.pressEditor();
    // Signals are recomputed from the event loop, and no events have run, so the model still shows
    // Attention although the press has already seen the window.
    EXPECT_EQ(model.editor().signal, Signal::Attention); // still the old snapshot
    EXPECT_EQ(state.calls.size(), 1);
    state.setEditorWindows(0);
    model.pressEditor();
    EXPECT_EQ(state.calls, (QList<Call> { kInstall, kInstall }));
}

TEST(ReadoutsVM, ProjectAsksOnlyWithAnEditorNoAccessAndABridge)
{
    // The first two rows ask. Each of the others breaks one condition: no window, access already
    // given, or no bridge.
    const struct
    {
        int windows;
        bool access;
        bool bridge;
        bool asks;
    } rows[] = {
        { 1, false, true, true },
        { 2, false, true, true },
        { 0, false, true, false },
        { 1, true, true, false }, // never withdraws access
        { 1, false, false, false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.windows) + " " + std::to_string(row.access) + " " + std::to_string(row.bridge));
        FakeAppState state;
        ReadoutsVM model;
        // The model is attached first and the values are set afterwards with no events processed,
        // so the presses can only be right if they read the state itself.
        model.setState(&state);
        state.setEditorWindows(row.windows);
        state.setProjectAccess(row.access);
        state.setHasBridge(row.bridge);
        // Two presses expect two calls: the model does not remember that it has already asked.
        model.pressProject();
        model.pressProject();
        EXPECT_EQ(state.calls, row.asks ? (QList<Call> { kAllow, kAllow }) : QList<Call> {});
    }
}

TEST(ReadoutsVM, ScreenFlipsSharingThroughTheSetterEveryClick)
{
    FakeAppState state;
    ReadoutsVM model;
    model.setState(&state);
    // No events run between the two presses. Had the second one read the model's snapshot it would
    // have sent true again; the expected true and then false shows that it flips the state's
    // present value.
    model.pressScreen();
    model.pressScreen();
    EXPECT_EQ(state.calls, (QList<Call> { { u"setShareScreen"_s, { true } }, { u"setShareScreen"_s, { false } } }));
    EXPECT_FALSE(state.shareScreen());
    // Only now is the snapshot renewed, and it must show the value left by the second press.
    QCoreApplication::processEvents();
    EXPECT_EQ(model.screen().signal, Signal::Off);
}

TEST(ReadoutsVM, FollowsTheStateAndGoesInertWithoutIt)
{
    // Held by pointer so that the state can be destroyed while the model lives on.
    auto state = std::make_unique<FakeAppState>();
    ReadoutsVM model;
    model.setState(state.get());
    state->setEditorWindows(1);
    state->setLanguage(AppLanguage::spanish);
    QCoreApplication::processEvents();
    EXPECT_EQ(model.editor().accessibleName, u"EDITOR: activado"_s);
    EXPECT_EQ(model.project().signal, Signal::Attention);
    state.reset();
    // Nothing is expected of these presses except that they return: the model must notice that its
    // state is gone and not follow the old pointer.
    model.pressEditor();
    model.pressProject();
    model.pressScreen();
}

TEST(AccessPromptVM, PressRunsTheShownActionAsTheStateStillHasIt)
{
    FakeAppState state;
    AccessPromptVM model;
    model.setState(&state);
    // Read straight after setState with no events processed, so attaching a state has to fill the
    // model at once. Later changes wait for the event loop.
    ASSERT_TRUE(model.shown());
    EXPECT_EQ(model.button(), u"Install extension"_s);
    model.press();
    EXPECT_EQ(state.calls, (QList<Call> { kInstall }));

    // Busy: the button is disabled and a press does nothing.
    state.setInstallingExtension(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.busy());
    EXPECT_EQ(model.button(), u"Installing…"_s);
    model.press();
    EXPECT_EQ(state.calls.size(), 1);
    state.setInstallingExtension(false);
    QCoreApplication::processEvents();

    // An editor connects and the press comes before the strip is redrawn: the install it showed no
    // longer applies, and asking for the project was not what the learner pressed.
    state.setEditorWindows(1);
    // Runs only if the action on show is still the one the state calls for. The strip shows the
    // install while the state now wants access, so the press does nothing; after the redraw the
    // same press asks for access.
    model.press();
    EXPECT_EQ(state.calls.size(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(model.button(), u"Allow reading the project"_s);
    model.press();
    EXPECT_EQ(state.calls, (QList<Call> { kInstall, kAllow }));

    // No bridge: nothing.
    state.setHasBridge(false);
    // Again no events have run, so the missing bridge is found at the press and not from the drawn
    // strip.
    model.press();
    EXPECT_EQ(state.calls.size(), 2);
}

TEST(AccessPromptVM, ManualNoteAndNoPromptOfferNothing)
{
    FakeAppState state;
    // With no editor and no way to install, the prompt still shows its message but has no button,
    // so a press has nothing to run.
    state.setCanInstallExtension(false);
    AccessPromptVM model;
    model.setState(&state);
    EXPECT_TRUE(model.shown());
    EXPECT_FALSE(model.hasButton());
    model.press();
    state.setEditorWindows(1);
    state.setProjectAccess(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(model.shown());
    EXPECT_EQ(model.message(), QString());
    model.press();
    // The list is never cleared in this test, so this covers both presses: the one at the manual
    // note and the one with no prompt.
    EXPECT_TRUE(state.calls.isEmpty());
}

TEST(CompactOrbVM, TalkButtonStateWithTheCompactHelp)
{
    FakeAppState state;
    state.setLanguage(AppLanguage::portuguese);
    // Drops what was recorded during the setup, so that the last comparison holds only what the
    // press adds.
    state.calls.clear();
    CompactOrbVM model;
    model.setState(&state);
    EXPECT_TRUE(model.enabled());
    EXPECT_TRUE(model.showMic());
    EXPECT_EQ(model.name(), Strings::forLanguage(AppLanguage::portuguese).talkLabel);
    EXPECT_EQ(model.help(), Strings::forLanguage(AppLanguage::portuguese).miniIdle);
    EXPECT_EQ(model.mode(), OrbMode::Idle);

    state.setPhase(Phase::of(PhaseKind::Thinking));
    // This stays false for the rest of the test. Thinking is therefore disabled, while Listening
    // further down is enabled in spite of it, because the click then ends the dictation instead of
    // starting a talk.
    state.setCanTalk(false);
    state.setOrbMode(OrbMode::Thinking);
    QCoreApplication::processEvents();
    EXPECT_FALSE(model.enabled());
    EXPECT_FALSE(model.showMic());
    EXPECT_EQ(model.help(), u"olhando seu código…"_s);
    EXPECT_EQ(model.mode(), OrbMode::Thinking);

    state.setPhase(Phase::of(PhaseKind::Listening));
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.enabled()); // a click ends the dictation
    EXPECT_EQ(model.name(), Strings::forLanguage(AppLanguage::portuguese).endLabel);
    model.press();
    EXPECT_EQ(state.calls, (QList<Call> { { u"toggleListening"_s, {} } }));
}

TEST(CompactDotsVM, OnlyTheScreenDotActs)
{
    FakeAppState state;
    CompactDotsVM model;
    model.setState(&state);
    EXPECT_EQ(model.editor().help, Strings::forLanguage(AppLanguage::english).miniEditorOff);
    // Unlike the editor and project dots, whose texts send the learner to the full panel, this dot
    // changes the state itself; its help and fill follow once events have run.
    model.pressScreen();
    QCoreApplication::processEvents();
    EXPECT_EQ(state.calls, (QList<Call> { { u"setShareScreen"_s, { true } } }));
    EXPECT_EQ(model.screen().help, Strings::forLanguage(AppLanguage::english).screenOnHelp);
    EXPECT_TRUE(model.screen().filled());
}

TEST(AccessPromptVM, TheInstallCheckLooksAtTheDiskOnEveryEvaluation)
{
    FakeEditorTree tree;
    ASSERT_TRUE(tree.valid());
    // A regular file where an editor's folder should be, and a tool without execute bits: neither is
    // an editor (as root, only the missing bits say so).
    ASSERT_TRUE(FakeEditorTree::write(tree.root + u"/usr/share/code"_s, "not a folder"));
    ASSERT_TRUE(FakeEditorTree::write(tree.root + u"/usr/bin/codium"_s, "#!/bin/sh\nexit 0\n"));
    DiskInstallState state(tree);
    AccessPromptVM model;
    model.setState(&state);
    // The manual note names the folder of the extension package, so the expected text is built
    // from the same installer.
    EXPECT_EQ(model.message(),
        Strings::forLanguage(AppLanguage::english).noExtensionManual(tree.installer().packageFolder()));
    EXPECT_FALSE(model.hasButton());
    model.press();
    EXPECT_TRUE(state.calls.isEmpty());

    // An editor installed meanwhile is seen at the next evaluation.
    ASSERT_TRUE(tree.tool(tree.home + u"/.local/bin/code"_s));
    // The language is English already. Nothing tells the model that a file has appeared on the
    // disk, so this call is there to bring about the next evaluation; its own record is cleared
    // before the press.
    state.setLanguage(AppLanguage::english);
    state.calls.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.button(), u"Install extension"_s);
    model.press();
    EXPECT_EQ(state.calls, QList<Call> { kInstall });
}
