// test-label: qt
// The settings sheet of the real panel over the booted state: a key typed into the sheet is
// stored by the real key store (the session's Secret Service, or the private file), the sheet
// closes and the backend program starts again with it, and the key shows up nowhere else. The
// transcript note names the folder the conversation is written to, and the saved-key prompt reads
// whole.
#include "ConsultRig.h"
#include "SavedKeyPrompt.h"
#include "StateRig.h"
#include "ViewHarness.h"
#include "text/Strings.h"

#include <NuboCore/KeyringStore.h>

#include <QDirIterator>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace vantle::views_testing;
using namespace staterig;
using vantle::AppState;
using vantle::PhaseKind;

namespace {

// A Qt message handler is a plain function and cannot capture anything, so its record and the
// handler it passes on to are globals. g_next is set while keepMessage is installed and put back
// to null afterwards.
QStringList g_messages;
QtMessageHandler g_next = nullptr;

// Keeps every message, of every kind, and passes it on (the harness fails the test on warnings).
void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_messages << message;
    if (g_next)
        g_next(type, context, message);
}

// The sheet is a window of its own, found by object name under the panel's window. Null means it
// has not been created; a window that is returned may still be hidden, so callers that wait for
// the sheet also check isVisible().
QQuickWindow *settingsWindow(ViewHarness &harness)
{
    for (QObject *object : objectsUnder(harness.window())) {
        if (object->objectName() == u"settingsWindow"_s)
            return qobject_cast<QQuickWindow *>(object);
    }
    return nullptr;
}

void clickIn(QQuickWindow *window, QQuickItem *item)
{
    // Mouse events need window coordinates, so the item's centre is mapped to the scene: an item
    // of 100 by 40 at (18, 200) is clicked at (68, 220).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

void typeIn(QQuickWindow *window, const QString &text)
{
    // Each character goes as a press and a release whose text carries it, with no key code. The
    // window hands key events to the item with active focus, so the target field must be clicked
    // first.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(window, &release);
    }
}

// Every file under `folder` whose bytes hold `secret`.
QStringList filesHolding(const QString &folder, const QString &secret)
{
    QStringList found;
    // Hidden files are asked for explicitly, as the iterator would otherwise skip them and a key
    // in a dot file would go unnoticed. The search is for the plain UTF-8 bytes of the secret.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (fileContents(path).contains(secret.toUtf8()))
            found << path;
    }
    return found;
}

// A regular file at `path`.
bool writeFile(const QString &path)
{
    QFile file(path);
    // An opened file is not enough: bytes must also have been written for this to count as
    // success.
    return file.open(QIODevice::WriteOnly) && file.write("not a folder") > 0;
}

// Must differ from kKey, the key the state boots with, so that a process or file holding one can
// be told from a process or file holding the other.
const QString kFresh = u"sk-fresh-abcdefghijklmnopqrstuvwx"_s;

// The booted state over `keys`, the fake backend program, and the panel with its sheet open.
struct SheetRig
{
    // The order of these three matters at the end: the harness goes first, then the state its
    // panel uses, then the rig with the folders.
    Rig rig;
    std::unique_ptr<AppState> state;
    std::unique_ptr<ViewHarness> harness;

    // The caller owns the store and must keep it alive as long as this rig. It is given a first
    // key before the boot, so that the state comes up Idle with a running backend; any other phase
    // fails the rig. The panel is loaded before the sheet is asked for, and true is returned once
    // the sheet is visible and has its key field.
    bool open(nubo::KeyStore *keys)
    {
        if (!runTask(keys->save(nubo::APIKeys { kKey })))
            return false;
        auto options = rig.options();
        options.keyStore = keys;
        state = std::make_unique<AppState>(options);
        runTask(state->boot());
        if (state->phaseKind() != PhaseKind::Idle)
            return false;
        state->setSetupComplete(true);
        harness = std::make_unique<ViewHarness>();
        const QVariantMap initial { { u"state"_s, QVariant::fromValue<QObject *>(state.get()) }, { u"width"_s, 360 },
            { u"height"_s, 600 } };
        if (!harness->load(u"PanelRoot"_s, initial, { 360, 600 }))
            return false;
        state->setShowingSettings(true);
        harness->settle();
        return waitFor([&] {
            QQuickWindow *window = settingsWindow(*harness);
            return window && window->isVisible() && itemNamed(window, u"keyField"_s);
        });
    }

