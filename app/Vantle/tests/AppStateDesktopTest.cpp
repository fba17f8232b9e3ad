// test-label: qt
// test-lock: nubo_bridge_7338
// The state on the desktop's own resources: the bridge's fixed port and the session keyring.
#include "StateRig.h"

#include <EditorPeer.h>

#include <QUuid>

#include <gtest/gtest.h>

using vantle::AppState;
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

} // namespace
