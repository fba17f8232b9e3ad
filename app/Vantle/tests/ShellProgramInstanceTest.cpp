// test-label: qt
// test-main: own
// One app per learner, as the built `vantle` shows it: a lock left behind by a power cut, a second
// start that waits for a first one still starting or quitting, signals during that wait, and many
// starts at once.
#include "InstanceFixtures.h"
#include "PrivateDisplay.h"
#include "ProgramRig.h"
#include "SpeechServiceStandIn.h"

#include "shell/QuitBound.h"
#include "shell/SingleInstance.h"

#include <NuboCore/BackendProcess.h>

#include <QHostInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace programrig;

namespace {

constexpr auto kNoAnswerLine = "Vantle is already running but did not answer.\n";
constexpr auto kAlreadyRunningLine = "Vantle is already running.\n";

QString lockPath(const Home &home)
{
    return home.support + "/vantle.lock";
}

void writeLock(const Home &home, const QByteArray &contents)
{
    ASSERT_TRUE(QDir().mkpath(home.support));
    QFile file(lockPath(home));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// Whether process `pid` has the file at `path` open.
bool holdsOpen(qint64 pid, const QString &path)
{
    const QByteArray wanted = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t length = ::readlink(
            QFile::encodeName(folder + QLatin1Char('/') + fd).constData(), target, sizeof target);
        if (length > 0 && QByteArray(target, int(length)) == wanted)
            return true;
    }
    return false;
}

// After a first instance's quit: `second` holds the lock and shows the one panel, and it ends
// cleanly having said nothing.
void expectTheOneApp(Program &second, const Home &home)
{
    ASSERT_EQ(second.process.state(), QProcess::Running) << second.output().toStdString();
    EXPECT_EQ(fileContents(lockPath(home)).trimmed(), QByteArray::number(second.pid()));
    EXPECT_TRUE(eventually([&] { return visiblePanels().size() == 1; }));
    second.send(SIGTERM);
    ASSERT_TRUE(second.finished(15s));
    EXPECT_TRUE(second.endedNormallyWith(0));
    EXPECT_EQ(second.process.readAllStandardOutput(), QByteArray());
}

// Waits for the process's end in a blocking call, so the time measured is the program's own.
qint64 msUntilEnd(Program &run, std::chrono::milliseconds limit)
{
    run.process.waitForFinished(int(limit.count()));
    return run.sinceSignal.elapsed();
}

} // namespace

