// test-label: qt
// Boot, backend start and key saving against the fake backend program as a real child.
#include "StateRig.h"

#include <EditorPeer.h>

#include "text/L10n.h"
#include "text/Strings.h"

#include <NuboCore/EditorBridge.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

using vantle::AppLanguage;
using vantle::AppState;
using vantle::Phase;
using vantle::PhaseKind;
using vantle::Strings;
using namespace staterig;
using namespace Qt::Literals::StringLiterals;
using nubo::fake::EditorPeer;

namespace {

// The phases a state went through, in order.
struct PhaseLog
{
    // Holds the phases reported after the log was attached; the phase the state already had is not
    // in it.
    std::vector<Phase> seen;
    explicit PhaseLog(AppState &state)
    {
        // The connection has no context object, so the lambda runs directly inside the emit and
        // reads the phase that was just set. It keeps this log's address, so the log must not be
        // moved or copied while phases still change.
        QObject::connect(&state, &AppState::phaseChanged, [this, &state] { seen.push_back(state.phase()); });
    }
    // Compares the kind alone, so a failed phase matches whatever its message says.
    bool contains(PhaseKind kind) const
    {
        return std::any_of(seen.begin(), seen.end(), [&](const Phase &p) { return p.kind == kind; });
    }
};

// Counts the health requests the fake backend wrote to its record, one JSON object per line. A
// record that cannot be opened counts as no checks.
int healthChecks(const QString &record)
{
    int count = 0;
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Parsing without exceptions turns the empty piece after the last newline, or a
        // half-written line, into a discarded value instead of a throw.
        const auto json = nlohmann::json::parse(line.toStdString(), nullptr, false);
        // is_object() has to come first: value() throws on anything that is not an object.
        if (json.is_object() && json.value("event", "") == "request"
            && json.value("path", "").find("health") != std::string::npos)
            ++count;
    }
    return count;
}

TEST(AppStateBoot, BootsToIdleAndShutdownEndsTheChild)
{
    Rig rig;
    ASSERT_TRUE(rig.storeKey(kKey));
    auto state = rig.make();
    // Attached before boot so that both the clearing and the setting of the client are counted.
    QSignalSpy clients(state.get(), &AppState::clientChanged);
    runTask(state->boot());
    EXPECT_EQ(state->phaseKind(), PhaseKind::Idle);
    EXPECT_TRUE(state->hasAPIKey());
    EXPECT_TRUE(state->hasClientForTesting());
    EXPECT_GE(clients.count(), 2) << "cleared when the start began, set when it answered";
    EXPECT_TRUE(state->setupComplete()) << "a key saved before the flag existed";

    // With a client: talking is allowed in every phase but these four.
    QSignalSpy talk(state.get(), &AppState::canTalkChanged);
    const std::pair<PhaseKind, bool> talkRows[] = { { PhaseKind::Idle, true }, { PhaseKind::Starting, false },
        { PhaseKind::NeedsAPIKey, false }, { PhaseKind::Listening, false }, { PhaseKind::Thinking, false },
        { PhaseKind::Speaking, true }, { PhaseKind::Live, true }, { PhaseKind::Failed, true } };
    for (const auto &[kind, allowed] : talkRows) {
        // A failed phase carries a message, so it cannot come from Phase::of() like the rest.
        state->setPhase(kind == PhaseKind::Failed ? Phase::failed("x") : Phase::of(kind));
        EXPECT_EQ(state->canTalk(), allowed) << int(kind);
    }
    // The signal follows each setPhase() call, not each change of the answer: eight rows give
    // eight signals, although the answer stays false from Starting through Thinking.
    EXPECT_EQ(talk.count(), int(std::size(talkRows)));
    // The loop ends in Failed; Idle is put back because the check after shutdown expects to find
    // it unchanged.
    state->setPhase(Phase::of(PhaseKind::Idle));
    EXPECT_EQ(rig.settings->value("setupComplete"), QVariant(true));
    EXPECT_EQ(fileContents(rig.support + "/device-token").trimmed().size(), 64);
    ASSERT_NE(state->bridge(), nullptr);

    // This pointer is used again after shutdown() for the pid file's path, so shutdown must end
    // the child without destroying the backend object.
    auto *backend = state->backendForTesting();
    const qint64 pid = backend->pid();
    // The pid file holds the bare decimal number, with no newline: pid 4711 is the four bytes
    // "4711".
    EXPECT_EQ(fileContents(backend->pidFilePath()), QByteArray::number(pid));
    // The key reaches the child through its environment, so the running process itself is asked
    // what it was given.
    EXPECT_TRUE(environmentOf(pid).contains("NUBO_OPENAI_API_KEY=" + kKey.toUtf8()));

    // A second boot does nothing.
    runTask(state->boot());
    // An unchanged pid shows that the child was neither restarted nor replaced.
    EXPECT_EQ(state->backendForTesting()->pid(), pid);

    state->shutdown();
    EXPECT_FALSE(processAlive(pid));
    EXPECT_FALSE(QFile::exists(backend->pidFilePath()));
    EXPECT_EQ(state->phaseKind(), PhaseKind::Idle) << "shutdown changes no published value";
    state->shutdown(); // twice: harmless
}

