// test-label: qt
// The setup wizard in the real panel over the real state: a key typed into the key step and saved
// through the state's key store and the fake backend program, and language taps heard by an editor
// over the real bridge. The saved-key prompt reads whole at the panel's width.
#include "SavedKeyPrompt.h"
#include "StateRig.h"
#include "ViewHarness.h"
#include "WarningCapture.h"

#include "text/Strings.h"
#include "views/SetupVM.h"

#include <EditorPeer.h>

#include <NuboCore/KeyringStore.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace staterig;
using nubo::fake::EditorPeer;
using testsupport::WarningCapture;
using vantle::AppLanguage;
using vantle::AppState;
using vantle::Phase;
using vantle::PhaseKind;
using vantle::SetupStep;
using vantle::SetupVM;
using vantle::Strings;
using vantle::views_testing::objectsUnder;
using vantle::views_testing::ViewHarness;
using vantle::views_testing::waitFor;

namespace {

// Two leading blanks and one trailing blank make the typed text 41 characters and the trimmed key
// 38, so the tests can tell which of the two was kept or stored.
const QString kTyped = u"  sk-proj-abcdefghijklmnopqrstuvwxyz0123 "_s;
// Must stay below kTyped: globals in one source file are initialised in order of definition, and
// this one reads the other.
const QString kTrimmed = kTyped.trimmed();

// Returns the first object with the name, or null when there is none or it is not a visual item.
// The search root lets a test look inside a single control.
QQuickItem *itemUnder(QObject *root, const QString &name)
{
    for (QObject *object : objectsUnder(root)) {
        if (object->objectName() == name)
            return qobject_cast<QQuickItem *>(object);
    }
    return nullptr;
}

// The panel's root over `state`, as the shell shows it, and the wizard in it.
class Panel
{
public:
    // A constructor cannot report a failed load, so it leaves the wizard pointer null; the tests
    // assert on wizard() before they use the panel. The panel holds a plain pointer to the state,
    // which therefore has to be declared first and outlive it.
    explicit Panel(AppState &state)
    {
        if (!m_harness.load(u"PanelRoot"_s,
                { { u"state"_s, QVariant::fromValue<QObject *>(&state) }, { u"width"_s, 340 }, { u"height"_s, 560 } },
                { 340, 560 }))
            return;
        // Lets the scene finish building before it is searched for the wizard's model.
        m_harness.settle();
        for (QObject *object : objectsUnder(m_harness.window())) {
            if (auto *model = qobject_cast<SetupVM *>(object))
                m_wizard = model;
        }
    }
    SetupVM *wizard() const { return m_wizard; }
    ViewHarness &harness() { return m_harness; }
    // The found item is used unchecked, so the name must belong to an item that exists at the
    // current step.
    QString text(const QString &name) { return m_harness.find(name)->property("text").toString(); }

    void click(const QString &name)
    {
        m_harness.click(m_harness.find(name));
        m_harness.settle();
    }
    // Expects a wizard on its first step: two Next clicks go from step 1 to 2 to 3, and step 3
    // asks for the key.
    bool reachKeyStep()
    {
        click(u"nextButton"_s);
        click(u"nextButton"_s);
        return m_wizard->step() == SetupStep::ApiKey;
    }
    // Types into the focused key field and presses Return there.
    void typeKeyAndReturn(const QString &key)
    {
        QQuickWindow *window = m_harness.window();
        window->requestActivate();
        // Key events need an active window, so activation comes before focus and typing. A failed
        // assertion here leaves just this helper; the calling test runs on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        m_harness.find(u"keyField"_s)->forceActiveFocus();
        m_harness.type(key);
        QTest::keyClick(window, Qt::Key_Return);
        m_harness.settle();
    }
    // Returns what the wait itself found. The scene is settled afterwards even on a timeout, so
    // later reads see updated items.
    bool waitUntil(const std::function<bool()> &done, int milliseconds = 15000)
    {
        const bool held = waitFor(done, milliseconds);
        m_harness.settle();
        return held;
    }

private:
    ViewHarness m_harness;
    SetupVM *m_wizard = nullptr;
};

// The kinds of message the peer has received, in order.
std::vector<std::string> kindsOf(const EditorPeer &peer)
{
    // One entry per message, with an empty string where the type is absent, so an index into
    // received() is also valid here.
    std::vector<std::string> kinds;
    for (const auto &message : peer.received())
        kinds.push_back(message.value("type", ""));
    return kinds;
}

} // namespace

