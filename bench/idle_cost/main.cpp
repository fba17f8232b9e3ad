// Prints what `vantle` costs while it sits on screen, as a learner has it: a private home with a
// key and setup complete, the fake backend, an Xvfb of its own (Mesa's software OpenGL is all it
// offers) with openbox. For each state, CPU as % of one core (utime + stime of /proc/PID/stat over
// the window; the backend child is not counted) and VmRSS, each with its target:
//  - the main panel at rest (idle);
//  - the panel closed with its close button (then a second start shows it again);
//  - a typed question being thought over (the fake backend holds the turn for 30 s);
//  - the compact strip at rest (another home, compactPanel set);
//  - the same-run floor: a bare Qt Quick window of the panel's size on the same scene graph that
//    redraws one 136-px item every frame.
// Arguments: [seconds per window, default 20] [path of the vantle to measure, default the built one].
#include "LearnerHome.h"
#include "PrivateDisplay.h"
#include "ProcessReadings.h"
#include "XTools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>
#include <memory>
#include <optional>

#include <unistd.h>

namespace {

using testsupport::cpuSeconds;
using testsupport::cpuSecondsOf;
using testsupport::residentMegabytes;

constexpr int kWidth = 1440;
constexpr int kHeight = 900;
// Long enough for the app to finish its start and its first frames before a window opens.
constexpr int kSettleMs = 4000;
// The fake backend holds every turn this long; a thinking window must fit inside it.
constexpr int kTurnHoldMs = 30000;

// Targets on this desktop: % of one core, and MB.
constexpr double kRestTarget = 2.0;
constexpr double kClosedTarget = 0.2;
constexpr double kThinkingTarget = 20.0;
constexpr double kThinkingToBare = 1.5;
constexpr double kRestMemoryTarget = 100.0;

// Each thread's CPU seconds by its name (threads of one name summed).
std::map<QString, double> threadSeconds(qint64 pid)
{
    std::map<QString, double> seconds;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + '/' + task + QStringLiteral("/comm"));
        const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : task;
        seconds[name] += std::max(0.0, cpuSecondsOf(tasks + '/' + task + QStringLiteral("/stat")));
    }
    return seconds;
}

struct Reading
{
    double cpuPercent = -1;
    double residentMb = 0;
    // The threads that took most, as "name percent" pairs, busiest first.
    QString busiest;
};

// CPU over `seconds` of real time, the event loop running meanwhile; RSS at the end.
Reading measure(qint64 pid, int seconds)
{
    const double before = cpuSeconds(pid);
    const std::map<QString, double> threadsBefore = threadSeconds(pid);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(seconds * 1000);
    const double after = cpuSeconds(pid);
    const double elapsed = double(clock.nsecsElapsed()) / 1e9;
    if (before < 0 || after < 0)
        return {};
    std::vector<std::pair<double, QString>> threads;
    for (const auto &[name, total] : threadSeconds(pid)) {
        const auto earlier = threadsBefore.find(name);
        const double used = total - (earlier == threadsBefore.end() ? 0.0 : earlier->second);
        if (used > 0)
            threads.emplace_back(100.0 * used / elapsed, name);
    }
    std::sort(threads.rbegin(), threads.rend());
    QStringList busiest;
    for (size_t i = 0; i < std::min<size_t>(3, threads.size()); ++i)
        busiest << QStringLiteral("%1 %2").arg(threads[i].second).arg(threads[i].first, 0, 'f', 2);
    return { 100.0 * (after - before) / elapsed, residentMegabytes(pid), busiest.join(QStringLiteral(", ")) };
}

QString recordOf(const QTemporaryDir &home)
{
    return home.path() + QStringLiteral("/backend-record.jsonl");
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether programs can start in a network namespace of their own, with only a loopback: port
// 7338 on the machine's loopback may belong to other programs (tests of other work in progress
// flood it), and whatever connects there would be counted as the app's idle cost.
bool ownLoopbackWorks()
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"),
        { QStringLiteral("--net"), QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("ip link set lo up") });
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

