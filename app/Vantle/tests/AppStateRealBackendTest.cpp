// test-label: qt
// The state with the real backend program and a fake provider: boot, a new key, shutdown.
#include "StateRig.h"

#include <fake_provider.h>

#include <NuboCore/BackendClient.h>

#include <gtest/gtest.h>

using vantle::AppState;
using vantle::PhaseKind;
using namespace staterig;
namespace provider = nubo::testing;

namespace {

QStringList g_messages;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

#ifdef NUBO_REAL_BACKEND
TEST(AppStateRealBackend, ANewKeyReplacesTheBackendAndReachesTheProvider)
{
    provider::FakeProvider fake;
    fake.setDefault(provider::Route::Responses,
        { 200, provider::replies::completed(provider::replies::replyObject("Look at line 2.")) });
    ScopedEnv env { { "NUBO_OPENAI_BASE_URL", QByteArray::fromStdString(fake.baseUrl() + "/") } };
    Rig rig;
    rig.program = QStringLiteral(NUBO_REAL_BACKEND);
    const QString oldKey = QStringLiteral("sk-oldkey-abcdefghijklmnopqrstu");
    const QString newKey = QStringLiteral("sk-newkey-abcdefghijklmnopqrstu");
    ASSERT_TRUE(rig.storeKey(oldKey));
    auto options = rig.options();
    options.backendTiming.stopGrace = std::chrono::seconds(12);
    AppState state(options);
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);

    runTask(state.boot());
    ASSERT_EQ(state.phaseKind(), PhaseKind::Idle);
    const quint16 oldPort = state.backendForTesting()->port();
    EXPECT_TRUE(runTask(state.saveAPIKey(newKey)));
    ASSERT_EQ(state.phaseKind(), PhaseKind::Idle);
    const quint16 newPort = state.backendForTesting()->port();
    EXPECT_NE(newPort, oldPort);
    EXPECT_FALSE(runTask(nubo::BackendClient(oldPort, QString()).isHealthy())) << "the old backend is gone";

    const QString token = QString::fromLatin1(fileContents(rig.support + "/device-token").trimmed());
    nubo::BackendClient client(newPort, token);
    client.expectListenerOwnedBy(state.backendForTesting()->pid());
    const nubo::wire::Session session = runTask(client.createSession(nubo::wire::LearnerLevel::Beginner, "en-US"));
    const nubo::wire::Turn turn
        = runTask(client.createTurn(session.id, "why?", std::nullopt, std::nullopt, false, false));
    EXPECT_EQ(turn.status, "completed");
    const auto requests = fake.requests(provider::Route::Responses);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().header("authorization"), "Bearer " + newKey.toStdString());

    const qint64 pid = state.backendForTesting()->pid();
    const QString pidFile = state.backendForTesting()->pidFilePath();
    state.shutdown();
    qInstallMessageHandler(previous);
    EXPECT_FALSE(processAlive(pid));
    EXPECT_FALSE(QFile::exists(pidFile));

    for (const QString &log : { rig.support + "/backend.log", rig.support + "/backend.previous.log" }) {
        const QByteArray text = fileContents(log);
        EXPECT_FALSE(text.isEmpty()) << log.toStdString();
        for (const QString &secret : { oldKey, newKey, token })
            EXPECT_FALSE(text.contains(secret.toUtf8())) << log.toStdString();
    }
    for (const QString &message : g_messages) {
        for (const QString &secret : { oldKey, newKey, token })
            EXPECT_FALSE(message.contains(secret)) << message.toStdString();
    }
}
#endif

} // namespace