TEST(AppStateWizard, AGoodKeyIsStoredInTheKeyringAndTheWizardMovesToTheMicrophone)
{
    // A fresh random service name keeps each run's entries apart from other runs and from keys
    // already in the session's keyring.
    const QString service = u"VantleTest-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    Rig rig;
    // Replaces the rig's own store, and has to come before rig.make() so that the state is built
    // over the keyring.
    rig.keys = std::make_unique<nubo::KeyStore>(
        nubo::makeSecretServiceKeyring(service, u"api-keys"_s, 5s), rig.dir.path() + u"/keys/api-keys.json"_s, true);
    // Without a usable keyring the store reports a different backend; the test is then skipped,
    // since its claims are about the keyring.
    if (rig.keys->backend() != nubo::KeyStore::Backend::Keyring)
        GTEST_SKIP() << "no Secret Service on this session";
    auto state = rig.make();
    runTask(state->boot());
    ASSERT_EQ(state->phaseKind(), PhaseKind::NeedsAPIKey);
    ASSERT_FALSE(state->setupComplete());

    Panel panel(*state);
    ASSERT_NE(panel.wizard(), nullptr);
    ASSERT_TRUE(panel.reachKeyStep());
    panel.typeKeyAndReturn(kTyped);
    // Saving goes on after Return has been handled, so the step has to be waited for.
    ASSERT_TRUE(panel.waitUntil([&] { return panel.wizard()->step() == SetupStep::Microphone; }));
    EXPECT_FALSE(panel.wizard()->saving());
    EXPECT_TRUE(panel.wizard()->keyProblem().isEmpty());
    EXPECT_EQ(panel.text(u"stepCounter"_s), u"STEP 4 OF 7"_s);
    EXPECT_NE(itemUnder(panel.harness().window(), u"micAllowButton"_s), nullptr);

    EXPECT_TRUE(state->hasAPIKey());
    EXPECT_EQ(state->phaseKind(), PhaseKind::Idle) << "the backend was started with the key";
    // A second store over the same service and path reads the key back independently of the store
    // that saved it.
    nubo::KeyStore reread(nubo::makeSecretServiceKeyring(service, u"api-keys"_s, 5s), rig.keys->filePath(), true);
    EXPECT_EQ(runTask(reread.load()).openAI, kTrimmed) << "the trimmed key, in the keyring";
    EXPECT_FALSE(QFile::exists(rig.keys->filePath()));
    // Checks the running child process itself: it was given the 38-character key, without the
    // typed blanks.
    EXPECT_TRUE(environmentOf(state->backendForTesting()->pid()).contains("NUBO_OPENAI_API_KEY=" + kTrimmed.toUtf8()));

    // Back on the key step the field is empty and says a key is stored.
    panel.click(u"backButton"_s);
    QQuickItem *field = panel.harness().find(u"keyField"_s);
    ASSERT_NE(field, nullptr);
    // The stored key is not put back into the field; the prompt alone tells the learner that there
    // is one.
    EXPECT_EQ(field->property("length").toInt(), 0);
    EXPECT_EQ(itemUnder(field, u"secureFieldPrompt"_s)->property("text").toString(),
        Strings::english().keySavedPlaceholder);

    state->shutdown();
    // Overwrites the entry under the random service name so the test key does not stay in the
    // keyring.
    runTask(reread.save(nubo::APIKeys {}));
}