TEST(AppStateBoot, KeyAndSetupReadings)
{
    struct Row
    {
        const char *name;
        // nullopt writes no key file; a null string writes a file whose key is empty. Both must
        // boot to NeedsAPIKey.
        std::optional<QString> storedKey;
        QMap<QString, QVariant> settings;
        PhaseKind phase;
        bool hasKey, setupComplete, compact;
        // What the settings must hold after boot. An invalid QVariant means boot must not have
        // written the flag at all.
        QVariant storedSetup;
    };
    using K = QMap<QString, QVariant>;
    // A stored flag wins over the presence of a key: with a key and a stored false, setup stays
    // incomplete. The test above covers the other case, a key with no flag stored, which boot
    // turns into true.
    const Row rows[] = {
        { "no key", std::nullopt, K { { "compactPanel", true } }, PhaseKind::NeedsAPIKey, false, false, false, QVariant() },
        { "empty stored key is none", QString(), K {}, PhaseKind::NeedsAPIKey, false, false, false, QVariant() },
        { "key, setup stored false", kKey, K { { "setupComplete", false }, { "compactPanel", true } }, PhaseKind::Idle,
            true, false, false, QVariant(false) },
        { "key, setup complete keeps compact", kKey, K { { "setupComplete", true }, { "compactPanel", true } },
            PhaseKind::Idle, true, true, true, QVariant(true) },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        for (auto it = row.settings.begin(); it != row.settings.end(); ++it)
            rig.settings->setValue(it.key(), it.value());
        if (row.storedKey) {
            ASSERT_TRUE(nubo::KeyStore::saveFile(nubo::APIKeys { row.storedKey }, rig.keys->filePath()));
        }
        auto state = rig.make();
        runTask(state->boot());
        EXPECT_EQ(state->phaseKind(), row.phase);
        EXPECT_EQ(state->hasAPIKey(), row.hasKey);
        EXPECT_EQ(state->setupComplete(), row.setupComplete);
        EXPECT_EQ(state->compact(), row.compact);
        EXPECT_EQ(rig.settings->value("setupComplete"), row.storedSetup);
        // Until setup is complete the compact panel is forced off. The first and third rows start
        // with true and end with false; the second starts with no value and still gets false
        // written.
        if (!row.setupComplete) {
            EXPECT_EQ(rig.settings->value("compactPanel"), QVariant(false)) << "written even when already false";
        }
        // Without a key no backend object is even created, so there is no child to stop later.
        if (row.phase == PhaseKind::NeedsAPIKey) {
            EXPECT_EQ(state->backendForTesting(), nullptr);
        }
        state->shutdown();
    }
}

TEST(AppStateBoot, NoTokenMeansNothingElseStarts)
{
    Rig rig(/*useKeyring=*/true);
    rig.settings->setValue("spokenLanguage", "es-ES");
    // A plain file in the way blocks the folder even for root, whom permission bits would not
    // stop.
    QFile blocker(rig.support);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    auto state = rig.make();
    runTask(state->boot());
    // The message is in Spanish, so the stored language is already in use when this early failure
    // is reported.
    EXPECT_EQ(state->phase(), Phase::failed(Strings::spanish().tokenFailed));
    EXPECT_EQ(state->bridge(), nullptr);
    EXPECT_EQ(state->backendForTesting(), nullptr);
    EXPECT_EQ(rig.keyring->reads, 0) << "no key load";
    EXPECT_FALSE(state->hasNotice());
}

