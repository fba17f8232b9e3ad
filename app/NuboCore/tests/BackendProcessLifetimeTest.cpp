// test-main: own
// The launcher destroyed while its own waits are pending: nothing it left behind may touch it.
#include "FakeBackend.h"

#include <NuboCore/BackendProcess.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <signal.h>

using nubo::BackendProcess;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Starts a child and returns once it is healthy. A test that wants it to ignore SIGTERM must set
// the environment first, as the child reads it from its launch on.
std::unique_ptr<BackendProcess> slowChild(const QTemporaryDir &dir)
{
    BackendProcess::Timing timing;
    timing.stopGrace = 400ms;
    timing.killWait = 2s;
    auto process = std::make_unique<BackendProcess>(fakeBackendPath(), dir.path() + QStringLiteral("/Vantle"), timing);
    await(process->start(kTestToken, QStringLiteral("sk-key")));
    EXPECT_TRUE(waitHealthy(nubo::BackendClient(process->port(), kTestToken)));
    return process;
}

TEST(BackendProcessLifetime, DestroyedWhileAStopOrAStartWaits)
{
    // A child that ignores SIGTERM keeps stop waiting through its 400 ms grace, which leaves time
    // to destroy the launcher meanwhile.
    ScopedEnvironment environment { { "FAKE_BACKEND_IGNORE_SIGTERM", "1" } };
    for (const bool withStart : { false, true }) {
        SCOPED_TRACE(withStart ? "a start waits" : "a stop waits");
        QTemporaryDir dir;
        std::unique_ptr<BackendProcess> process = slowChild(dir);
        const qint64 child = process->pid();
        const QString pidFile = process->pidFilePath();
        // The tasks are held outside the launcher, so they outlive it and can still be awaited.
        std::optional<QCoro::Task<void>> stopping = process->stop();
        std::optional<QCoro::Task<void>> starting;
        if (withStart)
            starting = process->start(kTestToken, QStringLiteral("sk-key"));
        // The destructor has to finish the job itself: when it returns, the child is dead and the
        // pid file gone.
        process.reset();
        EXPECT_FALSE(processAlive(child));
        EXPECT_FALSE(QFile::exists(pidFile));
        // The suspended waits end after the object; they must neither crash nor launch.
        sleepFor(600ms);
        await(std::move(*stopping));
        if (starting)
            await(std::move(*starting));
        EXPECT_FALSE(QFile::exists(pidFile)) << "nothing was launched after the destruction";
    }
}

} // namespace

// The application object must exist before the tests run, since their waits need its event loop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