TEST(ShellProgramInstance, ALockThatNoProcessHoldsDoesNotKeepTheStartOut)
{
    const struct
    {
        const char *name;
        QByteArray contents;
    } rows[] = {
        { "empty, after a power cut", "" },
        { "garbled", "\x01\x02not a lock" },
        // The owner's pid is alive (it is this test), but it holds no lock.
        { "naming a live process",
            QByteArray::number(qint64(::getpid())) + "\nvantle\n" + QHostInfo::localHostName().toUtf8()
                + "\n" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Home home;
        writeLock(home, row.contents);
        Program run;
        QElapsedTimer sinceStart;
        sinceStart.start();
        run.start(home);
        ASSERT_TRUE(
            eventually([&] { return listening(home) || run.process.state() == QProcess::NotRunning; }, 20s));
        ASSERT_EQ(run.process.state(), QProcess::Running) << run.output().toStdString();
        std::printf("[ measure ] %s: listening %lld ms after the start\n", row.name, sinceStart.elapsed());
        EXPECT_EQ(fileContents(lockPath(home)).trimmed(), QByteArray::number(run.pid()));
        run.send(SIGTERM);
        ASSERT_TRUE(run.finished(15s));
        EXPECT_TRUE(run.endedNormallyWith(0));
        EXPECT_FALSE(run.output().contains("already running"));
    }
}

TEST(ShellProgramInstance, ASecondStartWaitingForTheFirstEndsAtOnceOnASignal)
{
    const struct
    {
        const char *name;
        int signal;
        bool silentFirst; // waiting for an answer; otherwise waiting for the lock
    } rows[] = {
        { "SIGTERM waiting for an answer", SIGTERM, true },
        { "SIGINT waiting for an answer", SIGINT, true },
        { "SIGHUP waiting for an answer", SIGHUP, true },
        { "SIGTERM waiting for the lock", SIGTERM, false },
        { "SIGINT waiting for the lock", SIGINT, false },
        { "SIGHUP waiting for the lock", SIGHUP, false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Home home;
        HeldLock lock(lockPath(home));
        ASSERT_TRUE(lock.held());
        std::unique_ptr<SilentListener> first;
        if (row.silentFirst) {
            first = std::make_unique<SilentListener>(home.runtime + "/vantle.sock");
            ASSERT_TRUE(first->listening());
        }
        Program second;
        second.start(home);
        ASSERT_TRUE(eventually([&] { return second.catches(row.signal); }, 5s));
        if (first) {
            ASSERT_TRUE(eventually([&] { return first->called(); }, 10s));
        } else {
            // Past the application's set-up, into the rounds of asking and trying the lock.
            ASSERT_TRUE(eventually([&] { return holdsOpen(second.pid(), lockPath(home)); }, 10s));
        }
        ASSERT_EQ(second.process.state(), QProcess::Running);
        second.send(row.signal);
        const qint64 ms = msUntilEnd(second, 5s);
        std::printf("[ measure ] %s: ended %lld ms after the signal\n", row.name, ms);
        ASSERT_EQ(second.process.state(), QProcess::NotRunning);
        EXPECT_LT(ms, 500);
        EXPECT_TRUE(second.endedNormallyWith(0)) << second.output().toStdString();
        EXPECT_FALSE(second.output().contains("did not answer"));
    }
}

TEST(ShellProgramInstance, AStartWaitsForAHeldLockAndStartsWhenItComesFree)
{
    Home home;
    HeldLock lock(lockPath(home));
    ASSERT_TRUE(lock.held());
    Program second;
    second.start(home);
    spin(3s);
    ASSERT_EQ(second.process.state(), QProcess::Running)
        << "still waiting: " << second.output().toStdString();
    EXPECT_FALSE(listening(home));

    QElapsedTimer sinceRelease;
    sinceRelease.start();
    lock.release();
    ASSERT_TRUE(eventually([&] { return listening(home); }, 10s));
    std::printf("[ measure ] listening %lld ms after the lock came free\n", sinceRelease.elapsed());
    EXPECT_EQ(second.process.state(), QProcess::Running);
    second.send(SIGTERM);
    ASSERT_TRUE(second.finished(15s));
    EXPECT_TRUE(second.endedNormallyWith(0));
    EXPECT_EQ(second.process.readAllStandardOutput(), QByteArray());
}

TEST(ShellProgramInstance, AFirstThatNeverAnswersGivesTheNoAnswerTextAfterTheWait)
{
    Home home;
    HeldLock lock(lockPath(home));
    ASSERT_TRUE(lock.held());
    SilentListener first(home.runtime + "/vantle.sock");
    ASSERT_TRUE(first.listening());
    Program second;
    QElapsedTimer sinceStart;
    sinceStart.start();
    second.start(home);
    ASSERT_TRUE(second.finished(30s));
    const qint64 ms = sinceStart.elapsed();
    std::printf("[ measure ] gave up %lld ms after the start\n", ms);
    EXPECT_GE(ms, 15000);
    EXPECT_LT(ms, 25000);
    EXPECT_TRUE(second.endedNormallyWith(1));
    EXPECT_EQ(second.process.readAllStandardOutput(), QByteArray(kNoAnswerLine));
}

TEST(ShellProgramInstance, AQuitDuringASlowStopHidesThePanelAndTheNextStartTakesOver)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    Home home;
    home.storeKey();
    Program first;
    // A backend that ignores SIGTERM keeps the first one in its stop for the whole grace time.
    first.start(home, {}, { { "FAKE_BACKEND_IGNORE_SIGTERM", "1" } });
    QStringList panels;
    ASSERT_TRUE(eventually(
        [&] {
            panels = visiblePanels();
            return listening(home) && !panels.isEmpty() && home.backendAnsweredHealth();
        },
        20s));

    first.send(SIGTERM);
    ASSERT_TRUE(eventually([&] { return !listening(home) && visiblePanels().isEmpty(); }, 5s));
    std::printf(
        "[ measure ] panel hidden and socket closed %lld ms after SIGTERM\n", first.sinceSignal.elapsed());
    ASSERT_EQ(first.process.state(), QProcess::Running) << "still in the backend's stop";

    // Started well into the stop, so its wait for the lock outlasts the stop's grace time with room.
    spin(3s);
    Program second;
    second.start(home);
    ASSERT_TRUE(first.finished(20s));
    std::printf("[ measure ] the first ended %lld ms after SIGTERM\n", first.sinceSignal.elapsed());
    EXPECT_TRUE(first.endedNormallyWith(0));
    ASSERT_TRUE(eventually([&] { return listening(home); }, 10s));
    std::printf(
        "[ measure ] the second listening %lld ms after the first's SIGTERM\n", first.sinceSignal.elapsed());
    EXPECT_EQ(second.process.state(), QProcess::Running) << second.output().toStdString();
    EXPECT_TRUE(eventually([&] { return visiblePanels().size() == 1; }));

    second.send(SIGTERM);
    ASSERT_TRUE(second.finished(15s));
    EXPECT_TRUE(second.endedNormallyWith(0));
    EXPECT_FALSE(second.process.readAllStandardOutput().contains("already running"));
}

// The slowest quit there is without a stuck child: the speech service hangs (the speech thread's
// whole grace) and the backend ignores SIGTERM (the whole stop grace, then SIGKILL). A start made
// at the moment of the quit waits it out and is the one app afterwards.
TEST(ShellProgramInstance, AStartAtTheMomentOfASlowQuitIsTheOneAppAfterwards)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    speechstandin::SocketStandIn speech(speechstandin::SocketStandIn::Mode::NeverAnswers);
    ASSERT_TRUE(speech.listening());
    Home home;
    home.storeKey();
    Program first;
    first.start(home, {},
        { { "FAKE_BACKEND_IGNORE_SIGTERM", "1" }, { "SPEECHD_ADDRESS", QString::fromUtf8(speech.address()) } });
    ASSERT_TRUE(eventually(
        [&] { return listening(home) && !visiblePanels().isEmpty() && home.backendAnsweredHealth(); }, 20s));
    const qint64 firstBackend = home.backendPid();

    first.send(SIGTERM);
    Program second;
    second.start(home);
    ASSERT_TRUE(first.finished(QuitBound::total() + 5s));
    const qint64 firstEnded = first.sinceSignal.elapsed();
    EXPECT_TRUE(first.endedNormallyWith(0));
    EXPECT_FALSE(processAlive(firstBackend));
    ASSERT_TRUE(eventually([&] { return listening(home) || second.process.state() != QProcess::Running; }, 10s));
    const qint64 secondListening = first.sinceSignal.elapsed();
    std::printf("[ measure ] quit bound %lld ms; the first ended %lld ms and the second listened %lld ms "
                "after the first's SIGTERM\n",
        qint64(QuitBound::total().count()), firstEnded, secondListening);
    expectTheOneApp(second, home);
}