TEST(AppStateBoot, BusyBridgePortLeavesANoticeAndBootGoesOn)
{
    Rig rig;
    ASSERT_TRUE(rig.storeKey(kKey));
    // The options are taken once, so the port occupied below is the very one the state will try to
    // bind.
    auto options = rig.options();
    // Lives to the end of the test, so the port stays taken for the whole boot.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, options.bridgePort));
    AppState state(options);
    runTask(state.boot());
    EXPECT_EQ(state.noticeText(), vantle::Strings::english().portBusy);
    // The busy port shows up as a notice and not as a failed phase: the backend still starts and
    // the app is usable without editors.
    EXPECT_EQ(state.phaseKind(), PhaseKind::Idle);
    EXPECT_EQ(state.editorWindows(), 0);
    state.shutdown();
}

TEST(AppStateBackendStart, LaunchFailures)
{
    QTemporaryDir scripts;
    const QString badInterpreter = scripts.path() + "/backend";
    {
        // The block closes the file, which flushes the script before anything tries to run it.
        QFile file(badInterpreter);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/nonexistent/interpreter\n");
    }
    ::chmod(QFile::encodeName(badInterpreter).constData(), 0755);
    struct Row
    {
        const char *name;
        QString program;
        QByteArray exitCode;
        PhaseKind phaseKindAfter;
        // A function, because one of the texts depends on the rig, and each rig is made only
        // inside the loop.
        std::function<QString(const Rig &)> text; // in Portuguese
        // A missing program fails before Starting is ever shown; the other two rows get as far as
        // launching, so Starting must come first.
        bool passesStarting;
    };
    const Strings &pt = Strings::portuguese();
    const Row rows[] = {
        { "no program", QString(), {}, PhaseKind::Failed, [&](const Rig &) { return pt.backendMissing; },
            false },
        { "missing interpreter", badInterpreter, {}, PhaseKind::Failed,
            [&](const Rig &) { return pt.backendStartFailed; }, true },
        { "child exits at once", QStringLiteral(NUBO_FAKE_BACKEND), "3", PhaseKind::Failed,
            [&](const Rig &rig) { return rig.noResponse(pt); }, true },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Set before boot, since the child inherits the environment as it is when it is launched.
        ScopedEnv env { { "FAKE_BACKEND_EXIT", row.exitCode } };
        Rig rig;
        rig.settings->setValue("spokenLanguage", "pt-BR");
        rig.program = row.program;
        ASSERT_TRUE(rig.storeKey(kKey));
        auto state = rig.make();
        PhaseLog log(*state);
        runTask(state->boot());
        EXPECT_EQ(state->phase(), Phase::failed(row.text(rig)));
        EXPECT_EQ(log.contains(PhaseKind::Starting), row.passesStarting);
        EXPECT_FALSE(state->hasClientForTesting());
        state->shutdown();
    }
}

// The folder named is the one the log is in: XDG_DATA_HOME's where it is set, the home as "~".
TEST(AppStateBackendStart, ABackendThatDoesNotAnswerNamesTheFolderItsLogIsIn)
{
    QTemporaryDir home;
    // Beside the home, under a name that starts with the home's own.
    QTemporaryDir elsewhere(home.path() + u"-elsewhere-XXXXXX"_s);
    const struct
    {
        const char *name;
        // The first row gives an empty value, which the XDG rules treat like an unset one, so the
        // default folder under the home applies.
        QString dataHome; // XDG_DATA_HOME
        QString shown;
    } rows[] = {
        { "not set", QString(), u"~/.local/share/Vantle"_s },
        { "under the home", home.path() + u"/data"_s, u"~/data/Vantle"_s },
        { "outside the home", elsewhere.path() + u"/data"_s, elsewhere.path() + u"/data/Vantle"_s },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ScopedEnv env { { "FAKE_BACKEND_EXIT", "3" }, { "HOME", QFile::encodeName(home.path()) },
            { "XDG_DATA_HOME", QFile::encodeName(row.dataHome) } };
        Rig rig;
        ASSERT_TRUE(rig.storeKey(kKey));
        auto options = rig.options();
        options.supportDirectory.clear(); // where the learner's own app keeps it
        AppState state(options);
        runTask(state.boot());
        EXPECT_EQ(state.phase(), Phase::failed(Strings::english().backendNoResponse(row.shown)));
        // Turns the shown name back into a real path: with a home of /tmp/h, "~/data/Vantle"
        // becomes "/tmp/h/data/Vantle". The check then proves the message points at a log that
        // exists.
        QString folder = row.shown;
        if (folder.startsWith(u'~'))
            folder.replace(0, 1, home.path());
        EXPECT_TRUE(QFileInfo::exists(folder + u"/backend.log"_s)) << folder.toStdString();
        state.shutdown();
    }
}

