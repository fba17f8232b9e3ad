// test-label: qt
// The adapter between the application state and the views: every published change reaches the
// views' one signal with the new reading, and every operation reaches the state.
#include "state/AppState.h"
#include "state/SettingsStore.h"
#include "views/LiveAppState.h"

#include <FakeVoiceAudio.h>
#include <RunTask.h>

#include <NuboCore/KeyStore.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using vantle::AppLanguage;
using vantle::AppState;
using vantle::LiveAppState;
using vantle::Phase;
using vantle::PhaseKind;
using nubo::wire::LearnerLevel;

namespace {

// Each test builds a fresh Made, which holds a real AppState on throwaway storage with a
// LiveAppState attached, then drives one side and reads the other. State to views is checked by a
// table of changes, each followed by a look at the changed signal and at the facade's getter.
// Views to state is checked by calling the facade and reading the state, the settings store or the
// key file. Operations that finish later are waited for with runTask or by polling while the event
// loop runs. The last two tests cover lifetimes: an adapter destroyed during an operation, and a
// state destroyed under its adapter.
struct Made
{
    // Declared first because the key store's initializer below reads its path. Members are
    // destroyed in reverse, so the folder also outlives everything that was given a path inside
    // it.
    QTemporaryDir dir;
    // Shared with the state through its options, so a test can read back what a setter stored.
    std::shared_ptr<vantle::MemorySettingsStore> settings = std::make_shared<vantle::MemorySettingsStore>();
    // The private file alone: no desktop keyring is touched.
    nubo::KeyStore keys { nullptr, dir.path() + u"/keys/api-keys.json"_s, false };
    // Declared after the key store, whose bare pointer it is given, so it is destroyed before it.
    // A pointer lets the constructor fill in the options first and lets a test destroy the state
    // early while the adapter stays.
    std::unique_ptr<AppState> state;
    // Last, so it is destroyed first, while its source still exists.
    LiveAppState live;

    // The state is built but not booted, so the tests start with no bridge.
    Made()
    {
        AppState::Options options;
        options.settings = settings;
        options.keyStore = &keys;
        // No backend program: a stored key's restart fails at once instead of starting one.
        options.locateProgram = [] { return QString(); };
        options.supportDirectory = dir.path() + u"/Vantle"_s;
        // A factory, not an object: each call hands over a new fake, and no real sound device is
        // opened.
        options.voiceAudio = [] { return std::make_unique<FakeVoiceAudio>(); };
        // An empty machine: no editor to install into.
        options.installerLayout = { dir.path() + u"/root"_s, dir.path() + u"/home"_s, {}, std::chrono::seconds(5) };
        state = std::make_unique<AppState>(std::move(options));
        // From here on the state's signals reach the adapter. A spy made after this does not count
        // what attaching itself may emit.
        live.setSource(state.get());
    }
};

// Fills in the kind, the path and the new text; the other fields keep their defaults. The pending
// edit row below compares against these same values.
vantle::PendingEdit sampleEdit()
{
    vantle::PendingEdit edit;
    edit.action.kind = "propose_edit";
    edit.action.filePath = "a.py";
    edit.action.newText = "x = 1\n";
    return edit;
}

struct Row
{
    const char *name;
    // Acts on the state directly, not through the facade, so the signal the views see has to start
    // in the state.
    std::function<void(AppState &)> change;
    // Whether the facade now reads what the change made.
    std::function<bool(LiveAppState &, AppState &)> reads;
};

} // namespace