    // Looked up again on each call, so no pointer to a closed sheet is kept. item() needs the
    // sheet's window to exist.
    QQuickWindow *window() { return settingsWindow(*harness); }
    QQuickItem *item(const QString &name) { return itemNamed(window(), name); }

    // Types the key and presses Save, but does not wait for the outcome: storing and restarting
    // happen afterwards, so each test waits for the state it expects.
    void saveKey(const QString &key)
    {
        QQuickItem *field = item(u"keyField"_s);
        // The field inside the secure field takes the clicks and the keys.
        clickIn(window(), field);
        typeIn(window(), key);
        // Lets the sheet take in the typed text before the click, since the Save button's state
        // depends on it.
        harness->settle();
        clickIn(window(), item(u"saveButton"_s));
    }
};

} // namespace

TEST(AppStatePanelSettings, AKeySavedInTheSheetGoesToTheKeyringAndTheBackendStartsWithIt)
{
    // A new service name for each run keeps the test away from the user's own keyring entries and
    // from those of another run.
    const QString service = u"VantleTest-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTemporaryDir storeDir;
    const QString file = storeDir.path() + u"/keys/api-keys.json"_s;
    nubo::KeyStore keys(nubo::makeSecretServiceKeyring(service, u"api-keys"_s, 5s), file, true);
    // The store can settle on another backend than the keyring it was offered. The checks below
    // would then be about the file, so the test is skipped.
    if (keys.backend() != nubo::KeyStore::Backend::Keyring)
        GTEST_SKIP() << "no Secret Service on this session";

    // The backend program writes a line of its own to its log, so the log's check has text to look at.
    ScopedEnv env { { "FAKE_BACKEND_TAG", "panel-settings" } };
    SheetRig sheet;
    ASSERT_TRUE(sheet.open(&keys));
    EXPECT_EQ(sheet.item(u"storageNote"_s)->property("text").toString(),
        vantle::Strings::forLanguage(vantle::AppLanguage::english).settingsKeysKeychain);
    // The restart is recognised by a changed process id, because the phase is Idle both before and
    // after it.
    const qint64 oldPid = sheet.state->backendForTesting()->pid();

    g_messages.clear();
    // Installed after the sheet is open, on top of the handler already in place, and before the
    // key is typed, so that the record covers typing, saving, restart and shutdown.
    g_next = qInstallMessageHandler(keepMessage);
    sheet.saveKey(kFresh);
    // The results are kept in variables and asserted later. A failed ASSERT returns from the test
    // at once, which here would leave keepMessage installed for the tests that follow.
    const bool closed = waitFor([&] { return !sheet.state->showingSettings(); }, 10000);
    // The backend pointer is checked before its id is read, since during a restart there may be no
    // backend for a moment.
    const bool restarted = eventually([&] {
        return sheet.state->phaseKind() == PhaseKind::Idle && sheet.state->backendForTesting()
            && sheet.state->backendForTesting()->pid() != oldPid;
    });
    sheet.harness->settle();
    const qint64 newPid = restarted ? sheet.state->backendForTesting()->pid() : 0;
    // The environment belongs to a running process, so it has to be read before the shutdown
    // below.
    const QList<QByteArray> environment = restarted ? environmentOf(newPid) : QList<QByteArray>();
    sheet.state->shutdown();
    qInstallMessageHandler(g_next);
    g_next = nullptr;

    EXPECT_TRUE(closed) << "the sheet closes after a good key";
    ASSERT_TRUE(restarted) << "the backend starts again";
    EXPECT_TRUE(environment.contains("NUBO_OPENAI_API_KEY=" + kFresh.toUtf8()));
    EXPECT_FALSE(sheet.state->hasNotice()) << sheet.state->noticeText().toStdString();
    // A second store over the same service and file, so the key is read back from the keyring and
    // not from anything the first store may still hold in memory.
    nubo::KeyStore reread(nubo::makeSecretServiceKeyring(service, u"api-keys"_s, 5s), file, true);
    EXPECT_EQ(runTask(reread.load()).openAI, kFresh) << "stored in the keyring";
    EXPECT_FALSE(QFile::exists(file)) << "and in the keyring alone";

    for (const QString &message : g_messages)
        EXPECT_FALSE(message.contains(kFresh)) << message.toStdString();
    // Run after the shutdown, so that what the backend and the state write on their way out is
    // searched as well.
    EXPECT_EQ(filesHolding(sheet.rig.dir.path(), kFresh), QStringList()) << "the config folder and backend.log";
    EXPECT_FALSE(fileContents(sheet.rig.support + u"/backend.log"_s).isEmpty()) << "the log was written";
    // Saves an empty set of keys under the test's service name, so that the fresh key is not left
    // in the session's keyring.
    runTask(keys.save(nubo::APIKeys {}));
}