TEST(AppStateBackendStart, MissedChecksAreCountedAndTheChildIsLeftRunning)
{
    struct Row
    {
        const char *name;
        QByteArray healthyAt;
        std::string script;
        int attempts;
    };
    // A 204 counts as a miss just like a 500, so a status in the success range is not enough, and
    // a 301 does not pass either.
    const Row rows[] = {
        { "never healthy", "never", "", 50 },
        { "500", "", R"({"health":[{"status":500}]})", 3 },
        { "204", "", R"({"health":[{"status":204}]})", 3 },
        { "301", "", R"({"health":[{"status":301,"body":""}]})", 3 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        // The record lies in the rig's own folder, which is why the rig is made before the
        // environment here.
        const QString record = rig.dir.path() + "/record.jsonl";
        ScopedEnv env { { "FAKE_BACKEND_HEALTHY_AT", row.healthyAt }, { "FAKE_BACKEND_SCRIPT", QByteArray::fromStdString(row.script) },
            { "FAKE_BACKEND_RECORD", QFile::encodeName(record) } };
        ASSERT_TRUE(rig.storeKey(kKey));
        auto options = rig.options();
        options.healthAttempts = row.attempts;
        options.healthPause = 40ms;
        AppState state(options);
        QElapsedTimer elapsed;
        elapsed.start();
        runTask(state.boot());
        EXPECT_EQ(state.phase(), Phase::failed(rig.noResponse(Strings::english())));
        EXPECT_EQ(state.healthWaitForTesting().checks, row.attempts);
        EXPECT_EQ(state.healthWaitForTesting().pauses, row.attempts) << "a pause after every miss, the last one too";
        // The first check may come before the child listens; that one it never sees.
        EXPECT_LE(healthChecks(record), row.attempts);
        // At most one check may go unrecorded: three attempts must leave two or three health
        // requests in the record.
        EXPECT_GE(healthChecks(record), row.attempts - 1);
        // One 40 ms pause per attempt sets the lower bound: 3 attempts take at least 120 ms, 50 at
        // least 2000 ms.
        EXPECT_GE(elapsed.elapsed(), row.attempts * 40);
        // Giving up on the health checks leaves the child alone; shutdown() is what ends it.
        EXPECT_TRUE(state.backendForTesting()->isRunning());
        state.shutdown();
    }
}

TEST(AppStateSaveKey, KeysAreTrimmedByWhiteSpaceOnly)
{
    struct Row
    {
        QString given;
        // nullopt means that nothing is left after trimming, and so nothing may be saved.
        std::optional<QString> stored;
    };
    // The no-break space U+00A0 and the ideographic space U+3000 are white space to Qt and are cut
    // off. The zero-width space U+200B is a format character and stays, as does a space inside the
    // key.
    const Row rows[] = {
        { QStringLiteral(" \t sk-x \n"), QStringLiteral("sk-x") },
        { QStringLiteral("\u00A0sk-x\u3000"), QStringLiteral("sk-x") },
        { QStringLiteral("\u200Bsk-x"), QStringLiteral("\u200Bsk-x") },
        { QStringLiteral("sk x"), QStringLiteral("sk x") },
        { QStringLiteral("   "), std::nullopt },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.given.toStdString());
        Rig rig;
        rig.program.clear(); // the restart ends at once in backendMissing
        auto state = rig.make();
        // Opened first so that the rows can tell a save, which closes the settings, from a blank
        // entry, which leaves them open.
        state->setShowingSettings(true);
        const bool result = runTask(state->saveAPIKey(row.given));
        if (row.stored) {
            // The result speaks for the save alone: the restart after it fails for want of a
            // program.
            EXPECT_TRUE(result);
            EXPECT_EQ(state->keysForTesting().openAI, row.stored);
            EXPECT_EQ(nubo::KeyStore::readFile(rig.keys->filePath())->openAI, row.stored);
            EXPECT_FALSE(state->showingSettings());
            EXPECT_EQ(state->phase(), Phase::failed(Strings::english().backendMissing)) << "still true";
        } else {
            // A blank entry answers whether a key is already held; this rig has none stored.
            EXPECT_EQ(result, state->hasAPIKey());
            EXPECT_FALSE(QFile::exists(rig.keys->filePath())) << "nothing written";
            EXPECT_TRUE(state->showingSettings());
            // This state was never booted, so it still has the phase it was built with; a blank
            // entry starts nothing.
            EXPECT_EQ(state->phaseKind(), PhaseKind::Starting);
        }
    }
}