TEST(LiveAppState, EveryPublishedChangeReachesTheViewsWithTheNewReading)
{
    // Two kinds of row. Those that set a value check that the facade returns it. Those that emit a
    // bare signal leave the value as it was, so their getter check shows that both sides agree,
    // while the signal count proves that this signal is connected.
    const Row rows[] = {
        { "phase", [](AppState &s) { s.setPhase(Phase::of(PhaseKind::Live)); },
            [](LiveAppState &f, AppState &) { return f.phase() == Phase::of(PhaseKind::Live); } },
        { "failure message", [](AppState &s) { s.setPhase(Phase::failed(u"boom"_s)); },
            [](LiveAppState &f, AppState &) { return f.phase() == Phase::failed(u"boom"_s); } },
        { "language", [](AppState &s) { s.setLanguage(AppLanguage::spanish); },
            [](LiveAppState &f, AppState &) { return f.language() == AppLanguage::spanish; } },
        { "level", [](AppState &s) { s.setLevel(LearnerLevel::Advanced); },
            [](LiveAppState &f, AppState &) { return f.level() == LearnerLevel::Advanced; } },
        { "setup complete", [](AppState &s) { s.setSetupComplete(true); },
            [](LiveAppState &f, AppState &) { return f.setupComplete(); } },
        { "compact", [](AppState &s) { s.setCompact(true); }, [](LiveAppState &f, AppState &) { return f.compact(); } },
        { "showing settings", [](AppState &s) { s.setShowingSettings(true); },
            [](LiveAppState &f, AppState &) { return f.showingSettings(); } },
        { "notice", [](AppState &s) { s.setNotice(u"Port in use"_s); },
            [](LiveAppState &f, AppState &) { return f.notice() == std::optional<QString>(u"Port in use"_s); } },
        { "empty notice", [](AppState &s) { s.setNotice(QString()); },
            [](LiveAppState &f, AppState &) { return f.notice().has_value() && f.notice()->isEmpty(); } },
        { "pending edit", [](AppState &s) { s.setPendingEdit(sampleEdit()); },
            [](LiveAppState &f, AppState &) {
                // The pointer is tested before it is followed, so a missing action fails the row
                // instead of crashing the run.
                return f.hasPendingEdit() && f.pendingAction() && f.pendingAction()->filePath == "a.py"
                    && f.pendingAction()->newText == std::optional<std::string>("x = 1\n");
            } },
        { "pending edit dropped", [](AppState &s) { s.setPendingEdit(std::nullopt); },
            [](LiveAppState &f, AppState &) { return !f.hasPendingEdit() && !f.pendingAction(); } },
        { "save transcript", [](AppState &s) { s.setSaveTranscript(true); },
            [](LiveAppState &f, AppState &) { return f.saveTranscript(); } },
        { "draft", [](AppState &s) { s.setDraft(u"why?"_s); }, [](LiveAppState &f, AppState &) { return f.draft() == u"why?"_s; } },
        { "has key signal", [](AppState &s) { emit s.hasAPIKeyChanged(); },
            [](LiveAppState &f, AppState &s) { return f.hasAPIKey() == s.hasAPIKey(); } },
        { "wizard sample step", [](AppState &s) { s.applyPreview(AppState::PreviewScene::setupKey, false); },
            [](LiveAppState &f, AppState &s) { return f.previewSetupStep() != 0 && f.previewSetupStep() == s.previewSetupStep(); } },
        { "share screen", [](AppState &s) { s.setShareScreen(true); },
            [](LiveAppState &f, AppState &) { return f.shareScreen(); } },
        { "consulting", [](AppState &s) { s.setConsulting(true); },
            [](LiveAppState &f, AppState &s) { return f.consulting() && f.orbMode() == s.orbMode(); } },
        // A sample scene sets the editor readings, which have no public setter.
        { "editor and project", [](AppState &s) { s.applyPreview(AppState::PreviewScene::liveConversation, false); },
            [](LiveAppState &f, AppState &) {
                // These values come from the sample scene: one editor window and a project called
                // shop-api.
                return f.editorWindows() == 1 && f.projectAccess() && f.projectName() == u"shop-api"_s;
            } },
        // Readings whose writers are the state's own services: their signals alone must get through.
        { "editor windows signal", [](AppState &s) { emit s.editorWindowsChanged(); },
            [](LiveAppState &f, AppState &s) { return f.editorWindows() == s.editorWindows(); } },
        { "project access signal", [](AppState &s) { emit s.projectAccessChanged(); },
            [](LiveAppState &f, AppState &s) { return f.projectAccess() == s.projectAccess(); } },
        { "project name signal", [](AppState &s) { emit s.projectNameChanged(); },
            [](LiveAppState &f, AppState &s) { return f.projectName() == s.projectName(); } },
        { "installing signal", [](AppState &s) { emit s.installingExtensionChanged(); },
            [](LiveAppState &f, AppState &s) { return f.installingExtension() == s.installingExtension(); } },
        { "orb mode signal", [](AppState &s) { emit s.orbModeChanged(); },
            [](LiveAppState &f, AppState &s) { return f.orbMode() == s.orbMode(); } },
        { "client (talk permission)", [](AppState &s) { emit s.clientChanged(); },
            [](LiveAppState &f, AppState &s) { return f.canTalk() == s.canTalk(); } },
        { "partial text", [](AppState &s) { emit s.listener()->partialChanged(); },
            [](LiveAppState &f, AppState &s) { return f.partialText() == s.listener()->partial(); } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new state per row, so no row can pass on a value left by the one before.
        Made made;
        QSignalSpy changed(&made.live, &vantle::AppStateFacade::changed);
        row.change(*made.state);
        // At least one, not exactly one: applying a sample scene may publish several changes. No
        // event loop runs between the change and this check, so the signal has to arrive during
        // the call itself.
        EXPECT_GE(changed.count(), 1) << "no change reached the views";
        EXPECT_TRUE(row.reads(made.live, *made.state));
    }
}

TEST(LiveAppState, ReadingsThatNeverNotifyAreAskedOfTheStateEachTime)
{
    Made made;
    EXPECT_FALSE(made.live.hasBridge()) << "no bridge before boot";
    EXPECT_FALSE(made.live.isNuboSpeaking());
    EXPECT_EQ(made.live.canInstallExtension(), made.state->installer().canInstall());
    EXPECT_EQ(made.live.keyStoreBackend(), nubo::KeyStore::Backend::PrivateFile);
    // Compares pointers: the facade must hand out the same model, not a copy with equal lines.
    EXPECT_EQ(made.live.lines(), made.state->lines()) << "the state's own transcript model";
    const LevelMeter::Levels levels = made.live.readLevels();
    EXPECT_EQ(levels.input, 0.0f);
    EXPECT_EQ(levels.output, 0.0f);
}

TEST(LiveAppState, EveryOperationReachesTheState)
{
    Made made;
    // Read before the first write, so that the check below counts the resets that one call causes.
    const quint64 epoch = made.state->sessionEpochForTesting();
    made.live.setLevel(LearnerLevel::Advanced);
    EXPECT_EQ(made.state->level(), LearnerLevel::Advanced);
    EXPECT_EQ(made.settings->value(u"learnerLevel"_s).toString(), u"advanced"_s);
    // Unchanged would mean that the level was written without a reset, and two more that the write
    // went through twice.
    EXPECT_EQ(made.state->sessionEpochForTesting(), epoch + 1) << "one session reset per level write";

    made.live.setCompact(true);
    EXPECT_TRUE(made.state->compact());
    EXPECT_TRUE(made.settings->value(u"compactPanel"_s).toBool());
    made.live.setShowingSettings(true);
    EXPECT_TRUE(made.state->showingSettings());
    made.live.setShareScreen(true);
    EXPECT_TRUE(made.state->shareScreen());

    // Started, not awaited; the state reports the run and its outcome itself.
    QSignalSpy installing(made.state.get(), &AppState::installingExtensionChanged);
    // The spy exists before this call, since the signal for the start may be emitted before the
    // call returns.
    made.live.installExtension();
    EXPECT_GE(installing.count(), 1) << "the run started";
    // Polls every 20 ms for at most 5 seconds, that is 250 rounds, and leaves as soon as the run
    // ends. The wait keeps the event loop turning, which the run needs to make progress.
    for (int waited = 0; waited < 5000 && made.state->installingExtension(); waited += 20)
        QTest::qWait(20);
    // Tells a finished run from a loop that ran out of time.
    EXPECT_FALSE(made.state->installingExtension());
    EXPECT_TRUE(made.state->hasNotice()) << "the outcome is the state's notice";

    // Nothing to grant without an editor bridge, and nothing thrown.
    made.live.requestWorkspaceAccess();
    made.live.toggleListening();
    EXPECT_FALSE(made.state->projectAccess());
    // No expectation follows these two calls: with no editor connected they simply have to return.
    made.live.showDiff(sampleEdit().action);
    made.live.clearEditors();
}

TEST(LiveAppState, SettingsOperationsReachTheState)
{
    Made made;
    made.live.setLanguage(AppLanguage::portuguese);
    EXPECT_EQ(made.state->language(), AppLanguage::portuguese);
    // The store holds a language tag, not the name of the enum value.
    EXPECT_EQ(made.settings->value(u"spokenLanguage"_s).toString(), u"pt-BR"_s);
    made.live.setSaveTranscript(true);
    EXPECT_TRUE(made.state->saveTranscript());
    made.live.setSetupComplete(true);
    EXPECT_TRUE(made.state->setupComplete());

    // Opens the sheet first; otherwise the last check would pass without anything having closed
    // it.
    made.state->setShowingSettings(true);
    // Must report success although no backend program can be found: the result stands for the key
    // being stored, not for the restart.
    EXPECT_TRUE(runTask(made.live.saveAPIKey(u"  sk-test-1  "_s)));
    EXPECT_EQ(made.state->keysForTesting().openAI, u"sk-test-1"_s) << "trimmed by the state";
    // Reads the file from disk, so a key held in memory alone would not pass.
    EXPECT_EQ(nubo::KeyStore::readFile(made.keys.filePath())->openAI, u"sk-test-1"_s);
    EXPECT_TRUE(made.live.hasAPIKey());
    EXPECT_FALSE(made.live.showingSettings()) << "a stored key closes the sheet";
}

TEST(LiveAppState, ConversationOperationsReachTheState)
{
    Made made;
    // A sample conversation: talking is allowed and the phase is live, so a draft goes in as a line.
    made.state->applyPreview(AppState::PreviewScene::liveConversation, false);
    // The sample scene brings lines of its own. With n lines before, the new one must be row n,
    // which is the index used below.
    const int before = made.live.lines()->rowCount();
    made.live.setDraft(u"  what is a loop?  "_s);
    // The draft is kept as typed, spaces included; trimming happens on sending.
    EXPECT_EQ(made.state->draft(), u"  what is a loop?  "_s);
    made.live.sendDraft();
    // sendDraft gives nothing to wait on, so the emptied draft serves as the sign that it went
    // through, for at most 2 seconds.
    for (int waited = 0; waited < 2000 && !made.state->draft().isEmpty(); waited += 20)
        QTest::qWait(20);
    EXPECT_TRUE(made.state->draft().isEmpty());
    // An assertion, because the next line reads the row whose existence this proves.
    ASSERT_EQ(made.live.lines()->rowCount(), before + 1);
    // The role's number is looked up by its name, so the test does not depend on the model's
    // numbering.
    EXPECT_EQ(made.live.lines()->index(before, 0).data(made.live.lines()->roleNames().key("text")).toString(), u"what is a loop?"_s);

    made.state->setPendingEdit(sampleEdit());
    made.live.clearPendingEdit();
    EXPECT_FALSE(made.state->hasPendingEdit());

    // Without an editor the state takes the edit and reports it could not be applied.
    made.state->setPendingEdit(sampleEdit());
    runTask(made.live.applyPendingEdit());
    EXPECT_FALSE(made.state->hasPendingEdit());
}

TEST(LiveAppState, AnOperationWaitingWhenTheAdapterGoesEndsWithoutIt)
{
    Made made;
    // A second adapter on the same state, on the heap so that it can be destroyed in the middle of
    // an operation.
    auto live = std::make_unique<LiveAppState>();
    live->setSource(made.state.get());
    // A QCoro task starts running when it is called, so the save is already under way before the
    // adapter goes.
    QCoro::Task<bool> saving = live->saveAPIKey(u"sk-late"_s);
    // From here the save may use nothing that belongs to the adapter, yet it must still finish and
    // give its result.
    live.reset();
    EXPECT_TRUE(runTask(std::move(saving)));
    EXPECT_EQ(made.state->keysForTesting().openAI, u"sk-late"_s);
}

TEST(LiveAppState, AStateThatGoesLeavesAnInertFacade)
{
    Made made;
    // Set to true first, so that the false read further down can come from the lost state alone.
    made.state->setSetupComplete(true);
    QSignalSpy changed(&made.live, &vantle::AppStateFacade::changed);
    // Nobody calls setSource here: the adapter has to notice by itself that the state is gone,
    // drop its pointer and tell the views to read again.
    made.state.reset();
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(made.live.source(), nullptr);
    EXPECT_FALSE(made.live.setupComplete());
    made.live.setCompact(true);
    made.live.installExtension();
    made.live.toggleListening();
    made.live.requestWorkspaceAccess();
    made.live.sendDraft();
    made.live.clearPendingEdit();
    made.live.clearEditors();
    // Without a state the task still completes, with false, so a caller waiting on it is not left
    // hanging.
    EXPECT_FALSE(runTask(made.live.saveAPIKey(u"sk-x"_s)));
    runTask(made.live.applyPendingEdit());
    // The setCompact(true) above must not have been remembered in the adapter.
    EXPECT_FALSE(made.live.compact());
    EXPECT_FALSE(made.live.pendingAction());
    // The model is still there, with no rows, so a view can go on using it without a null check.
    EXPECT_EQ(made.live.lines()->rowCount(), 0);
}
