// test-label: qt
// The state's own rules, without a backend: readings at creation, what each setting writes and in
// which order, the pending-edit expansion, orb modes, sample scenes, the voice callbacks.
#include "StateRig.h"

#include "state/AppState.h"
#include "text/L10n.h"
#include "text/Strings.h"

#include <FakeRealtimeServer.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using vantle::AppLanguage;
using vantle::AppState;
using vantle::OrbMode;
using vantle::Phase;
using vantle::PhaseKind;
using nubo::wire::LearnerLevel;
using namespace staterig;

namespace {

// Every write, in order, as "key=value".
class RecordingSettings final : public vantle::SettingsStore
{
public:
    // Starting values go straight into the map and not through setValue, so they never show up in
    // `writes`.
    explicit RecordingSettings(QMap<QString, QVariant> values = {}) : values_(std::move(values)) { }
    // A missing key gives an invalid QVariant, which is what the state gets for a setting that was
    // never stored.
    QVariant value(const QString &key) const override { return values_.value(key); }
    bool contains(const QString &key) const override { return values_.contains(key); }
    // A value equal to the stored one is recorded as well, so needless and repeated writes are
    // visible. A Boolean true under compactPanel becomes "compactPanel=true".
    void setValue(const QString &key, const QVariant &value) override
    {
        values_.insert(key, value);
        writes.push_back(key + QLatin1Char('=') + value.toString());
    }
    QMap<QString, QVariant> values_;
    QStringList writes;
};

// The test shares the settings object with the state and can read its writes at any time. The
// state is declared last and so is destroyed first.
struct Made
{
    std::shared_ptr<RecordingSettings> settings;
    std::unique_ptr<AppState> state;
};

// Passing stored values here is how a test sets up earlier choices without adding to the recorded
// writes.
Made makeState(QMap<QString, QVariant> values = {})
{
    Made made;
    made.settings = std::make_shared<RecordingSettings>(std::move(values));
    AppState::Options options;
    options.settings = made.settings;
    // A factory and not a device: it is called at the first voice start, so a state that never
    // starts a conversation has no audio object.
    options.voiceAudio = [] { return std::make_unique<FakeVoiceAudio>(); };
    made.state = std::make_unique<AppState>(std::move(options));
    return made;
}

// Calls with the same path give equal edits. Another path gives an edit that differs in that one
// field, which is enough to count as a replacement.
AppState::PendingEdit sampleEdit(const char *path = "a.py")
{
    AppState::PendingEdit edit;
    edit.action.kind = "propose_edit";
    edit.action.filePath = path;
    edit.action.range = { 1, 2 };
    edit.action.newText = std::string("x");
    return edit;
}

TEST(AppStateCreation, SettingsAreReadExactlyAndNothingIsWritten)
{
    // Rows are filled by position, so the four flags at the end must keep the order shareScreen,
    // saveTranscript, compact, setupComplete.
    struct Row
    {
        const char *name;
        QMap<QString, QVariant> stored;
        LearnerLevel level;
        AppLanguage language;
        bool shareScreen, saveTranscript, compact, setupComplete;
    };
    using K = QMap<QString, QVariant>;
    // Levels and language tags must match exactly: "Intermediate" reads as beginner and "es-es" as
    // English. Booleans differ by key: shareScreen accepts only a real Boolean, so the text "true"
    // leaves it off, while saveTranscript takes "true" and compactPanel takes 1.
    const Row rows[] = {
        { "nothing stored", K {}, LearnerLevel::Beginner, AppLanguage::english, false, false, false, false },
        { "intermediate", K { { "learnerLevel", "intermediate" } }, LearnerLevel::Intermediate, AppLanguage::english, false, false, false, false },
        { "advanced", K { { "learnerLevel", "advanced" } }, LearnerLevel::Advanced, AppLanguage::english, false, false, false, false },
        { "capitalised level", K { { "learnerLevel", "Intermediate" } }, LearnerLevel::Beginner, AppLanguage::english, false, false, false, false },
        { "empty level", K { { "learnerLevel", "" } }, LearnerLevel::Beginner, AppLanguage::english, false, false, false, false },
        { "level as a number", K { { "learnerLevel", 3 } }, LearnerLevel::Beginner, AppLanguage::english, false, false, false, false },
        { "pt-BR", K { { "spokenLanguage", "pt-BR" } }, LearnerLevel::Beginner, AppLanguage::portuguese, false, false, false, false },
        { "es-ES", K { { "spokenLanguage", "es-ES" } }, LearnerLevel::Beginner, AppLanguage::spanish, false, false, false, false },
        { "lower-case tag", K { { "spokenLanguage", "es-es" } }, LearnerLevel::Beginner, AppLanguage::english, false, false, false, false },
        { "language alone", K { { "spokenLanguage", "es" } }, LearnerLevel::Beginner, AppLanguage::english, false, false, false, false },
        { "leading space", K { { "spokenLanguage", " pt-BR" } }, LearnerLevel::Beginner, AppLanguage::english, false, false, false, false },
        { "shareScreen Boolean", K { { "shareScreen", true } }, LearnerLevel::Beginner, AppLanguage::english, true, false, false, false },
        { "shareScreen as a string", K { { "shareScreen", "true" } }, LearnerLevel::Beginner, AppLanguage::english, false, false, false, false },
        { "Boolean readings", K { { "saveTranscript", "true" }, { "compactPanel", 1 }, { "setupComplete", true } },
            LearnerLevel::Beginner, AppLanguage::english, false, true, true, true },
        { "compact while setup incomplete", K { { "compactPanel", true }, { "setupComplete", false } },
            LearnerLevel::Beginner, AppLanguage::english, false, false, true, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Made made = makeState(row.stored);
        const AppState &state = *made.state;
        EXPECT_EQ(state.level(), row.level);
        EXPECT_EQ(state.language(), row.language);
        // The current language is shared by the whole process, so each creation must set it.
        // Otherwise the Spanish of one row would still be there for the next row, which expects
        // English.
        EXPECT_EQ(vantle::L10n::currentLanguage(), row.language);
        EXPECT_EQ(state.shareScreen(), row.shareScreen);
        EXPECT_EQ(state.saveTranscript(), row.saveTranscript);
        EXPECT_EQ(state.compact(), row.compact);
        EXPECT_EQ(state.setupComplete(), row.setupComplete);
        EXPECT_EQ(state.phaseKind(), PhaseKind::Starting);
        EXPECT_FALSE(state.hasNotice());
        EXPECT_FALSE(state.hasPendingEdit());
        EXPECT_EQ(state.lines()->count(), 0);
        // A value that cannot be used is read as the default, but the default is not written back.
        // The comparison with `row.stored` shows that the learner's own entry is left as it was.
        EXPECT_TRUE(made.settings->writes.isEmpty());
        EXPECT_EQ(made.settings->values_, row.stored);
        EXPECT_EQ(state.voiceAudioForTesting(), nullptr) << "no audio device before the first start";
        EXPECT_EQ(state.bridge(), nullptr);
        EXPECT_FALSE(state.canTalk()) << "no backend client";
    }
}

TEST(AppStateSettings, EachSettingWritesInOrderAndPreviewSkipsWhatItShould)
{
    // `writes` is what an ordinary state must record, in order, and `previewWrites` what the same
    // call records once a sample scene is applied.
    struct Row
    {
        const char *name;
        std::function<void(AppState &)> act;
        QStringList writes;
        QStringList previewWrites;
    };
    // Setters write even when the value does not change: compact is false at the start, yet
    // setting false records "compactPanel=false". In a preview only the level and the transcript
    // choice are still written. Unknown texts from QML are dropped before reaching the store.
    const Row rows[] = {
        { "compact", [](AppState &s) { s.setCompact(true); }, { "compactPanel=true" }, {} },
        { "compact, same value", [](AppState &s) { s.setCompact(false); }, { "compactPanel=false" }, {} },
        { "setup off: panel first", [](AppState &s) { s.setSetupComplete(false); },
            { "compactPanel=false", "setupComplete=false" }, {} },
        { "setup on", [](AppState &s) { s.setSetupComplete(true); }, { "setupComplete=true" }, {} },
        { "level", [](AppState &s) { s.setLevel(LearnerLevel::Advanced); }, { "learnerLevel=advanced" },
            { "learnerLevel=advanced" } },
        { "level, same value", [](AppState &s) { s.setLevel(LearnerLevel::Beginner); },
            { "learnerLevel=beginner" }, { "learnerLevel=beginner" } },
        { "level from QML, unknown text", [](AppState &s) { s.setLevelText(QStringLiteral("expert")); }, {}, {} },
        { "share screen", [](AppState &s) { s.setShareScreen(true); }, { "shareScreen=true" }, {} },
        { "share screen off", [](AppState &s) { s.setShareScreen(false); }, { "shareScreen=false" }, {} },
        { "transcript", [](AppState &s) { s.setSaveTranscript(true); }, { "saveTranscript=true" },
            { "saveTranscript=true" } },
        { "language", [](AppState &s) { s.setLanguage(AppLanguage::spanish); }, { "spokenLanguage=es-ES" }, {} },
        { "language from QML, unknown tag", [](AppState &s) { s.setLanguageTag(QStringLiteral("es")); }, {}, {} },
        { "draft and sheet are not settings", [](AppState &s) {
             s.setDraft(QStringLiteral("hi"));
             s.setShowingSettings(true);
         }, {}, {} },
    };
    for (const Row &row : rows) {
        for (const bool preview : { false, true }) {
            SCOPED_TRACE(std::string(row.name) + (preview ? " (preview)" : ""));
            // A new state for each run keeps the writes of one row out of the next.
            Made made = makeState();
            if (preview)
                made.state->applyPreview(AppState::PreviewScene::noEditor, false);
            // Checked before the action, so that whatever the list holds afterwards comes from the
            // action alone.
            EXPECT_TRUE(made.settings->writes.isEmpty()) << "a scene writes nothing";
            row.act(*made.state);
            EXPECT_EQ(made.settings->writes, preview ? row.previewWrites : row.writes);
        }
    }
}

TEST(AppStateSettings, SetupOffSwitchesToTheFullPanelEvenInPreview)
{
    Made made = makeState();
    // The scene is asked for the compact panel, so there is something to switch back.
    made.state->applyPreview(AppState::PreviewScene::noEditor, true);
    ASSERT_TRUE(made.state->compact());
    made.state->setSetupComplete(false);
    // A preview skips only the write. The panel must still change, because setup is shown on the
    // full panel.
    EXPECT_FALSE(made.state->compact());
    EXPECT_TRUE(made.settings->writes.isEmpty());
}

TEST(AppStatePendingEdit, TheExpansionBelongsToTheEdit)
{
    // Each Op is one call on the state; a row plays its list in order on a new state.
    enum Op { Edit, OtherEdit, Spoke, NoEdit, Shrink, Expand };
    struct Row
    {
        const char *name;
        bool compactBefore;
        std::vector<Op> ops;
        bool compactAfter;
        QStringList writes;
    };
    // Compact at the start, Edit expands the panel and writes false, and NoEdit shrinks it and
    // writes true. If the learner shrinks and expands in between, those two writes come in the
    // middle, giving false, true, false, true. On a panel that was already full, Edit writes
    // nothing and NoEdit leaves the learner's own choice alone.
    const Row rows[] = {
        { "edit on the compact panel opens it, its end closes it", true, { Edit, NoEdit }, true,
            { "compactPanel=false", "compactPanel=true" } },
        { "edit on the full panel changes nothing", false, { Edit, NoEdit }, false, {} },
        { "a replacing edit keeps the expansion", true, { Edit, OtherEdit, NoEdit }, true,
            { "compactPanel=false", "compactPanel=true" } },
        { "the learner speaking changes nothing", true, { Edit, Spoke }, false, { "compactPanel=false" } },
        { "shrunk and expanded by hand: compact when the edit goes", true, { Edit, Shrink, Expand, NoEdit }, true,
            { "compactPanel=false", "compactPanel=true", "compactPanel=false", "compactPanel=true" } },
        { "arrived on the full panel, shrunk by hand: stays compact", false, { Edit, Shrink, NoEdit }, true,
            { "compactPanel=true" } },
        { "no edit before or after", true, { NoEdit }, true, {} },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The starting panel goes in as a stored value, so `writes` holds only what the operations
        // cause.
        Made made = makeState({ { "compactPanel", row.compactBefore } });
        AppState &state = *made.state;
        for (Op op : row.ops) {
            switch (op) {
            case Edit:
                state.setPendingEdit(sampleEdit());
                break;
            case OtherEdit:
                state.setPendingEdit(sampleEdit("b.py"));
                break;
            case Spoke: {
                // Takes a copy of the pending edit, so an Edit must come before Spoke in a row.
                // Setting it again with only the flag changed must not count as the end of the
                // edit, or the panel would shrink while the learner talks.
                auto edit = *state.pendingEdit();
                edit.learnerSpokeAfter = true;
                state.setPendingEdit(edit);
                break;
            }
            case NoEdit:
                state.setPendingEdit(std::nullopt);
                break;
            case Shrink:
                state.setCompact(true);
                break;
            case Expand:
                state.setCompact(false);
                break;
            }
        }
        EXPECT_EQ(state.compact(), row.compactAfter);
        // The whole list is compared, so an extra write fails the row even if the panel ends up
        // right.
        EXPECT_EQ(made.settings->writes, row.writes);
    }
}

TEST(AppStatePendingEdit, EqualityCountsTheActionAndTheFlag)
{
    auto a = sampleEdit();
    // Built separately from the first, so equality must come from the contents.
    auto b = sampleEdit();
    EXPECT_EQ(a, b);
    b.learnerSpokeAfter = true;
    EXPECT_NE(a, b);
    auto c = sampleEdit("b.py");
    EXPECT_NE(a, c);
    // A failure compares by its message as well as its kind, and one with an empty message is
    // still not the same as idle.
    EXPECT_EQ(Phase::failed("x"), Phase::failed("x"));
    EXPECT_NE(Phase::failed("x"), Phase::failed("y"));
    EXPECT_NE(Phase::failed(""), Phase::of(PhaseKind::Idle));
}

TEST(AppStateOrbMode, ModeOfEachPhaseAndItsNotifications)
{
    struct Row
    {
        Phase phase;
        bool consulting;
        OrbMode mode;
    };
    // Consulting changes the mode only in a live conversation, where it turns Live into Thinking.
    // Starting, a failure and Idle keep their mode although their rows have it on.
    const Row rows[] = {
        { Phase::of(PhaseKind::Starting), true, OrbMode::Booting },
        { Phase::of(PhaseKind::NeedsAPIKey), false, OrbMode::NeedsAttention },
        { Phase::failed(""), false, OrbMode::NeedsAttention },
        { Phase::failed("boom"), true, OrbMode::NeedsAttention },
        { Phase::of(PhaseKind::Idle), true, OrbMode::Idle },
        { Phase::of(PhaseKind::Listening), false, OrbMode::Speaking },
        { Phase::of(PhaseKind::Thinking), false, OrbMode::Thinking },
        { Phase::of(PhaseKind::Speaking), false, OrbMode::Speaking },
        { Phase::of(PhaseKind::Live), false, OrbMode::Live },
        { Phase::of(PhaseKind::Live), true, OrbMode::Thinking },
    };
    Made made = makeState();
    AppState &state = *made.state;
    EXPECT_EQ(state.orbMode(), OrbMode::Booting);
    // Attached after creation, so only the assignments in the loop are counted.
    QSignalSpy modes(&state, &AppState::orbModeChanged);
    for (const Row &row : rows) {
        state.setConsulting(row.consulting);
        state.setPhase(row.phase);
        EXPECT_EQ(state.orbMode(), row.mode) << int(row.phase.kind) << " consulting " << row.consulting;
    }
    // Ten rows with two assignments each make 20 signals, including those that leave the mode as
    // it was: turning consulting on while starting still gives Booting.
    EXPECT_EQ(modes.count(), 2 * int(std::size(rows))) << "every phase and consulting assignment notifies";
    // Reads the mode by property name, as QML does. The last row was live and consulting, hence
    // Thinking.
    EXPECT_EQ(state.property("orbMode").value<OrbMode>(), OrbMode::Thinking);
}

TEST(AppStatePreview, EachSceneFillsItsValuesAndStoresNothing)
{
    using S = AppState::PreviewScene;
    // `compactArg` is what the scene is asked for and `compact` what it shows; the two can differ.
    struct Row
    {
        S scene;
        bool compactArg;
        PhaseKind phase;
        OrbMode mode;
        bool compact, consulting, hasKey, setupComplete, shareScreen, hasEdit, hasNotice;
        int windows, lines, step;
    };
    // The setup scenes use the full panel whatever is asked: setupLanguage and setupKey get true
    // and still show false. The proposed edit is live and consulting at once, so its orb is
    // Thinking.
    const Row rows[] = {
        { S::liveConversation, true, PhaseKind::Live, OrbMode::Live, true, false, true, true, true, false, false, 1, 4, 0 },
        { S::noEditor, true, PhaseKind::Idle, OrbMode::Idle, true, false, true, true, false, false, false, 0, 0, 0 },
        { S::proposedEdit, false, PhaseKind::Live, OrbMode::Thinking, false, true, true, true, false, true, true, 1, 2, 0 },
        { S::setupLanguage, true, PhaseKind::Idle, OrbMode::Idle, false, false, false, false, false, false, false, 0, 0, 0 },
        { S::setupLevel, false, PhaseKind::Idle, OrbMode::Idle, false, false, false, false, false, false, false, 0, 0, 1 },
        { S::setupKey, true, PhaseKind::Idle, OrbMode::Idle, false, false, false, false, false, false, false, 0, 0, 2 },
    };
    // Chosen to differ from what the scenes show: stored Spanish against English on screen, and a
    // finished setup against the setup scenes. A value leaking in either direction would be
    // noticed.
    const QMap<QString, QVariant> learner { { "spokenLanguage", "es-ES" }, { "compactPanel", false },
        { "shareScreen", false }, { "setupComplete", true } };
    for (const Row &row : rows) {
        SCOPED_TRACE(int(row.scene));
        Made made = makeState(learner);
        AppState &state = *made.state;
        state.applyPreview(row.scene, row.compactArg);
        EXPECT_TRUE(state.isPreview());
        // The sample texts are English, so a scene overrides the stored es-ES for the state and
        // for the shared text tables.
        EXPECT_EQ(state.language(), AppLanguage::english);
        EXPECT_EQ(vantle::L10n::currentLanguage(), AppLanguage::english);
        EXPECT_EQ(state.phaseKind(), row.phase);
        EXPECT_EQ(state.orbMode(), row.mode);
        EXPECT_EQ(state.compact(), row.compact);
        EXPECT_EQ(state.consulting(), row.consulting);
        EXPECT_EQ(state.hasAPIKey(), row.hasKey);
        EXPECT_EQ(state.setupComplete(), row.setupComplete);
        EXPECT_EQ(state.shareScreen(), row.shareScreen);
        EXPECT_EQ(state.hasPendingEdit(), row.hasEdit);
        EXPECT_EQ(state.hasNotice(), row.hasNotice);
        EXPECT_EQ(state.editorWindows(), row.windows);
        EXPECT_EQ(state.lines()->count(), row.lines);
        EXPECT_EQ(state.previewSetupStep(), row.step);
        EXPECT_TRUE(made.settings->writes.isEmpty());
        // Compares the stored values too, since they must still be the learner's after the scene
        // has overridden them on screen.
        EXPECT_EQ(made.settings->values_, learner);
    }
}

TEST(AppStatePreview, SampleTextsAndEditAreExact)
{
    Made made = makeState();
    AppState &state = *made.state;
    state.applyPreview(AppState::PreviewScene::liveConversation, false);
    // A reference to the model's own lines, so it is used only until the next scene replaces them.
    const auto &live = state.lines()->lines();
    ASSERT_EQ(live.size(), 4u);
    EXPECT_EQ(live[0].text, QStringLiteral("why doesn\u2019t this function return anything?"));
    EXPECT_FALSE(live[0].fromNubo);
    EXPECT_TRUE(live[1].fromNubo);
    EXPECT_EQ(state.projectName(), QStringLiteral("shop-api"));
    EXPECT_TRUE(state.projectAccess());

    // Applied on top of the first scene, without a new state, so the checks also cover what one
    // scene leaves for the next.
    state.applyPreview(AppState::PreviewScene::proposedEdit, false);
    EXPECT_EQ(state.lines()->lines()[1].text, QStringLiteral("I\u2019d replace the loop with a direct sum. May I edit the file?"));
    ASSERT_TRUE(state.pendingEdit());
    const auto &action = state.pendingEdit()->action;
    EXPECT_EQ(action.kind, "propose_edit");
    EXPECT_EQ(action.filePath, "src/services/cart.py");
    EXPECT_EQ(action.range, (nubo::wire::LineRange { 10, 14 }));
    EXPECT_EQ(action.message, "Replaces the loop with sum() and returns the total.");
    // An optional that holds an empty text is not the same as one holding nothing, and the sample
    // edit must have the former.
    EXPECT_EQ(action.newText, std::optional<std::string>(""));
    EXPECT_EQ(action.originalText, std::optional<std::string>(""));
    EXPECT_FALSE(state.pendingEdit()->learnerSpokeAfter);
    EXPECT_EQ(state.noticeText(), QStringLiteral("Not found in the project: routes.py."));
    // The first scene turned access on, so this value shows that the edit scene assigns it.
    EXPECT_FALSE(state.projectAccess());

    // What a later scene does not assign keeps the earlier value.
    state.applyPreview(AppState::PreviewScene::noEditor, false);
    EXPECT_EQ(state.projectName(), QStringLiteral("shop-api"));
    // Unlike the project's name, the notice, the edit and the consulting flag are reset by each
    // scene applied here, so nothing of the proposed edit stays on screen.
    EXPECT_FALSE(state.hasNotice());
    EXPECT_FALSE(state.hasPendingEdit());
    EXPECT_FALSE(state.consulting());
    state.applyPreview(AppState::PreviewScene::setupKey, false);
    state.applyPreview(AppState::PreviewScene::liveConversation, false);
    // The step 2 comes from setupKey and survives the live scene, which on a new state shows step
    // 0. The key and the finished setup below are assigned by the live scene.
    EXPECT_EQ(state.previewSetupStep(), 2);
    EXPECT_TRUE(state.hasAPIKey());
    EXPECT_TRUE(state.setupComplete());
}

TEST(AppStateTranscript, ModelSignalsRowsAsTheyChange)
{
    vantle::TranscriptModel model;
    // Checks the model's signals against its contents as they happen and aborts at the first
    // mismatch, so it must exist before the first row is added.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Kept in a variable because its id is compared with the model's answer below.
    const auto first = vantle::Line::make(false, QStringLiteral("hi"));
    model.append(first);
    model.append(vantle::Line::make(true, QStringLiteral("hi")));
    // Appending must signal inserted rows and not a reset, which would make a view build all its
    // rows again.
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(reset.count(), 0);
    const QModelIndex row0 = model.index(0);
    EXPECT_EQ(model.data(row0, vantle::TranscriptModel::LineIdRole).toString(), first.id.toString(QUuid::WithoutBraces));
    EXPECT_EQ(model.data(model.index(1), vantle::TranscriptModel::FromNuboRole).toBool(), true);
    EXPECT_EQ(model.roleNames().value(vantle::TranscriptModel::TextRole), QByteArray("text"));
    EXPECT_NE(model.lines()[0], model.lines()[1]) << "same words, two lines";

    // Two lines replace two, so the rows stay and one dataChanged covers both of them.
    model.replace({ vantle::Line::make(true, QStringLiteral("a")), vantle::Line::make(true, QStringLiteral("b")) });
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    // Going from two lines to none changes the number of rows, and the model answers that with a
    // reset.
    model.replace({});
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(AppStateVoiceCallbacks, EachCallbackWritesWhatItShould)
{
    Made made = makeState();
    AppState &state = *made.state;
    // The callbacks are called by hand, as the voice would call them, so no connection or audio is
    // needed.
    RealtimeVoice &voice = *state.voiceForTesting();

    QSignalSpy edits(&state, &AppState::pendingEditChanged);
    voice.onSpeechStarted();
    EXPECT_EQ(edits.count(), 0) << "with no edit pending nothing is written";
    state.setPendingEdit(sampleEdit());
    // Sets the flag on the pending edit and must leave its action as it was, since that is what
    // the learner would be approving.
    voice.onSpeechStarted();
    ASSERT_TRUE(state.pendingEdit());
    EXPECT_TRUE(state.pendingEdit()->learnerSpokeAfter);
    EXPECT_EQ(state.pendingEdit()->action, sampleEdit().action);

    voice.onUserTranscript(QStringLiteral("why?"));
    voice.onAssistantTranscript(QStringLiteral("because"));
    ASSERT_EQ(state.lines()->count(), 2);
    EXPECT_FALSE(state.lines()->lines()[0].fromNubo);
    EXPECT_TRUE(state.lines()->lines()[1].fromNubo);

    voice.onNotice(QStringLiteral("mic lost"));
    EXPECT_EQ(state.noticeText(), QStringLiteral("mic lost"));

    // In this phase there is no live conversation to end, so an end without a reason must leave
    // both the phase and the earlier notice alone.
    state.setPhase(Phase::of(PhaseKind::Thinking));
    voice.onEnded(std::nullopt);
    EXPECT_EQ(state.phaseKind(), PhaseKind::Thinking);
    EXPECT_EQ(state.noticeText(), QStringLiteral("mic lost"));
    state.setPhase(Phase::of(PhaseKind::Live));
    // From Live, the same callback goes back to idle, and the given reason replaces the old
    // notice.
    voice.onEnded(QStringLiteral("dropped"));
    EXPECT_EQ(state.phaseKind(), PhaseKind::Idle);
    EXPECT_EQ(state.noticeText(), QStringLiteral("dropped"));

    RealtimeProtocol::FunctionCall call;
    // An unknown tool is answered with an error as JSON text, so the caller still gets a result
    // for its call.
    call.name = QStringLiteral("nothing_like_this");
    EXPECT_EQ(runTask(voice.onToolCall(call)), QStringLiteral(R"({"error":"Unknown tool."})"));
    state.shutdown();
    // The same call with the same unknown name now gets a different answer, so the check for
    // shutdown comes before the look at the tool's name.
    EXPECT_EQ(runTask(voice.onToolCall(call)), QStringLiteral(R"({"error":"the app is shutting down"})"));
}

TEST(AppStateVoiceCallbacks, AToolCallAfterTheStateIsGoneAnswersShuttingDown)
{
    Made made = makeState();
    // The voice goes with the state; its callback, copied out, may still be called.
    auto onToolCall = made.state->voiceForTesting()->onToolCall;
    // Destroys the state and its voice, so the copied callback must find out that they are gone
    // before it uses either.
    made.state.reset();
    RealtimeProtocol::FunctionCall call;
    call.name = QStringLiteral("consult_tutor");
    EXPECT_EQ(runTask(onToolCall(call)), QStringLiteral(R"({"error":"the app is shutting down"})"));
}

TEST(AppStateLanguage, SwitchChangesTheTablesAndResetsTheSession)
{
    // The panel starts compact so that the pending edit expands it. Dropping that edit in the
    // switch then has a visible effect.
    Made made = makeState({ { "compactPanel", true } });
    AppState &state = *made.state;
    state.setPendingEdit(sampleEdit());
    ASSERT_FALSE(state.compact());
    // The epoch is compared and not the session, as no backend runs here. A higher number shows
    // that the old session was given up.
    const quint64 epoch = state.sessionEpochForTesting();
    state.setLanguage(AppLanguage::portuguese);
    EXPECT_EQ(vantle::L10n::currentLanguage(), AppLanguage::portuguese);
    EXPECT_FALSE(state.hasPendingEdit());
    EXPECT_TRUE(state.compact()) << "the panel expanded for the dropped edit shrinks again";
    EXPECT_GT(state.sessionEpochForTesting(), epoch);
    EXPECT_EQ(state.phaseKind(), PhaseKind::Starting) << "no live conversation: phase left alone";
    EXPECT_FALSE(state.hasNotice());
    // By property name the language comes out as its tag, not as the enum.
    EXPECT_EQ(state.property("language").toString(), QStringLiteral("pt-BR"));

    // The same language again runs the whole switch again.
    const quint64 again = state.sessionEpochForTesting();
    state.setLanguageTag(QStringLiteral("pt-BR"));
    EXPECT_GT(state.sessionEpochForTesting(), again);
    // One write for each switch, the second one with an unchanged value.
    EXPECT_EQ(made.settings->writes.filter("spokenLanguage").size(), 2);
}

TEST(AppStateSettingsFile, JsonFileRoundTripsAndBrokenFilesReadAsDefaults)
{
    QTemporaryDir dir;
    // The Vantle folder does not exist yet, so the first write has to create it.
    const QString path = dir.path() + QStringLiteral("/Vantle/settings.json");
    {
        // This store ends with its block, so the values read next come from the file and not from
        // its memory.
        vantle::FileSettingsStore store(path);
        store.setValue(QStringLiteral("shareScreen"), true);
        store.setValue(QStringLiteral("learnerLevel"), QStringLiteral("advanced"));
    }
    {
        vantle::FileSettingsStore store(path);
        // The type must survive the file, because shareScreen counts only as a real Boolean and a
        // text "true" would read as off.
        EXPECT_EQ(store.value(QStringLiteral("shareScreen")).typeId(), QMetaType::Bool);
        EXPECT_EQ(store.value(QStringLiteral("learnerLevel")).toString(), QStringLiteral("advanced"));
        EXPECT_FALSE(store.contains(QStringLiteral("setupComplete")));
    }
    // A sample state's copy starts with the learner's values and never writes back.
    {
        vantle::FileSettingsStore learner(path);
        auto copy = vantle::MemorySettingsStore::copyOf(learner);
        EXPECT_EQ(copy->value(QStringLiteral("learnerLevel")).toString(), QStringLiteral("advanced"));
        AppState::Options options;
        options.settings = copy;
        options.voiceAudio = [] { return std::make_unique<FakeVoiceAudio>(); };
        AppState sample(options);
        EXPECT_EQ(sample.level(), LearnerLevel::Advanced);
        sample.setLevel(LearnerLevel::Beginner);
        // A new store reads the file again: the sample has moved to beginner, and the learner's
        // file must still say advanced.
        EXPECT_EQ(vantle::FileSettingsStore(path).value(QStringLiteral("learnerLevel")).toString(),
            QStringLiteral("advanced"));
    }
    // One text is no JSON at all; the other is valid JSON but an array, which has no keys to look
    // up.
    for (const QByteArray &broken : { QByteArray("not json"), QByteArray("[1,2]") }) {
        SCOPED_TRACE(broken.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(broken);
        // Closed so that the text is on disk before the store below reads the same path.
        file.close();
        auto store = std::make_shared<vantle::FileSettingsStore>(path);
        AppState::Options options;
        options.settings = store;
        options.voiceAudio = [] { return std::make_unique<FakeVoiceAudio>(); };
        AppState state(options);
        EXPECT_EQ(state.level(), LearnerLevel::Beginner);
        EXPECT_FALSE(state.shareScreen());
        // Opened again after the state was made. Falling back to defaults must not replace a file
        // the learner may still want to repair.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), broken) << "creation writes nothing";
    }
}

TEST(AppStateLiveVoice, ALevelChangeEndsTheConversationAndShutdownClosesNormally)
{
    FakeRealtimeServer server;
    ASSERT_TRUE(server.listen());
    auto settings = std::make_shared<RecordingSettings>();
    AppState::Options options;
    options.settings = settings;
    options.voiceAudio = [] { return std::make_unique<FakeVoiceAudio>(); };
    // Grants the microphone at once, so the start does not wait for a permission prompt.
    options.voiceOptions.requestMicrophone = []() -> QCoro::Task<bool> { co_return true; };
    AppState state(options);
    RealtimeVoice &voice = *state.voiceForTesting();
    // The address in the credentials is the fake server's, so the voice connects there.
    const nubo::wire::RealtimeCredentials credentials { "ek_test123", 1767225600, "gpt-realtime",
        server.url().toStdString() };

    // Brings up a conversation and can be used again after one has ended. The phase is set by hand
    // because the voice is started directly and not through the state.
    const auto goLive = [&] {
        // The count before the start tells the new connection from an earlier one. On the second
        // use it is already above 0, so waiting for any connection would end too soon.
        const int before = server.connectionCount();
        EXPECT_EQ(runTask(voice.start(credentials)), RealtimeVoice::StartOutcome::Live);
        EXPECT_TRUE(eventually([&] { return server.connectionCount() > before && server.current().socket; }));
        state.setPhase(Phase::of(PhaseKind::Live));
    };

    goLive();
    EXPECT_NE(state.voiceAudioForTesting(), nullptr) << "made at the first start";
    // Gives the level change an edit to drop, which is checked along with the end of the
    // conversation.
    state.setPendingEdit(sampleEdit());
    state.setLevel(LearnerLevel::Intermediate);
    EXPECT_FALSE(voice.isLive());
    EXPECT_EQ(state.phaseKind(), PhaseKind::Idle);
    EXPECT_EQ(state.noticeText(), vantle::Strings::english().conversationEndedForChange);
    EXPECT_FALSE(state.hasPendingEdit());

    goLive();
    state.shutdown();
    // The close travels over the socket after shutdown has returned, so the server needs time to
    // see it.
    EXPECT_TRUE(eventually([&] { return server.current().closed; }));
    // 1000 is the WebSocket code for a normal closure; a connection that was merely dropped would
    // not report it.
    EXPECT_EQ(server.current().closeCode, 1000);
    EXPECT_EQ(state.phaseKind(), PhaseKind::Live) << "shutdown changes no published value";
}

} // namespace
