// test-label: qt
// test-main: own
// test-lock: nubo_bridge_7338
// The `vantle` program as the learner runs it, on a display of this test's own with a window
// manager and the fake backend, which answers a typed question with a reply as long as the real
// backend lets through, in one unbroken run: the panel shows it without holding the main thread,
// and SIGTERM then ends the app in order.
#include "PrivateDisplay.h"
#include "ProgramRig.h"

#include <QApplication>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>

using namespace programrig;

namespace {

// User and system time of the process's main thread so far.
std::chrono::milliseconds mainThreadCpu(qint64 pid)
{
    const QByteArray stat = fileContents(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
    // The fields after the command name, which ends with the last ')': state is field 3, utime 14.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::chrono::milliseconds(0);
    const long ticks = sysconf(_SC_CLK_TCK);
    const qint64 used = fields[11].toLongLong() + fields[12].toLongLong();
    return std::chrono::milliseconds(used * 1000 / ticks);
}

// The longest stretch, over `span`, in which the main thread of `pid` kept running: windows of
// 50 ms in which it used the processor for most of the time, one after another.
std::chrono::milliseconds longestBusyStretch(qint64 pid, std::chrono::milliseconds span)
{
    constexpr auto kWindow = std::chrono::milliseconds(50);
    std::chrono::milliseconds longest(0), stretch(0);
    QElapsedTimer clock;
    clock.start();
    auto before = mainThreadCpu(pid);
    while (clock.elapsed() < span.count()) {
        const qint64 start = clock.elapsed();
        spin(kWindow);
        const auto now = mainThreadCpu(pid);
        const auto wall = std::chrono::milliseconds(clock.elapsed() - start);
        stretch = (now - before) * 10 >= wall * 6 ? stretch + wall : std::chrono::milliseconds(0);
        longest = std::max(longest, stretch);
        before = now;
    }
    return longest;
}

TEST(ShellProgramLongAnswer, AnUnbrokenReplyAtTheBoundNeitherHoldsThePanelNorTheEndOnSIGTERM)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    Home home;
    home.storeKey();
    const std::string reply(64 * 1024, 'x');
    const nlohmann::json turn { { "id", "00000000-0000-4000-8000-0000000000aa" }, { "session_id", "s" },
        { "status", "completed" }, { "tool_requests", nlohmann::json::array() }, { "reply", reply },
        { "notes", "" }, { "actions", nlohmann::json::array() }, { "annotations", nlohmann::json::array() },
        { "created_at", "2026-01-01T00:00:00Z" } };
    const nlohmann::json script { { "turns", nlohmann::json::array({ { { "status", 200 }, { "body", turn } } }) } };
    Program app;
    app.start(home, {}, { { "FAKE_BACKEND_SCRIPT", QString::fromStdString(script.dump()) } });
    QString panel;
    ASSERT_TRUE(eventually([&] { return !(panel = visiblePanel()).isEmpty(); }, 15s));
    spin(500ms);

    ASSERT_TRUE(askUntilSent(home, panel, "why?", 1)) << app.output().toStdString();
    const auto busy = longestBusyStretch(app.pid(), 3s);
    std::printf("an unbroken reply of %zu bytes: the main thread was busy for at most %lld ms at a stretch\n",
        reply.size(), static_cast<long long>(busy.count()));
    EXPECT_LT(busy.count(), 300);

    app.send(SIGTERM);
    const bool ended = app.finished(15s);
    const qint64 took = app.sinceSignal.elapsed();
    std::printf("an unbroken reply on screen: the app ended %lld ms after SIGTERM\n", static_cast<long long>(took));
    ASSERT_TRUE(ended);
    EXPECT_LT(took, 2000);
    EXPECT_TRUE(app.endedNormallyWith(0)) << app.output().toStdString();
}

} // namespace

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)