// The quit of a first instance as the app runs it (socket closed, then the blocking stop of the
// backend, then the lock let go), here in the test, with two children stopping: one slow to die
// after SIGKILL and the current one, both ignoring SIGTERM. A start made at the moment of the
// quit is the one app afterwards.
TEST(ShellProgramInstance, AQuitWithTwoChildrenStoppingEndsWithinTheWaitOfAStartMadeThen)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    Home home;
    home.storeKey();
    SingleInstance::Options options;
    options.supportDirectory = home.support;
    options.runtimeDirectory = home.runtime;
    auto first = std::make_unique<SingleInstance>(options);
    ASSERT_EQ(first->claim(), SingleInstance::Claim::first);

    nubo::BackendProcess backend(NUBO_FAKE_BACKEND, home.support);
    const QString token = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    qint64 slow = 0;
    bool spared = false;
    backend.setSignalSender([&](qint64 pid, int signal) {
        if (pid == slow && signal == SIGKILL && !spared) {
            spared = true;
            return;
        }
        testsupport::signalProcess(pid, signal);
    });
    {
        ScopedEnv stubborn { { "FAKE_BACKEND_IGNORE_SIGTERM", "1" } };
        runTask(backend.start(token, kKey));
        slow = backend.pid();
        ASSERT_TRUE(eventually([&] { return catchesSignal(slow, SIGTERM); }, 10s));
        // The restart stops the slow child, gives up on it after the kill wait, and starts the next.
        runTask(backend.start(token, kKey));
    }
    ASSERT_TRUE(spared);
    ASSERT_TRUE(processAlive(slow));
    const qint64 current = backend.pid();
    ASSERT_TRUE(backend.isRunning());
    ASSERT_TRUE(eventually([&] { return catchesSignal(current, SIGTERM); }, 10s));

    QElapsedTimer sinceQuit;
    sinceQuit.start();
    first->stopListening();
    Program second;
    second.start(home);
    backend.stopBlocking();
    first.reset();
    const qint64 quitMs = sinceQuit.elapsed();
    EXPECT_FALSE(processAlive(slow));
    EXPECT_FALSE(processAlive(current));
    ASSERT_TRUE(eventually([&] { return listening(home) || second.process.state() != QProcess::Running; }, 10s));
    std::printf("[ measure ] two children: the quit took %lld ms (bound %lld ms); the second listened %lld ms "
                "after the quit began\n",
        quitMs, qint64(QuitBound::total().count()), sinceQuit.elapsed());
    expectTheOneApp(second, home);
}