TEST(AppStatePanelSettings, WithThePrivateFileChosenTheSheetSaysSoAndTheKeyIsInThatFileAlone)
{
    SheetRig sheet;
    ASSERT_TRUE(sheet.open(sheet.rig.keys.get()));
    ASSERT_EQ(sheet.rig.keys->backend(), nubo::KeyStore::Backend::PrivateFile);
    EXPECT_EQ(sheet.item(u"storageNote"_s)->property("text").toString(),
        vantle::Strings::forLanguage(vantle::AppLanguage::english).settingsKeysFile);

    sheet.saveKey(kFresh);
    ASSERT_TRUE(waitFor([&] { return !sheet.state->showingSettings(); }, 10000));
    ASSERT_TRUE(eventually([&] { return sheet.state->phaseKind() == PhaseKind::Idle; }));
    sheet.state->shutdown();
    // Comparing the whole list checks two things at once: the key did reach the private file, and
    // no other file under the rig's folder holds it.
    EXPECT_EQ(filesHolding(sheet.rig.dir.path(), kFresh), QStringList { sheet.rig.dir.path() + u"/keys/api-keys.json"_s });
}

TEST(AppStatePanelSettings, AStoreThatCannotWriteKeepsTheSheetOpenWithTheTypedKey)
{
    SheetRig sheet;
    ASSERT_TRUE(sheet.open(sheet.rig.keys.get()));
    // Taken before the failed save, to show afterwards that the same process is still running.
    const qint64 pid = sheet.state->backendForTesting()->pid();
    // A regular file where the key file's folder goes: the private file cannot be written.
    const QString folder = sheet.rig.dir.path() + u"/keys"_s;
    // The folder made by the first save has to go before a file can take its name. With a regular
    // file there, neither the folder nor a key file inside it can be created.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(writeFile(folder));

    sheet.saveKey(kFresh);
    // The Failed phase marks the end of the save attempt, so the sheet is examined after the error
    // and not while the save is still under way.
    ASSERT_TRUE(eventually([&] { return sheet.state->phaseKind() == PhaseKind::Failed; }, 5s));
    sheet.harness->settle();
    EXPECT_EQ(sheet.state->phase().message,
        vantle::Strings::forLanguage(vantle::AppLanguage::english).saveKeysFailed);
    EXPECT_TRUE(sheet.state->showingSettings()) << "the sheet stays open";
    ASSERT_NE(sheet.window(), nullptr);
    EXPECT_TRUE(sheet.window()->isVisible());
    EXPECT_EQ(sheet.item(u"keyField"_s)->property("text").toString(), kFresh) << "the typed key is kept";
    QObject *model = nullptr;
    // The sheet's model is recognised by having both a saving and a canSave property, so this test
    // needs no knowledge of its type.
    for (QObject *object : objectsUnder(sheet.window())) {
        if (object->metaObject()->indexOfProperty("saving") >= 0 && object->metaObject()->indexOfProperty("canSave") >= 0)
            model = object;
    }
    ASSERT_NE(model, nullptr);
    // A flag left on after the failure would keep the sheet busy, so it is checked along with the
    // button.
    EXPECT_FALSE(model->property("saving").toBool());
    EXPECT_TRUE(sheet.item(u"saveButton"_s)->isEnabled()) << "a second try is possible";
    EXPECT_EQ(sheet.state->backendForTesting()->pid(), pid) << "the running backend keeps the old key";
    EXPECT_TRUE(environmentOf(pid).contains("NUBO_OPENAI_API_KEY=" + kKey.toUtf8()));
    sheet.state->shutdown();
}

