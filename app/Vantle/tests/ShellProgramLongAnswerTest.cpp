// test-label: qt
// test-main: own
// The `vantle` program as the learner runs it, on a display of this test's own with a window
// manager and the fake backend, which answers a typed question with one unbroken run of letters
// (as long as the real backend lets through, and as long as a live transcript may be): the panel
// shows it without holding the main thread, and SIGTERM then ends the app in order.
#include "PanelTyping.h"
#include "PrivateDisplay.h"
#include "ProgramRig.h"

#include <ProcessReadings.h>

#include <QApplication>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>

using namespace programrig;
using namespace paneltyping;

namespace {

// User and system time of the process's main thread so far.
std::chrono::milliseconds mainThreadCpu(qint64 pid)
{
    const double seconds = testsupport::cpuSecondsOf(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
    return std::chrono::milliseconds(seconds < 0 ? 0 : std::llround(seconds * 1000));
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

// An unbroken reply of `bytes` letters on screen: how long the main thread was busy at a stretch
// once it came, and how long after SIGTERM the app ended (the status in `exitedWithZero`).
struct Outcome
{
    std::chrono::milliseconds busy { -1 };
    qint64 endedAfterMs = -1;
    bool exitedWithZero = false;
};

Outcome showAndEnd(std::size_t bytes)
{
    Outcome run;
    WindowManager openbox;
    EXPECT_TRUE(openbox.running());
    Home home;
    home.storeKey();
    // The reply's letters are repeated by the fake backend: an environment entry holds 128 KiB at most.
    const nlohmann::json turn { { "id", "00000000-0000-4000-8000-0000000000aa" }, { "session_id", "s" },
        { "status", "completed" }, { "tool_requests", nlohmann::json::array() }, { "reply", "@" },
        { "notes", "" }, { "actions", nlohmann::json::array() }, { "annotations", nlohmann::json::array() },
        { "created_at", "2026-01-01T00:00:00Z" } };
    const std::string around = turn.dump();
    const std::size_t at = around.find('@');
    const nlohmann::json script { { "turns",
        nlohmann::json::array({ { { "status", 200 }, { "body_prefix", around.substr(0, at) }, { "body", "x" },
            { "body_repeat", bytes }, { "body_suffix", around.substr(at + 1) } } }) } };
    Program app;
    app.start(home, {}, { { "FAKE_BACKEND_SCRIPT", QString::fromStdString(script.dump()) } });
    QString panel;
    if (!eventually([&] { return !(panel = visiblePanel()).isEmpty(); }, 15s)) {
        ADD_FAILURE() << "no panel";
        return run;
    }
    if (!askUntilSent(home, panel, "why?", 1)) {
        ADD_FAILURE() << app.output().toStdString();
        return run;
    }
    run.busy = longestBusyStretch(app.pid(), 3s);
    app.send(SIGTERM);
    const bool ended = app.finished(15s);
    run.endedAfterMs = app.sinceSignal.elapsed();
    run.exitedWithZero = ended && app.endedNormallyWith(0);
    if (!run.exitedWithZero)
        ADD_FAILURE() << app.output().toStdString();
    return run;
}

TEST(ShellProgramLongAnswer, AnUnbrokenReplyNeitherHoldsThePanelNorTheEndOnSIGTERM)
{
    // The longest reply the real backend lets through, and one as long as a live transcript may be.
    for (const std::size_t bytes : { std::size_t(64 * 1024), std::size_t(1) << 20 }) {
        SCOPED_TRACE(bytes);
        const Outcome run = showAndEnd(bytes);
        std::printf("an unbroken reply of %zu bytes on screen: the main thread busy for at most %lld ms at a "
                    "stretch; the app ended %lld ms after SIGTERM\n",
            bytes, static_cast<long long>(run.busy.count()), static_cast<long long>(run.endedAfterMs));
        EXPECT_LT(run.busy.count(), 150);
        EXPECT_LT(run.endedAfterMs, 2000);
        EXPECT_TRUE(run.exitedWithZero);
    }
}

} // namespace

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)