TEST(ShellProgramInstance, SixStartsAtOnceLeaveOneAppAndTheOthersEndWithStatusZero)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    Home home;
    home.storeKey();
    constexpr int kStarts = 6;
    std::vector<std::unique_ptr<Program>> runs;
    for (int n = 0; n < kStarts; ++n) {
        runs.push_back(std::make_unique<Program>());
        runs.back()->start(home);
    }
    QElapsedTimer sinceStarts;
    sinceStarts.start();
    const auto ended = [&] {
        return int(std::count_if(runs.begin(), runs.end(),
            [](const auto &run) { return run->process.state() == QProcess::NotRunning; }));
    };
    ASSERT_TRUE(eventually([&] { return ended() == kStarts - 1; }, 40s)) << ended() << " ended";
    std::printf("[ measure ] %d starts: %d ended within %lld ms\n", kStarts, ended(), sinceStarts.elapsed());
    spin(1s);
    EXPECT_EQ(ended(), kStarts - 1);
    Program *app = nullptr;
    for (const auto &run : runs) {
        if (run->process.state() != QProcess::NotRunning) {
            app = run.get();
            continue;
        }
        EXPECT_TRUE(run->endedNormallyWith(0));
        EXPECT_EQ(run->process.readAllStandardOutput(), QByteArray(kAlreadyRunningLine));
    }
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(listening(home));
    EXPECT_EQ(fileContents(lockPath(home)).trimmed(), QByteArray::number(app->pid()));
    EXPECT_TRUE(eventually([&] { return visiblePanels().size() == 1; }));
    app->send(SIGTERM);
    ASSERT_TRUE(app->finished(15s));
    EXPECT_TRUE(app->endedNormallyWith(0));
}

TEST(ShellProgramInstance, ASettingsFileThatIsNoFileNeitherHoldsTheStartNorIsReplaced)
{
    for (const bool fifo : { true, false }) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a folder");
        Home home;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(home.settingsFile).path()));
        if (fifo) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(home.settingsFile).constData(), 0600), 0);
        } else {
            ASSERT_TRUE(QDir().mkpath(home.settingsFile));
        }
        Program run;
        run.start(home);
        ASSERT_TRUE(eventually([&] { return listening(home); }, 20s)) << run.output().toStdString();
        run.send(SIGTERM);
        ASSERT_TRUE(run.finished(15s));
        EXPECT_TRUE(run.endedNormallyWith(0));
        const QFileInfo after(home.settingsFile);
        EXPECT_TRUE(fifo ? after.exists() && !after.isFile() && !after.isDir() : after.isDir());
        EXPECT_EQ(run.process.readAllStandardError().count("settings.json is not used"), 1);
    }
}

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)