TEST(AppStateSaveKey, ARefusedSaveTouchesNothingElse)
{
    for (const char *tag : { "es-ES", "pt-BR" }) {
        SCOPED_TRACE(tag);
        Rig rig;
        rig.settings->setValue("spokenLanguage", tag);
        QFile blocker(rig.dir.path() + "/keys"); // a file where the key file's folder should be
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto state = rig.make();
        state->setShowingSettings(true);
        EXPECT_FALSE(runTask(state->saveAPIKey(kKey)));
        // Run in two languages to show that the message follows the stored setting.
        EXPECT_EQ(state->phase(), Phase::failed(vantle::Strings::forLanguage(*vantle::appLanguageFromTag(QString::fromLatin1(tag))).saveKeysFailed));
        EXPECT_FALSE(state->hasAPIKey());
        // The key in memory must not run ahead of the file: when the write fails, the new key is
        // kept nowhere.
        EXPECT_FALSE(state->keysForTesting().openAI);
        EXPECT_TRUE(state->showingSettings());
        EXPECT_EQ(state->backendForTesting(), nullptr);
    }
}

TEST(AppStateSaveKey, TwoSavesAtOnceEndWithTheSecondEverywhere)
{
    Rig rig;
    ASSERT_TRUE(rig.storeKey(kKey));
    auto state = rig.make();
    runTask(state->boot());
    ASSERT_EQ(state->phaseKind(), PhaseKind::Idle);
    const QString first = QStringLiteral("sk-first-abcdefghijklmnopqrstu");
    const QString second = QStringLiteral("sk-second-abcdefghijklmnopqrst");
    // A QCoro task starts running when it is called, up to its first suspension. Both saves are
    // therefore under way before either is waited for.
    QCoro::Task<bool> a = state->saveAPIKey(first);
    QCoro::Task<bool> b = state->saveAPIKey(second);
    // The first save also reports success, although its key is then replaced by the second.
    EXPECT_TRUE(runTask(std::move(a)));
    EXPECT_TRUE(runTask(std::move(b)));
    EXPECT_EQ(state->phaseKind(), PhaseKind::Idle);
    EXPECT_EQ(state->keysForTesting().openAI, second);
    EXPECT_EQ(nubo::KeyStore::readFile(rig.keys->filePath())->openAI, second);
    const qint64 pid = state->backendForTesting()->pid();
    EXPECT_TRUE(environmentOf(pid).contains("NUBO_OPENAI_API_KEY=" + second.toUtf8()));
    // The pid file must name the child that survived, not one started for the first key.
    EXPECT_EQ(fileContents(state->backendForTesting()->pidFilePath()), QByteArray::number(pid));
    state->shutdown();
    EXPECT_FALSE(processAlive(pid));
}