TEST(AppStateWizard, AStoreThatRefusesTheKeyKeepsTheWizardOnTheKeyStepWithTheText)
{
    Rig rig;
    // Root ignores mode bits: a regular file where the store's folder goes stops the write.
    QFile blocker(rig.dir.path() + u"/keys"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto state = rig.make();
    runTask(state->boot());
    ASSERT_EQ(state->phaseKind(), PhaseKind::NeedsAPIKey);

    Panel panel(*state);
    ASSERT_NE(panel.wizard(), nullptr);
    ASSERT_TRUE(panel.reachKeyStep());
    panel.typeKeyAndReturn(kTyped);
    // Both halves are needed: saving() can also be false before the save has begun, so the problem
    // text marks that it ended.
    ASSERT_TRUE(panel.waitUntil([&] { return !panel.wizard()->saving() && !panel.wizard()->keyProblem().isEmpty(); }));
    EXPECT_EQ(panel.wizard()->step(), SetupStep::ApiKey);
    EXPECT_EQ(panel.text(u"keyProblem"_s), Strings::english().saveKeysFailed);
    EXPECT_TRUE(panel.harness().find(u"keyProblem"_s)->isVisible());
    // The length is 41, not 38: the text stays exactly as typed, ready for another try.
    EXPECT_EQ(panel.harness().find(u"keyField"_s)->property("length").toInt(), kTyped.size()) << "the text is kept";
    EXPECT_TRUE(panel.harness().find(u"keyField"_s)->isEnabled());
    EXPECT_EQ(state->phase(), Phase::failed(Strings::english().saveKeysFailed));
    EXPECT_FALSE(state->hasAPIKey());
    EXPECT_EQ(state->backendForTesting(), nullptr);
    state->shutdown();
}

TEST(AppStateWizard, ABackendThatNeverComesUpStillMovesTheWizardOn)
{
    const struct
    {
        const char *name;
        bool program;
        // A function rather than a string, because the first row's message is worked out from the
        // rig, which is built anew in each round.
        std::function<QString(const Rig &)> failure;
    } rows[] = {
        { "never healthy", true, [](const Rig &rig) { return rig.noResponse(Strings::english()); } },
        { "no backend program", false, [](const Rig &) { return Strings::english().backendMissing; } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Set before the state exists, so that the backend program inherits it when it is started.
        ScopedEnv env { { "FAKE_BACKEND_HEALTHY_AT", "never" } };
        Rig rig;
        // Has to precede rig.options(), which is where the state's settings are taken from.
        if (!row.program)
            rig.program.clear();
        auto options = rig.options();
        // Few attempts keep the row that never turns healthy from lasting long.
        options.healthAttempts = 3;
        AppState state(options);
        runTask(state.boot());
        ASSERT_EQ(state.phaseKind(), PhaseKind::NeedsAPIKey);

        Panel panel(state);
        ASSERT_NE(panel.wizard(), nullptr);
        ASSERT_TRUE(panel.reachKeyStep());
        panel.typeKeyAndReturn(kTyped);
        ASSERT_TRUE(panel.waitUntil([&] { return panel.wizard()->step() == SetupStep::Microphone; }));
        EXPECT_TRUE(panel.harness().warnings().take().isEmpty());
        EXPECT_FALSE(panel.wizard()->saving());
        EXPECT_TRUE(panel.wizard()->keyProblem().isEmpty());
        EXPECT_TRUE(state.hasAPIKey());
        EXPECT_EQ(runTask(rig.keys->load()).openAI, kTrimmed);
        // Storing the key and starting the backend are judged apart: the wizard moves on and the
        // key is kept, while the phase carries the failure.
        EXPECT_EQ(state.phase(), Phase::failed(row.failure(rig)))
            << "the backend's trouble shows in the phase";
        state.shutdown();
    }
}

// Support and settings folders the app cannot use: the badge says only ERROR, its help says why,
// and the log names the failed call's own reason.
TEST(AppStateWizard, UnusableFoldersShowTheReasonAsTheStatusBadgesHelp)
{
    Rig rig;
    // A regular file where both folders' parent should be stops root too.
    const QString blocker = rig.dir.path() + u"/blocked"_s;
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto options = rig.options();
    options.supportDirectory = blocker + u"/share/Vantle"_s;
    options.settings
        = std::make_shared<vantle::FileSettingsStore>(blocker + u"/config/Vantle/settings.json"_s);
    AppState state(options);
    // Capturing starts before boot because the token failure is logged during it.
    const WarningCapture warnings;
    runTask(state.boot());
    ASSERT_EQ(state.phase(), Phase::failed(Strings::english().tokenFailed));
    state.setShareScreen(true); // a settings write that fails

    Panel panel(state);
    ASSERT_NE(panel.wizard(), nullptr);
    EXPECT_EQ(panel.text(u"statusWord"_s), u"ERROR"_s);
    QQuickItem *tip = panel.harness().find(u"statusTip"_s);
    EXPECT_EQ(tip->property("text").toString(), Strings::english().tokenFailed);
    // The pointer goes to the status word, not to the tip, and the tip's shown property is then
    // waited for.
    panel.harness().hover(panel.harness().sceneCentre(panel.harness().find(u"statusWord"_s)));
    EXPECT_TRUE(waitFor([&] { return tip->property("shown").toBool(); }));

    const QString notAFolder = blocker + u" is not a folder"_s;
    EXPECT_TRUE(warnings.joined().contains(u"device token"_s)) << warnings.joined().toStdString();
    // One match comes from the token during boot and one from the settings write above, so a
    // repeated report would fail the count.
    EXPECT_EQ(warnings.joined().count(notAFolder), 2) << "the token's and the settings' own reasons";
    state.shutdown();
}

TEST(AppStateWizard, EveryLanguageTapTellsTheEditorThenClearsItsActions)
{
    Rig rig; // no key: the bridge is up, no backend
    auto options = rig.options();
    AppState state(options);
    runTask(state.boot());
    ASSERT_EQ(state.phaseKind(), PhaseKind::NeedsAPIKey);
    // Read after boot, since the peer needs the token from the state's support folder to
    // authenticate.
    EditorPeer peer(fileContents(rig.support + u"/device-token"_s).trimmed().toStdString());
    ASSERT_TRUE(peer.connectAndAuthenticate(options.bridgePort));
    // The state must have counted the editor before the first tap, or the message could go out
    // with nobody listening.
    ASSERT_TRUE(eventually([&] { return state.editorWindows() == 1; }));

    Panel panel(state);
    ASSERT_NE(panel.wizard(), nullptr);
    for (int tap = 1; tap <= 2; ++tap) {
        SCOPED_TRACE(tap);
        // Marks where this tap's messages begin, leaving out those from connecting and from the
        // earlier tap.
        const std::size_t before = peer.received().size();
        panel.click(u"languageRow1"_s);
        // The count is cumulative: one clear_actions after the first tap, two after the second.
        ASSERT_TRUE(eventually([&] { return peer.receivedOfType("clear_actions").size() >= std::size_t(tap); }));
        // Gives a surplus message time to arrive, so the exact comparison below can catch it.
        spin(100ms);
        const std::vector<std::string> kinds = kindsOf(peer);
        const std::vector<std::string> fresh(kinds.begin() + std::ptrdiff_t(before), kinds.end());
        // The second tap picks the language already in use and must still send both messages, in
        // this order.
        EXPECT_EQ(fresh, (std::vector<std::string> { "language", "clear_actions" }));
        EXPECT_EQ(peer.receivedOfType("language").back().value("tag", ""), "es-ES");
        EXPECT_EQ(rig.settings->value(u"spokenLanguage"_s), QVariant(u"es-ES"_s));
        EXPECT_EQ(panel.wizard()->step(), SetupStep::Language);
        EXPECT_EQ(panel.text(u"stepCounter"_s), Strings::spanish().setupStep(1, 7));
    }
    state.shutdown();
}

TEST(AppStateWizard, ALanguageTapInASampleSceneSendsAndStoresNothing)
{
    Rig rig;
    auto options = rig.options();
    AppState state(options);
    runTask(state.boot());
    EditorPeer peer(fileContents(rig.support + u"/device-token"_s).trimmed().toStdString());
    ASSERT_TRUE(peer.connectAndAuthenticate(options.bridgePort));
    ASSERT_TRUE(eventually([&] { return state.editorWindows() == 1; }));
    state.applyPreview(AppState::PreviewScene::setupLanguage, false);
    // Lets messages still under way arrive before the baseline is taken.
    spin(100ms);
    const std::size_t before = peer.received().size();

    Panel panel(state);
    ASSERT_NE(panel.wizard(), nullptr);
    panel.click(u"languageRow1"_s);
    panel.click(u"languageRow1"_s);
    // Silence cannot be waited for as an event, so the test allows a fixed time in which a message
    // would show up.
    spin(300ms);
    EXPECT_EQ(peer.received().size(), before) << "nothing reached the editor";
    // An invalid QVariant means that no value is stored under the setting.
    EXPECT_EQ(rig.settings->value(u"spokenLanguage"_s), QVariant());
    EXPECT_EQ(state.language(), AppLanguage::spanish);
    EXPECT_EQ(panel.text(u"stepCounter"_s), Strings::spanish().setupStep(1, 7)) << "the texts follow the tap";
    state.shutdown();
}

TEST(AppStateWizard, TheSavedKeyPromptReadsWholeInEveryLanguageAtThePanelsWidth)
{
    Rig rig;
    ASSERT_TRUE(rig.storeKey(kTrimmed));
    auto state = rig.make();
    runTask(state->boot());
    ASSERT_TRUE(state->hasAPIKey());
    for (AppLanguage language : vantle::allAppLanguages) {
        SCOPED_TRACE(vantle::languageTag(language).toStdString());
        state->setLanguage(language);
        // Reopens the setup for each round, although a key is already stored.
        state->setSetupComplete(false);
        // A new panel per language starts on the first step again, as reachKeyStep() requires.
        Panel panel(*state);
        ASSERT_NE(panel.wizard(), nullptr);
        ASSERT_TRUE(panel.reachKeyStep());
        QQuickItem *field = panel.harness().find(u"keyField"_s);
        ASSERT_NE(field, nullptr);
        savedkeyprompt::expectReadWhole(field, Strings::forLanguage(language).keySavedPlaceholder);
    }
    state->shutdown();
}