bool g_ownLoopback = false;

// The program started with the home's folders, no keyring, the fake backend holding every turn;
// in a network namespace of its own when that works (the X server is reached by its socket path).
bool start(QProcess &process, const QString &program, const QTemporaryDir *home, const QStringList &arguments = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    if (home) {
        env.insert(QStringLiteral("XDG_DATA_HOME"), home->path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home->path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home->path() + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("VANTLE_BACKEND"), QStringLiteral(NUBO_FAKE_BACKEND));
        env.insert(QStringLiteral("FAKE_BACKEND_RECORD"), recordOf(*home));
        env.insert(QStringLiteral("FAKE_BACKEND_SCRIPT"),
            QStringLiteral(R"({"turns": [{"action": "default", "delay_ms": %1}]})").arg(kTurnHoldMs));
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (g_ownLoopback) {
        // unshare and sh both exec: the process's id is the program's.
        const QStringList wrapped { QStringLiteral("--net"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("ip link set lo up && exec \"$0\" \"$@\""), program };
        process.start(QStringLiteral("unshare"), wrapped + arguments);
    } else {
        process.start(program, arguments);
    }
    return process.waitForStarted(5000);
}

void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// The frame of the one visible window named `name`, once there is one.
std::optional<QRect> shownWindow(const QString &name)
{
    std::optional<QRect> frame;
    waitUntil(
        [&] {
            const QStringList ids = runTool(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name })
                                        .split('\n', Qt::SkipEmptyParts);
            if (ids.size() != 1)
                return false;
            QRect rect;
            const QString shell = runTool(
                QStringLiteral("xdotool"), { QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), ids[0] });
            for (const QString &line : shell.split('\n')) {
                const QString value = line.section('=', 1);
                if (line.startsWith(QStringLiteral("X=")))
                    rect.moveLeft(value.toInt());
                else if (line.startsWith(QStringLiteral("Y=")))
                    rect.moveTop(value.toInt());
                else if (line.startsWith(QStringLiteral("WIDTH=")))
                    rect.setWidth(value.toInt());
                else if (line.startsWith(QStringLiteral("HEIGHT=")))
                    rect.setHeight(value.toInt());
            }
            if (rect.isEmpty())
                return false;
            frame = rect;
            return true;
        },
        30000);
    return frame;
}

bool noWindowShown(const QString &name)
{
    return waitUntil(
        [&] {
            return runTool(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name })
                .trimmed()
                .isEmpty();
        },
        10000);
}

void click(QPoint at)
{
    xdotool({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
        QStringLiteral("1") });
}

void line(const char *what, const Reading &reading, std::optional<double> cpuTarget,
    std::optional<double> memoryTarget = {})
{
    std::printf("  %-34s CPU %6.2f %% of a core", what, reading.cpuPercent);
    if (cpuTarget) {
        const bool met = reading.cpuPercent >= 0 && reading.cpuPercent <= *cpuTarget;
        std::printf(" (target <= %.1f%s)", *cpuTarget, met ? "" : ", MISSED");
    }
    std::printf("   RSS %6.1f MB", reading.residentMb);
    if (memoryTarget)
        std::printf(" (target <= %.0f%s)", *memoryTarget, reading.residentMb <= *memoryTarget ? "" : ", MISSED");
    std::printf("\n      busiest threads: %s\n", qPrintable(reading.busiest.isEmpty() ? QStringLiteral("none") : reading.busiest));
    std::fflush(stdout);
}