TEST(AppStateSaveKey, AKeySavedDuringBootsSlowLoadIsNotOverwritten)
{
    Rig rig(/*useKeyring=*/true);
    rig.keyring->found = true;
    rig.keyring->data = nubo::APIKeys { QStringLiteral("sk-old-abcdefghijklmnopqrstuvw") }.toJson();
    // Keeps the old key's load pending long enough for the save below to overtake it.
    rig.keyring->delay = 300ms;
    auto state = rig.make();
    QCoro::Task<void> booting = state->boot();
    // Waits until the load has really begun; a save made before that would not meet the race this
    // test is about.
    ASSERT_TRUE(eventually([&] { return rig.keyring->reads > 0; }));
    const QString fresh = QStringLiteral("sk-new-abcdefghijklmnopqrstuvw");
    EXPECT_TRUE(runTask(state->saveAPIKey(fresh)));
    runTask(std::move(booting));
    // The load comes back late with the old key, and boot has to drop that answer in favour of the
    // key saved meanwhile.
    EXPECT_EQ(state->keysForTesting().openAI, fresh);
    ASSERT_EQ(state->phaseKind(), PhaseKind::Idle);
    const qint64 pid = state->backendForTesting()->pid();
    EXPECT_TRUE(environmentOf(pid).contains("NUBO_OPENAI_API_KEY=" + fresh.toUtf8()));
    EXPECT_EQ(fileContents(state->backendForTesting()->pidFilePath()), QByteArray::number(pid));
    state->shutdown();
}

TEST(AppStateInstall, ASecondPressDuringARunIsIgnored)
{
    QTemporaryDir tree;
    const QString log = tree.path() + "/runs.log";
    QDir().mkpath(tree.path() + "/root/usr/bin");
    const QString tool = tree.path() + "/root/usr/bin/code";
    {
        QFile file(tool);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each run adds one line to the log, and the sleep keeps the first run going while the
        // second press arrives.
        file.write("#!/bin/sh\necho run >> '" + QFile::encodeName(log) + "'\nsleep 0.3\nexit 0\n");
    }
    ::chmod(QFile::encodeName(tool).constData(), 0755);
    {
        QFile package(tree.path() + "/vantle.vsix");
        ASSERT_TRUE(package.open(QIODevice::WriteOnly));
        package.write("vsix");
    }
    Rig rig;
    auto options = rig.options();
    // Points the installer at the temporary tree, so it finds the script above as the editor's
    // command and the dummy file as the package.
    options.installerLayout = { tree.path() + "/root", tree.path() + "/home", { tree.path() + "/vantle.vsix" }, 5s };
    AppState state(options);
    state.setNotice(QStringLiteral("earlier"));
    QCoro::Task<void> first = state.installExtension();
    // The flag is set before the task first suspends, so it can be read without running the event
    // loop.
    EXPECT_TRUE(state.installingExtension());
    EXPECT_EQ(state.noticeText(), QStringLiteral("earlier")) << "kept while the run goes";
    runTask(state.installExtension()); // returns at once
    // The ignored press must not clear the flag that belongs to the first run.
    EXPECT_TRUE(state.installingExtension());
    // Changed in the middle of the run: the closing notice must use the language in force when the
    // run ends, not when it began.
    state.setLanguage(AppLanguage::spanish);
    runTask(std::move(first));
    EXPECT_FALSE(state.installingExtension());
    EXPECT_EQ(state.noticeText(), Strings::spanish().extensionInstalled({ QStringLiteral("VS Code") }));
    EXPECT_EQ(fileContents(log).count("run"), 1);
}

TEST(AppStateBackendStart, AHealthAnswerFromAnotherProcessIsNotTrusted)
{
    Rig rig;
    const QString record = rig.dir.path() + "/record.jsonl";
    ScopedEnv env { { "FAKE_BACKEND_SPAWN_LISTENER", "1" }, { "FAKE_BACKEND_RECORD", QFile::encodeName(record) } };
    ASSERT_TRUE(rig.storeKey(kKey));
    auto state = rig.make();
    runTask(state->boot());
    // The failure is backendStartFailed and not the no-response text: an answer did come, but not
    // from the child.
    EXPECT_EQ(state->phase(), Phase::failed(Strings::english().backendStartFailed));
    EXPECT_FALSE(state->hasClientForTesting());
    // Unlike the missed checks above, this failure also stops the child.
    EXPECT_FALSE(state->backendForTesting()->isRunning()) << "the child was stopped";
    // Only health, which carries no credential, ever reached the other process.
    for (const QByteArray &line : fileContents(record).split('\n')) {
        const auto json = nlohmann::json::parse(line.toStdString(), nullptr, false);
        if (json.is_object() && json.value("event", "") == "request") {
            EXPECT_NE(json.value("path", "").find("health"), std::string::npos);
        }
    }
    const QByteArray token = fileContents(rig.support + "/device-token").trimmed();
    // An empty token would be found in any text, and the check below would then fail for the wrong
    // reason.
    ASSERT_FALSE(token.isEmpty());
    EXPECT_FALSE(fileContents(record).contains(token));
    state->shutdown();
}