TEST(AppStatePanelSettings, TheTranscriptNoteNamesTheFolderTheConversationIsWrittenTo)
{
    QTemporaryDir places;
    const QString home = places.path() + u"/home/ana"_s;
    // Each row pairs the environment with the folder on disk and the text in the note. With the
    // data home at home + "/data", the day file lands in home + "/data/Vantle/transcripts" and the
    // note shows "~/data/Vantle/transcripts"; a data home outside the home is shown as the full
    // path.
    const struct
    {
        const char *what;
        QByteArray dataHome; // empty: unset
        QString folder; // where the day file lands
        QString shown; // in the note
    } rows[] = {
        { "no XDG_DATA_HOME", {}, home + u"/.local/share/Vantle/transcripts"_s,
            u"~/.local/share/Vantle/transcripts"_s },
        { "XDG_DATA_HOME in the home", (home + u"/data"_s).toUtf8(), home + u"/data/Vantle/transcripts"_s,
            u"~/data/Vantle/transcripts"_s },
        { "XDG_DATA_HOME elsewhere", (places.path() + u"/shared"_s).toUtf8(),
            places.path() + u"/shared/Vantle/transcripts"_s,
            places.path() + u"/shared/Vantle/transcripts"_s },
        { "a relative XDG_DATA_HOME is ignored", "relative/data",
            home + u"/.local/share/Vantle/transcripts"_s, u"~/.local/share/Vantle/transcripts"_s },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // Set before the state is booted, because the folder is worked out from these variables,
        // and declared first so that they are restored after the state is gone.
        ScopedEnv env { { "HOME", home.toUtf8() }, { "XDG_DATA_HOME", row.dataHome } };
        consultrig::Consult c;
        // The support folder as a real start finds it.
        c.adjust = [](AppState::Options &options) { options.supportDirectory.clear(); };
        ASSERT_TRUE(c.boot(consultrig::Json::object(), false));
        c.state->setSetupComplete(true);
        // Saving must be on before the question is sent, or there would be no day file to find.
        c.state->setSaveTranscript(true);
        runTask(c.state->sendTyped(u"why?"_s));
        // Checked on disk as well as in the note, so a note that names one folder while the text
        // goes to another fails the row.
        EXPECT_TRUE(QFileInfo(row.folder + u"/2025-03-15.md"_s).isFile()) << row.folder.toStdString();

        ViewHarness harness;
        const QVariantMap initial { { u"state"_s, QVariant::fromValue<QObject *>(c.state.get()) },
            { u"width"_s, 360 }, { u"height"_s, 600 } };
        ASSERT_TRUE(harness.load(u"PanelRoot"_s, initial, { 360, 600 }));
        c.state->setShowingSettings(true);
        QQuickItem *note = nullptr;
        // The condition also stores the item it finds, so note is set once the wait succeeds.
        ASSERT_TRUE(waitFor([&] {
            QQuickWindow *window = settingsWindow(harness);
            note = window && window->isVisible() ? itemNamed(window, u"transcriptNote"_s) : nullptr;
            return note != nullptr;
        }));
        EXPECT_EQ(note->property("text").toString(),
            u"Only the spoken text, in "_s + row.shown + u". Never code or screenshots."_s);
        // The sheet is closed and the panel settled while the state is still running; the shutdown
        // comes last in each row.
        c.state->setShowingSettings(false);
        harness.settle();
        c.state->shutdown();
    }
}

TEST(AppStatePanelSettings, TheSavedKeyPromptReadsWholeInEveryLanguage)
{
    SheetRig sheet;
    ASSERT_TRUE(sheet.open(sheet.rig.keys.get()));
    for (vantle::AppLanguage language : vantle::allAppLanguages) {
        SCOPED_TRACE(vantle::languageTag(language).toStdString());
        sheet.state->setLanguage(language);
        sheet.harness->settle();
        // Fetched again in each pass, since a change of language may rebuild parts of the sheet.
        QQuickItem *field = sheet.item(u"keyField"_s);
        ASSERT_NE(field, nullptr);
        // The sheet is 360 wide with 18 on each side, which leaves 324. The width must be the same
        // in each language, so a long prompt has to fit the field and not stretch it.
        EXPECT_EQ(field->width(), 360 - 2 * 18);
        savedkeyprompt::expectReadWhole(field, vantle::Strings::forLanguage(language).keySavedPlaceholder);
    }
    sheet.state->shutdown();
}
