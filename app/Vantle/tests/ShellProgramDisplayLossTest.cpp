// test-label: qt
// test-main: own
// The `vantle` program when its display goes away under it: Qt's X11 layer ends the process by
// itself, and what the orderly stop would have cleared is cleared on the way out.
#include "PrivateDisplay.h"
#include "ProgramRig.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

using namespace programrig;

namespace {

struct Leftovers
{
    bool backend;
    bool pidFile;
    bool socket;
};

Leftovers leftoversOf(const Home &home, qint64 backend)
{
    return { processAlive(backend), QFileInfo::exists(home.support + "/backend.pid"), listening(home) };
}

TEST(ShellProgramDisplayLoss, ADisplayThatGoesAwayLeavesNoBackendPidFileOrSocket)
{
    for (const int signal : { SIGKILL, SIGTERM }) {
        SCOPED_TRACE(signal == SIGKILL ? "the server crashes" : "the server is ended");
        PrivateDisplay display(1024, 768);
        ASSERT_TRUE(display.ok());
        Home home;
        home.storeKey();
        Program app;
        app.start(home);
        // Running: the panel on screen, drawn, and the backend answering.
        ASSERT_TRUE(eventually(
            [&] { return listening(home) && home.backendAnsweredHealth() && visiblePanels().size() == 1; }, 20s))
            << app.output().toStdString();
        qint64 backend = 0;
        ASSERT_TRUE(eventually([&] { return processAlive(backend = home.backendPid()); }, 10s));

        QElapsedTimer sinceLoss;
        sinceLoss.start();
        display.end(signal);
        ASSERT_TRUE(app.finished(5s));
        const qint64 endedMs = sinceLoss.elapsed();
        const bool cleared = eventually(
            [&] {
                const Leftovers left = leftoversOf(home, backend);
                return !left.backend && !left.pidFile && !left.socket;
            },
            std::chrono::milliseconds(std::max<qint64>(2000 - sinceLoss.elapsed(), 0)));
        const Leftovers left = leftoversOf(home, backend);
        std::printf("[ measure ] %s: the app ended %lld ms after the display; at %lld ms backend %s, "
                    "backend.pid %s, socket %s\n",
            signal == SIGKILL ? "SIGKILL" : "SIGTERM", endedMs, sinceLoss.elapsed(),
            left.backend ? "alive" : "gone", left.pidFile ? "left" : "gone", left.socket ? "left" : "gone");
        // Before the next display's fork, whose child would write the buffer out again.
        std::fflush(stdout);
        EXPECT_TRUE(cleared);
        EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.process.exitCode(), 1) << "still an end by failure";
        if (left.backend)
            testsupport::signalProcess(backend, SIGKILL);
    }
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // No display of its own: the test ends the displays it makes, and a process connected to one
    // would end with it.
    ::unsetenv("WAYLAND_DISPLAY");
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