// Here, not with the sanitized lifetime rows: the installer's process wait trips UBSan inside QCoro.
TEST(AppStateInstall, ARunOutlivesTheState)
{
    QTemporaryDir tree;
    QDir().mkpath(tree.path() + "/root/usr/bin");
    const QString tool = tree.path() + "/root/usr/bin/code";
    {
        QFile file(tool);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nsleep 0.3\nexit 0\n");
    }
    ::chmod(QFile::encodeName(tool).constData(), 0755);
    {
        QFile package(tree.path() + "/vantle.vsix");
        // Opening for writing is enough to create the file; its content plays no part here.
        ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    }
    Rig rig;
    auto options = rig.options();
    options.installerLayout = { tree.path() + "/root", tree.path() + "/home", { tree.path() + "/vantle.vsix" }, 5s };
    // Held by pointer so that it can be destroyed while the install is still waiting for the tool.
    auto state = std::make_unique<AppState>(options);
    QCoro::Task<void> install = state->installExtension();
    state.reset();
    // The task resumes after its state is gone. There is no value to compare: the test passes if
    // the run finishes without touching freed memory.
    runTask(std::move(install));
    // Leaves time for late events from the finished process to arrive while the test can still
    // catch a crash.
    spin(100ms);
}

TEST(AppStateBridge, EditorsHearTheLanguageThenAClearAndAClearBeforeTheShutdownCloses)
{
    Rig rig; // no key: the bridge is up, no backend
    auto options = rig.options();
    auto state = std::make_unique<AppState>(options);
    runTask(state->boot());
    ASSERT_EQ(state->phaseKind(), PhaseKind::NeedsAPIKey);
    // Boot writes the token even without a key, and the peers need it to authenticate.
    const std::string token = fileContents(rig.support + "/device-token").trimmed().toStdString();
    EditorPeer first(token);
    EditorPeer second(token);
    ASSERT_TRUE(first.connectAndAuthenticate(options.bridgePort, "one"));
    ASSERT_TRUE(second.connectAndAuthenticate(options.bridgePort, "two"));
    ASSERT_TRUE(eventually([&] { return state->editorWindows() == 2; }));

    state->setLanguage(AppLanguage::spanish);
    for (EditorPeer *peer : { &first, &second }) {
        // The clear is the later of the two messages, so once it is here the language must have
        // arrived as well.
        ASSERT_TRUE(eventually([&] { return !peer->receivedOfType("clear_actions").empty(); }));
        const auto &received = peer->received();
        std::vector<std::string> kinds;
        for (const auto &message : received)
            kinds.push_back(message.value("type", ""));
        // Searched from the end, because the latest message of each kind is the one the language
        // change caused.
        const auto language = std::find(kinds.rbegin(), kinds.rend(), "language");
        const auto clear = std::find(kinds.rbegin(), kinds.rend(), "clear_actions");
        // Needed before the comparison: a missing language would sit at rend(), the largest
        // distance, and would pass as "first".
        ASSERT_NE(language, kinds.rend());
        // Distances count from the end, so the earlier message has the larger one: with language
        // then clear as the last two, they are 1 and 0.
        EXPECT_GT(language - kinds.rbegin(), clear - kinds.rbegin()) << "language first, then the clear";
        EXPECT_EQ(peer->receivedOfType("language").back().value("tag", ""), "es-ES");
    }

    // Taken before shutdown, so that the single extra clear can be put down to it: one before
    // means two after.
    const std::size_t clearsBefore = first.receivedOfType("clear_actions").size();
    state->shutdown();
    state.reset(); // joins the bridge's thread: the queued clear and stop have run
    for (EditorPeer *peer : { &first, &second }) {
        // Waiting for the close first ensures that whatever was sent ahead of it has been received
        // when the clears are counted.
        EXPECT_TRUE(peer->waitForClosed());
        EXPECT_EQ(peer->receivedOfType("clear_actions").size(), clearsBefore + 1);
    }
}

} // namespace
