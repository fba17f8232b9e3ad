// test-label: qt
// The state on the desktop's own resources: the bridge's fixed port (in a network of the test's
// own) and the session keyring.
#include "StateRig.h"

#include "text/Strings.h"

#include <EditorPeer.h>

#include <PrivateNetwork.h>
#include <PrivateSecretsBus.h>

#include <QElapsedTimer>
#include <QUuid>

#include <gtest/gtest.h>

using vantle::AppState;
using vantle::Phase;
using vantle::PhaseKind;
using namespace staterig;

namespace {

TEST(AppStateDesktop, TheBridgeListensOnItsFixedPort)
{
    Rig rig;
    auto options = rig.options();
    options.bridgePort = 7338;
    AppState state(options);
    runTask(state.boot());
    EXPECT_FALSE(state.hasNotice()) << state.noticeText().toStdString();
    nubo::fake::EditorPeer peer(fileContents(rig.support + "/device-token").trimmed().toStdString());
    EXPECT_TRUE(peer.connectAndAuthenticate(7338));
    EXPECT_TRUE(eventually([&] { return state.editorWindows() == 1; }));
    state.shutdown();
}

TEST(AppStateDesktop, BootLoadsTheKeyringsKeyAndASaveReplacesIt)
{
    const QString service = QStringLiteral("VantleTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/api-keys.json");
    const auto makeStore = [&] {
        return std::make_unique<nubo::KeyStore>(
            nubo::makeSecretServiceKeyring(service, QStringLiteral("api-keys"), 5s), file, true);
    };
    auto store = makeStore();
    if (store->backend() != nubo::KeyStore::Backend::Keyring)
        GTEST_SKIP() << "no Secret Service on this session";
    ASSERT_TRUE(runTask(store->save(nubo::APIKeys { kKey })));

    Rig rig;
    rig.program.clear(); // the backend start ends at once; the keys are what is looked at
    auto options = rig.options();
    options.keyStore = store.get();
    AppState state(options);
    runTask(state.boot());
    EXPECT_TRUE(state.hasAPIKey());
    EXPECT_EQ(state.keysForTesting().openAI, kKey);

    const QString fresh = QStringLiteral("sk-fresh-abcdefghijklmnopqrstuv");
    EXPECT_TRUE(runTask(state.saveAPIKey(fresh)));
    auto reread = makeStore();
    EXPECT_EQ(runTask(reread->load()).openAI, fresh);
    EXPECT_FALSE(QFile::exists(file)) << "the key lives in the keyring alone";
    runTask(store->save(nubo::APIKeys {}));
}

// A keyring that takes every call and never answers: a save ends at the store's bound as refused.
TEST(AppStateDesktop, AKeyringThatNeverAnswersRefusesTheSave)
{
    if (qEnvironmentVariableIsSet("VANTLE_SILENT_KEYRING_CHILD")) {
        QTemporaryDir dir;
        nubo::KeyStore store(nubo::makeSecretServiceKeyring(QStringLiteral("VantleSilent"), QStringLiteral("api-keys"), 1s),
            dir.path() + QStringLiteral("/api-keys.json"), true);
        ASSERT_EQ(store.backend(), nubo::KeyStore::Backend::Keyring);
        Rig rig;
        rig.program.clear();
        rig.settings->setValue("spokenLanguage", "es-ES");
        auto options = rig.options();
        options.keyStore = &store;
        AppState state(options);
        state.setShowingSettings(true);
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_FALSE(runTask(state.saveAPIKey(kKey)));
        EXPECT_LT(elapsed.elapsed(), 5000);
        EXPECT_EQ(state.phase(), Phase::failed(vantle::Strings::spanish().saveKeysFailed));
        EXPECT_FALSE(state.hasAPIKey());
        EXPECT_FALSE(state.keysForTesting().openAI);
        EXPECT_TRUE(state.showingSettings());
        EXPECT_EQ(state.backendForTesting(), nullptr);
        EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/api-keys.json")));
        return;
    }

    // Its own session bus, whose Secret Service is the silent one; the test runs again on it.
    testsupport::PrivateSecretsBus silent(QStringLiteral(NUBO_SILENT_SECRETS), {});
    ASSERT_FALSE(silent.address().isEmpty()) << "no dbus-daemon or silent_secrets";
    EXPECT_EQ(silent.runChild(QStringLiteral("AppStateDesktop.AKeyringThatNeverAnswersRefusesTheSave"),
                  QStringLiteral("VANTLE_SILENT_KEYRING_CHILD")),
        QString());
}

} // namespace
