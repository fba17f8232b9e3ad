// test-label: qt
// The launcher and the client against the real nubo-backend program, as the app runs it.
#include "FakeBackend.h"

#include <NuboCore/BackendClient.h>
#include <NuboCore/BackendProcess.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

TEST(RealBackend, StartsAnswersHealthCreatesASessionAndStops)
{
#ifndef NUBO_REAL_BACKEND
    GTEST_SKIP() << "nubo-backend is not built";
#else
    // The data directory is a fresh temporary one, so the pid file and log checked below can only
    // come from this run.
    QTemporaryDir dir;
    // No provider is reachable: a stray call would fail on 127.0.0.1 instead of leaving the machine.
    ScopedEnvironment environment { { "VANTLE_BACKEND", NUBO_REAL_BACKEND },
        { "NUBO_OPENAI_BASE_URL", "http://127.0.0.1:9" } };
    const QString program = nubo::BackendProcess::locateBinary();
    // The variables must be set before this lookup, since locateBinary() is expected to return the
    // path given in VANTLE_BACKEND.
    ASSERT_EQ(program, QStringLiteral(NUBO_REAL_BACKEND));
    nubo::BackendProcess process(program, dir.path() + QStringLiteral("/Vantle"));
    await(process.start(kTestToken, QStringLiteral("sk-test-abcdefghijklmnopqrstuvwxyz")));

    nubo::BackendClient client(process.port(), kTestToken);
    // The expected owner is the process just started. It is given before the first request, so
    // that confirmListener() below has a pid to check the port against.
    client.expectListenerOwnedBy(process.pid());
    ASSERT_TRUE(waitHealthy(client, 250)) << QFile(process.logPath()).readAll().toStdString();
    EXPECT_TRUE(client.confirmListener());

    const nubo::wire::Session session
        = await(client.createSession(nubo::wire::LearnerLevel::Advanced, "pt-BR"));
    EXPECT_TRUE(nubo::BackendClient::isCanonicalUuid(session.id)) << session.id;
    EXPECT_EQ(session.learnerLevel, "advanced");
    EXPECT_EQ(session.spokenLanguage, "pt-BR");

    // A wrong token is refused with the backend's envelope.
    nubo::BackendClient stranger(process.port(), QStringLiteral("not-the-token-0123456789abcdef0123"));
    try {
        await(stranger.createSession(nubo::wire::LearnerLevel::Beginner, "en-US"));
        ADD_FAILURE() << "a wrong token was accepted";
    } catch (const nubo::BackendError &e) {
        // This is an ASSERT because the next line dereferences the payload. A null payload would
        // mean the error carried no answer from the backend, so it would not prove a refusal.
        ASSERT_NE(e.apiPayload(), nullptr) << e.what();
        EXPECT_EQ(e.apiPayload()->status, 401);
    }

    await(process.stop());
    EXPECT_FALSE(process.isRunning());
    EXPECT_FALSE(QFile::exists(process.pidFilePath()));
    // The log is read only after stop(), so it covers the whole run, including the accepted and
    // the refused session requests.
    QFile log(process.logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    EXPECT_TRUE(lines.contains("vantle backend listening")) << lines.toStdString();
    EXPECT_FALSE(lines.contains(kTestToken.toUtf8())) << "the token is never logged";
#endif
}

} // namespace