int fail(const char *why)
{
    std::fprintf(stderr, "idle_cost: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(VANTLE_PROGRAM);
    if (seconds * 1000 + 3000 > kTurnHoldMs)
        return fail("a thinking window of that length outlasts the held turn");

    PrivateDisplay display(kWidth, kHeight);
    if (!display.ok())
        return fail("no Xvfb");
    WindowManager openbox;
    if (!openbox.running())
        return fail("openbox did not start");
    const QString panelName = QStringLiteral("^Vantle$");
    g_ownLoopback = ownLoopbackWorks();
    std::printf("%s on Xvfb %dx%d with openbox, %d s per window, CPU from /proc (%ld cores online)%s\n",
        qPrintable(program), kWidth, kHeight, seconds, ::sysconf(_SC_NPROCESSORS_ONLN),
        g_ownLoopback ? ", each program on a loopback of its own" : ", on the machine's loopback");

    Reading bare;
    {
        QProcess process;
        if (!start(process, QStringLiteral(BARE_PROGRAM), nullptr, { QStringLiteral("--every-frame") }))
            return fail("the bare window did not start");
        QTest::qWait(kSettleMs);
        bare = measure(process.processId(), seconds);
        stop(process);
    }

    const auto panelHome = benchhome::learnerHome("{\n    \"setupComplete\": true\n}\n");
    const auto stripHome = benchhome::learnerHome("{\n    \"setupComplete\": true,\n    \"compactPanel\": true\n}\n");
    if (!panelHome || !stripHome)
        return fail("no key or settings file");

    Reading rest, thinking, closed, strip;
    {
        QProcess process;
        if (!start(process, program, panelHome.get()))
            return fail("vantle did not start");
        const std::optional<QRect> panel = shownWindow(panelName);
        if (!panel || !waitUntil([&] { return contents(recordOf(*panelHome)).contains("health"); }, 30000))
            return fail("no panel, or no backend answered");
        QTest::qWait(kSettleMs);
        rest = measure(process.processId(), seconds);

        // The close button: 12 px round, 10 px in from the panel's top left.
        click(panel->topLeft() + QPoint(16, 16));
        if (!noWindowShown(panelName))
            return fail("the close button left the panel shown");
        QTest::qWait(kSettleMs);
        closed = measure(process.processId(), seconds);

        // A second start shows the running one's panel again, as a learner would bring it back.
        QProcess second;
        if (!start(second, program, panelHome.get()) || !second.waitForFinished(30000) || !shownWindow(panelName))
            return fail("a second start did not show the panel again");
        QTest::qWait(1000);
        // The question field is the composer's, the panel's last row: 58 high, the field from 56 px
        // in to 12 px before the right edge.
        const QPoint field(panel->left() + (56 + panel->width() - 12) / 2, panel->bottom() - 28);
        click(field);
        xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
            QStringLiteral("why is x 0?") });
        xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
        if (!waitUntil([&] { return contents(recordOf(*panelHome)).contains("\"route\":\"turns\""); }, 10000))
            return fail("the typed question reached no turn");
        QTest::qWait(1000);
        thinking = measure(process.processId(), seconds);
        stop(process);
    }
    {
        QProcess process;
        if (!start(process, program, stripHome.get()))
            return fail("vantle did not start");
        if (!shownWindow(panelName))
            return fail("no compact strip");
        QTest::qWait(kSettleMs);
        strip = measure(process.processId(), seconds);
        stop(process);
    }

    line("bare window, 136-px item per frame", bare, std::nullopt);
    line("main panel at rest", rest, kRestTarget, kRestMemoryTarget);
    line("a question being thought over", thinking, kThinkingTarget);
    const double ratio = bare.cpuPercent > 0 ? thinking.cpuPercent / bare.cpuPercent : 0;
    std::printf("  %-34s %6.2f x the bare window (target <= %.1f%s)\n", "thinking against the floor", ratio,
        kThinkingToBare, ratio <= kThinkingToBare ? "" : ", MISSED");
    line("compact strip at rest", strip, kRestTarget, kRestMemoryTarget);
    line("panel closed", closed, kClosedTarget);
    return 0;
}
