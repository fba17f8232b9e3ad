// test-label: qt
#include "FakeBackend.h"

#include <NuboCore/AppPaths.h>
#include <NuboCore/BackendProcess.h>
#include <NuboCore/PrivateFiles.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ProcessTesting.h"
#include "TestFiles.h"
#include "WarningCapture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <system_error>

using nubo::BackendProcess;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Waits short enough for a test run: a child has 500 ms to act on SIGTERM, and a killed one is
// waited for at most 2 s. The limits of 450 and 3000 ms used by the stop tests follow from these
// values (500 ms + 2 s = 2.5 s), so change them together.
BackendProcess::Timing quickTiming()
{
    BackendProcess::Timing timing;
    timing.stopGrace = 500ms;
    timing.killWait = 2s;
    return timing;
}

TEST(BackendProcessLocate, EnvironmentVariableWinsOnlyForAnExecutableFile)
{
    QTemporaryDir dir;
    const QString plain = dir.path() + QStringLiteral("/not-executable");
    put(plain, "#!/bin/sh\n");
    // Asked from AppPaths instead of written out, so the test holds whether or not the machine has
    // such a program installed.
    const QString fallback = nubo::AppPaths::findProgram(QStringLiteral("nubo-backend"));
    struct Row
    {
        QByteArray value;
        QString expected;
    };
    // The first row is the one override that wins. A missing path, a file that cannot be executed,
    // a folder and an empty value must all lead to the same fallback.
    const Row rows[] = {
        { QFile::encodeName(fakeBackendPath()), fakeBackendPath() },
        { QFile::encodeName(dir.path() + QStringLiteral("/missing")), fallback },
        { QFile::encodeName(plain), fallback },
        { QFile::encodeName(dir.path()), fallback }, // a folder
        { QByteArray(), fallback },
    };
    for (const Row &row : rows) {
        // The check is shared by all rows, so a failure needs the value to say which row it came
        // from.
        SCOPED_TRACE(row.value.toStdString());
        ScopedEnvironment environment { { "VANTLE_BACKEND", row.value } };
        EXPECT_EQ(BackendProcess::locateBinary(), row.expected);
    }
}

TEST(BackendProcessLocate, AnOverrideThatNamesNoProgramIsPassedOverWithOneWarning)
{
    QTemporaryDir dir;
    const QString plain = dir.path() + QStringLiteral("/not-executable");
    put(plain, "#!/bin/sh\n");
    // The wording is compared exactly because the warning checked further down repeats it after
    // the path. An empty reason means the file can be used.
    const struct
    {
        QString path;
        QString why;
    } rows[] = {
        { dir.path() + QStringLiteral("/missing"), QStringLiteral("cannot be found (No such file or directory)") },
        { plain, QStringLiteral("is not executable") },
        { dir.path(), QStringLiteral("is not a regular file") },
        { fakeBackendPath(), QString() },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        EXPECT_EQ(nubo::PrivateFiles::whyNotExecutableFile(row.path), row.why);
    }

    // Every backend start looks for the program again; the learner is told once.
    const testsupport::WarningCapture warnings("vantle.backend");
    ScopedEnvironment environment { { "VANTLE_BACKEND", QFile::encodeName(plain) } };
    const QString fallback = nubo::AppPaths::findProgram(QStringLiteral("nubo-backend"));
    EXPECT_EQ(BackendProcess::locateBinary(), fallback);
    EXPECT_EQ(BackendProcess::locateBinary(), fallback);
    // Two lookups gave the same fallback but may log one line between them. The assertion also
    // protects front() below from an empty list.
    ASSERT_EQ(warnings.logged().size(), 1) << warnings.joined().toStdString();
    const QString line = warnings.logged().front();
    EXPECT_TRUE(line.contains(QStringLiteral("VANTLE_BACKEND"))) << line.toStdString();
    EXPECT_TRUE(line.contains(plain + QStringLiteral(" is not executable"))) << line.toStdString();
}

// Binding the port for real shows that freeLoopbackPort let go of any socket it used to find the
// number. Nothing reserves the port afterwards, so it is only known to be free at the moment of
// the bind.
TEST(BackendProcessPort, FreeLoopbackPortCanBeBound)
{
    const quint16 port = BackendProcess::freeLoopbackPort();
    // With port 0 the kernel would pick a port itself and the bind below would succeed without
    // proving anything.
    ASSERT_GT(port, 0);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
}

// The accepted range is 2 to 2147483647, the largest qint32. Zero and negative numbers address
// process groups when given to kill(2), and pid 1 is the init process, so a file holding one of
// these must not yield a pid.
TEST(BackendProcessPidFile, ParseRules)
{
    struct Row
    {
        QByteArray text;
        std::optional<qint32> pid;
    };
    // Outer whitespace and one leading plus are tolerated: " 123\n" and "+123" both give 123. Text
    // after the digits, a second number or a lone sign refuses the whole input. 2147483648 is one
    // past the range, and the 20-digit number does not even fit into 64 bits.
    const Row rows[] = {
        { " 123\n", 123 },
        { "+123", 123 },
        { "2147483647", 2147483647 },
        { "2", 2 },
        { "-5", std::nullopt },
        { "0", std::nullopt },
        { "1", std::nullopt },
        { "2147483648", std::nullopt },
        { "99999999999999999999", std::nullopt },
        { "12ab", std::nullopt },
        { "1 2", std::nullopt },
        { "+", std::nullopt },
        { "", std::nullopt },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(BackendProcess::parsePid(row.text), row.pid);
    }
}

// Follows one child from launch to stop. The fake backend writes what it was started with to the
// record file, and the test compares that with what the launcher says about itself.
TEST(BackendProcessStart, StartContract)
{
    QTemporaryDir dir;
    const QString support = dir.path() + QStringLiteral("/share/Vantle");
    const QString record = dir.path() + QStringLiteral("/record.jsonl");
    // Besides the record path, the app gets two NUBO_ variables of its own: a port that the
    // launcher must replace and a model name that it must pass on untouched.
    ScopedEnvironment environment { { "FAKE_BACKEND_RECORD", QFile::encodeName(record) },
        { "NUBO_API_PORT", "1" }, { "NUBO_TUTOR_MODEL", "from-the-app" } };
    BackendProcess process(fakeBackendPath(), support, quickTiming());
    await(process.start(kTestToken, QStringLiteral("sk-test-key-abcdefghijklmnop")));
    ASSERT_TRUE(process.isRunning());
    // Port 1 is the inherited value, so a greater one shows that the launcher chose its own.
    EXPECT_GT(process.port(), 1);
    // Neither the folder nor its parent "share" existed before, so start made them, with access
    // for the owner alone.
    EXPECT_EQ(modeOf(support), 0700u);

    // The record is written by the child in its own time. A finished start says that the process
    // was launched, not that it has come this far, hence the polling.
    ASSERT_TRUE(eventually([&] { return !recordedEvents(record, "start").empty(); }));
    const auto start = recordedEvents(record, "start").front();
    // The count includes the program name, so 1 means no arguments. The token and the key must not
    // turn up there, because other users can usually read command lines in the process list.
    EXPECT_EQ(start["argc"], 1) << "nothing on the command line";
    // The child reports its working folder with links resolved, and the temporary folder may
    // itself lie behind a link, so both sides are compared in canonical form.
    EXPECT_EQ(start["cwd"], QDir(support).canonicalPath().toStdString());
    EXPECT_EQ(start["pid"], process.pid());
    EXPECT_EQ(start["port"], process.port()) << "the app's own NUBO_API_PORT is replaced";
    // The app's own NUBO_ variables reach the child, and the five of the start contract.
    QStringList expected { QStringLiteral("NUBO_API_HOST"), QStringLiteral("NUBO_API_PORT"),
        QStringLiteral("NUBO_AUTH_DEVICE_TOKEN"), QStringLiteral("NUBO_EXIT_WITH_PARENT"),
        QStringLiteral("NUBO_OPENAI_API_KEY") };
    // Whatever NUBO_ variables the machine running the test has set are expected too. The contains
    // check keeps NUBO_API_PORT, which is both inherited and part of the contract, from being
    // listed twice.
    for (const QString &name : QProcessEnvironment::systemEnvironment().keys()) {
        if (name.startsWith(QStringLiteral("NUBO_")) && !expected.contains(name))
            expected << name;
    }
    // Makes sure that the snapshot above saw the variable set by this test. Without it the
    // comparison could pass with no variable handed down at all.
    EXPECT_TRUE(expected.contains(QStringLiteral("NUBO_TUTOR_MODEL")));
    expected.sort();
    nlohmann::json names = nlohmann::json::array();
    for (const QString &name : expected)
        names.push_back(name.toStdString());
    EXPECT_EQ(start["nubo_vars"], names);
    // The file holds the bare digits with no newline, as a byte comparison.
    EXPECT_EQ(contents(process.pidFilePath()), QByteArray::number(process.pid()));

    // The child answers with the token it was given.
    nubo::BackendClient client(process.port(), kTestToken);
    ASSERT_TRUE(waitHealthy(client));
    EXPECT_NO_THROW(await(client.createSession(nubo::wire::LearnerLevel::Beginner, "en-US")));

    await(process.stop());
    EXPECT_FALSE(process.isRunning());
    // Checked without polling: the pid file must be gone by the time the stop completes.
    EXPECT_FALSE(QFile::exists(process.pidFilePath()));
}

// One launcher is started three times with no stop between. Each start ends the child before it
// and moves its log to the previous name, so after the third start the output of "first" has been
// dropped.
TEST(BackendProcessStart, LogsRotateOverThreeStarts)
{
    QTemporaryDir dir;
    const QString support = dir.path() + QStringLiteral("/Vantle");
    BackendProcess process(fakeBackendPath(), support, quickTiming());
    for (const char *tag : { "first", "second", "third" }) {
        ScopedEnvironment environment { { "FAKE_BACKEND_TAG", tag } };
        await(process.start(kTestToken, QStringLiteral("sk-key")));
        // The stderr line is the second of the two each child writes. Starting the next child
        // before it has arrived could leave a half-filled previous log.
        ASSERT_TRUE(eventually([&] { return contents(process.logPath()).contains("stderr"); }));
    }
    // Compared as a whole, so leftovers from an earlier child in the current log would fail as
    // well as missing lines.
    EXPECT_EQ(
        contents(process.logPath()), QByteArray("fake-backend stdout third\nfake-backend stderr third\n"));
    EXPECT_EQ(contents(process.previousLogPath()),
        QByteArray("fake-backend stdout second\nfake-backend stderr second\n"));
    EXPECT_EQ(modeOf(process.logPath()), 0600u);
    // The listing is sorted by name and includes hidden files, so a stray temporary or a third
    // generation of logs would show up here.
    EXPECT_EQ(QDir(support).entryList(QDir::Files | QDir::Hidden),
        (QStringList { QStringLiteral("backend.log"), QStringLiteral("backend.pid"),
            QStringLiteral("backend.previous.log") }));
    await(process.stop());
}

// A link at the log's place must not lead the child's output into the file it points to. Start has
// to put a regular file there instead.
TEST(BackendProcessStart, SymlinkedLogIsNotWrittenThrough)
{
    QTemporaryDir dir;
    const QString support = dir.path() + QStringLiteral("/Vantle");
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    put(elsewhere, "keep\n");
    // The folder must exist before the link can be placed in it, so this test also starts in a
    // support folder that start did not create.
    QDir().mkpath(support);
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                  QFile::encodeName(support + QStringLiteral("/backend.log")).constData()),
        0);
    ScopedEnvironment environment { { "FAKE_BACKEND_TAG", "run" } };
    BackendProcess process(fakeBackendPath(), support, quickTiming());
    await(process.start(kTestToken, QStringLiteral("sk-key")));
    ASSERT_TRUE(eventually([&] { return contents(process.logPath()).contains("stderr"); }));
    // Both checks are needed: contents(logPath) reads through a link, so seeing the output there
    // does not tell where it was written.
    EXPECT_EQ(contents(elsewhere), QByteArray("keep\n"));
    EXPECT_FALSE(QFileInfo(process.logPath()).isSymLink());
    await(process.stop());
}

TEST(BackendProcessStart, UnopenableLogLeavesTheChildOnTheAppsOutput)
{
    QTemporaryDir dir;
    const QString support = dir.path() + QStringLiteral("/Vantle");
    // Folders that are not empty where both logs should be: nothing can be moved or created.
    QDir().mkpath(support + QStringLiteral("/backend.log/x"));
    // A rename cannot replace a folder that has something in it, so moving the current log to this
    // name fails too. The inner "x" is what makes each folder non-empty.
    QDir().mkpath(support + QStringLiteral("/backend.previous.log/x"));
    BackendProcess process(fakeBackendPath(), support, quickTiming());
    await(process.start(kTestToken, QStringLiteral("sk-key")));
    EXPECT_TRUE(process.isRunning());
    nubo::BackendClient client(process.port(), kTestToken);
    // With no log file to read, an answer from the child is the proof that it runs. The log is an
    // extra and its loss must not fail the start.
    EXPECT_TRUE(waitHealthy(client));
    await(process.stop());
}

// Start on a running launcher is a restart: it ends the current child, waits for it, and only then
// launches the next and rewrites the pid file.
TEST(BackendProcessStart, RestartEndsTheOldChildFirst)
{
    QTemporaryDir dir;
    const QString support = dir.path() + QStringLiteral("/Vantle");
    BackendProcess process(fakeBackendPath(), support, quickTiming());
    await(process.start(kTestToken, QStringLiteral("sk-key")));
    // Read before the restart, because pid() names the new child afterwards.
    const qint64 first = process.pid();
    await(process.start(kTestToken, QStringLiteral("sk-key")));
    const qint64 second = process.pid();
    EXPECT_NE(first, second);
    // Not polled on purpose, since an old child still ending at this point would mean that start
    // had not waited for it.
    EXPECT_FALSE(processAlive(first)) << "the old child was waited for";
    EXPECT_TRUE(processAlive(second));
    EXPECT_EQ(contents(process.pidFilePath()), QByteArray::number(second));
    await(process.stop());
}

// The stop goes through both stages here: SIGTERM, which the child records but does not obey, then
// SIGKILL once the 500 ms are over.
TEST(BackendProcessStop, ChildIgnoringSigtermIsKilledAfterTheGraceTime)
{
    QTemporaryDir dir;
    ScopedEnvironment environment { { "FAKE_BACKEND_IGNORE_SIGTERM", "1" },
        { "FAKE_BACKEND_RECORD", QFile::encodeName(dir.path() + QStringLiteral("/record.jsonl")) } };
    BackendProcess process(fakeBackendPath(), dir.path() + QStringLiteral("/Vantle"), quickTiming());
    await(process.start(kTestToken, QStringLiteral("sk-key")));
    nubo::BackendClient client(process.port(), kTestToken);
    ASSERT_TRUE(waitHealthy(client)); // its SIGTERM handler is in place
    QSignalSpy exited(&process, &BackendProcess::exited);
    QElapsedTimer elapsed;
    elapsed.start();
    await(process.stop());
    // The lower bound is 50 ms under the grace time to allow for a timer that fires slightly
    // early. The upper one lies above 500 ms plus the 2 s kill wait.
    EXPECT_GE(elapsed.elapsed(), 450);
    EXPECT_LT(elapsed.elapsed(), 3000);
    EXPECT_FALSE(process.isRunning());
    ASSERT_EQ(exited.count(), 1);
    // The third argument of the signal is the exit status. QProcess reports a child ended by a
    // signal as CrashExit, which tells the SIGKILL from a voluntary exit.
    EXPECT_EQ(exited.front().at(2).value<QProcess::ExitStatus>(), QProcess::CrashExit);
    EXPECT_EQ(recordedEvents(dir.path() + QStringLiteral("/record.jsonl"), "sigterm").size(), 1u);
}

// A child that was launched and then ended is no launch failure: start completes without throwing
// and the end arrives through the exited signal, with the pid first and the exit code second.
TEST(BackendProcessStop, ChildThatExitsAtOnceIsReported)
{
    QTemporaryDir dir;
    ScopedEnvironment environment { { "FAKE_BACKEND_EXIT", "3" } };
    BackendProcess process(fakeBackendPath(), dir.path() + QStringLiteral("/Vantle"), quickTiming());
    QSignalSpy exited(&process, &BackendProcess::exited);
    await(process.start(kTestToken, QStringLiteral("sk-key")));
    ASSERT_TRUE(eventually([&] { return !process.isRunning(); }));
    // Polled apart from isRunning, so the test does not depend on whether the state changes before
    // or after the signal is emitted.
    ASSERT_TRUE(eventually([&] { return exited.count() == 1; }));
    EXPECT_GT(exited.front().at(0).toLongLong(), 0);
    EXPECT_EQ(exited.front().at(1).toInt(), 3);
}

// Only an end that nobody asked for is unexpected: a kill from outside or a failing child, never
// a stop, a replacing start or a blocking stop.
TEST(BackendProcessStop, OnlyAnEndNobodyAskedForIsUnexpected)
{
    // Each row starts a child, brings about its end in one way and counts the reports. The last
    // two fields are compared just for rows that expect a report.
    struct Row
    {
        const char *name;
        QByteArray exitAtOnce; // FAKE_BACKEND_EXIT
        // Runs once the child is healthy, or straight after the start for the child that fails by
        // itself, where nothing is left to do.
        std::function<void(BackendProcess &)> end;
        int unexpected; // reports expected
        int exitCode;
        QProcess::ExitStatus status;
    };
    // For a child ended by a signal, QProcess gives the signal's number as the exit code, hence
    // SIGKILL in that column. The failing child ends by itself with 3, so it counts as a normal
    // exit and is unexpected all the same.
    const Row rows[] = {
        { "killed from outside", {}, [](BackendProcess &p) { testsupport::signalProcess(p.pid(), SIGKILL); }, 1, SIGKILL,
            QProcess::CrashExit },
        { "a failing child", "3", [](BackendProcess &) {}, 1, 3, QProcess::NormalExit },
        { "stopped", {}, [](BackendProcess &p) { await(p.stop()); }, 0, 0, QProcess::NormalExit },
        { "replaced by a start", {},
            [](BackendProcess &p) { await(p.start(kTestToken, QStringLiteral("sk-key"))); }, 0, 0,
            QProcess::NormalExit },
        { "stopped blocking", {}, [](BackendProcess &p) { p.stopBlocking(); }, 0, 0, QProcess::NormalExit },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        ScopedEnvironment environment { { "FAKE_BACKEND_EXIT", row.exitAtOnce } };
        BackendProcess process(fakeBackendPath(), dir.path() + QStringLiteral("/Vantle"), quickTiming());
        // Both spies are attached before the start, because the failing child may end before the
        // code after it runs.
        QSignalSpy unexpected(&process, &BackendProcess::exitedUnexpectedly);
        QSignalSpy exited(&process, &BackendProcess::exited);
        await(process.start(kTestToken, QStringLiteral("sk-key")));
        const qint64 first = process.pid();
        // The failing child never gets as far as answering, so the wait would fail there. For the
        // others it ensures that the end hits a fully started child.
        if (row.exitAtOnce.isEmpty()) {
            ASSERT_TRUE(waitHealthy(nubo::BackendClient(process.port(), kTestToken)));
        }
        row.end(process);
        // Either sign will do: a replaced child may go without an exited signal, and then its
        // missing pid shows the end.
        ASSERT_TRUE(eventually([&] { return !processAlive(first) || exited.count() > 0; }));
        sleepFor(200ms); // a late report would come now
        // After the replacing start a new child runs and the file must name it. In the other rows
        // no child is left, and so no file.
        if (process.isRunning())
            EXPECT_EQ(contents(process.pidFilePath()), QByteArray::number(process.pid()));
        else
            EXPECT_FALSE(QFile::exists(process.pidFilePath())) << "it named a child that has ended";
        // Asserted because front() below needs an entry, and as an exact count so that a second
        // report of the same end fails too.
        ASSERT_EQ(unexpected.count(), row.unexpected);
        if (row.unexpected) {
            EXPECT_EQ(unexpected.front().at(0).toLongLong(), first);
            EXPECT_EQ(unexpected.front().at(1).toInt(), row.exitCode);
            EXPECT_EQ(unexpected.front().at(2).value<QProcess::ExitStatus>(), row.status);
            EXPECT_EQ(exited.count(), 1) << "reported as an end too";
        }
        // Ends the child that the replacing start left running. In the other rows there is nothing
        // to end.
        process.stopBlocking();
    }
}

// Covers two failures that surface as the same exception through the awaited task: a program that
// cannot be executed and a support folder that cannot be made.
TEST(BackendProcessStart, LaunchFailureThrows)
{
    QTemporaryDir dir;
    const QString plain = dir.path() + QStringLiteral("/nubo-backend");
    put(plain, "not a program");
    BackendProcess process(plain, dir.path() + QStringLiteral("/Vantle"), quickTiming());
    EXPECT_THROW(await(process.start(kTestToken, QStringLiteral("sk-key"))), BackendProcess::LaunchError);
    // A failed launch leaves no trace that a later start could take for a child.
    EXPECT_FALSE(process.isRunning());
    EXPECT_FALSE(QFile::exists(process.pidFilePath()));

    // A regular file stands where the parent folder should be, so the support folder below it
    // cannot be created although the program itself is fine.
    put(dir.path() + QStringLiteral("/file"), "x");
    BackendProcess blocked(fakeBackendPath(), dir.path() + QStringLiteral("/file/Vantle"), quickTiming());
    EXPECT_THROW(await(blocked.start(kTestToken, QStringLiteral("sk-key"))), BackendProcess::LaunchError);
}

// A process to stand for a backend left over from an earlier run, started like one.
struct Leftover
{
    // A plain QProcess outside the launcher, which therefore learns of it through the pid file
    // alone.
    QProcess process;
    // Returns once the process runs and, for the fake backend, has had time to install its
    // handler. The working folder matters because reaping uses it to tell a leftover from a
    // stranger.
    Leftover(const QString &program, const QString &workingDirectory, const QStringList &arguments = {})
    {
        process.setProgram(program);
        process.setArguments(arguments);
        process.setWorkingDirectory(workingDirectory);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A port of its own, so the leftover does not compete with the child that the test
        // launches.
        environment.insert(
            QStringLiteral("NUBO_API_PORT"), QString::number(BackendProcess::freeLoopbackPort()));
        // The record goes into the working folder. Its appearance shows that the fake has begun,
        // and its "sigterm" events later tell whether anyone signalled it.
        environment.insert(
            QStringLiteral("FAKE_BACKEND_RECORD"), workingDirectory + QStringLiteral("/.leftover"));
        process.setProcessEnvironment(environment);
        process.start();
        process.waitForStarted();
        // Other programs write no record, so waiting for one would only use up the time limit. A
        // copy of the fake under another path is not matched here either, and the test that uses
        // one does this wait itself.
        if (program == fakeBackendPath()) {
            // Wait for its SIGTERM handler.
            eventually([&] { return QFile::exists(workingDirectory + QStringLiteral("/.leftover")); });
            sleepFor(100ms);
        }
    }
    // Ends whatever the test left alive and collects its exit, so no process outlives its
    // temporary folder.
    ~Leftover()
    {
        process.kill();
        process.waitForFinished();
    }
};

// A pid in the file is not enough to end a process. This one also runs the launcher's program from
// the launcher's support folder, so it counts as its own leftover.
TEST(BackendProcessReap, LeftoverOfThisProgramInTheSupportFolderIsEnded)
{
    QTemporaryDir dir;
    const QString support = dir.path() + QStringLiteral("/Vantle");
    QDir().mkpath(support);
    Leftover leftover(fakeBackendPath(), support);
    BackendProcess process(fakeBackendPath(), support, quickTiming());
    // Written before the start, which reads it. The newline at the end is allowed by parsePid.
    put(process.pidFilePath(), QByteArray::number(leftover.process.processId()) + "\n");
    await(process.start(kTestToken, QStringLiteral("sk-key")));
    EXPECT_TRUE(leftover.process.waitForFinished(3000));
    // The fake catches SIGTERM and exits by itself. A SIGKILL, or a SIGTERM that came before its
    // handler was in place, would give CrashExit.
    EXPECT_EQ(leftover.process.exitStatus(), QProcess::NormalExit) << "ended by SIGTERM, not killed";
    EXPECT_EQ(contents(process.pidFilePath()), QByteArray::number(process.pid()));
    await(process.stop());
}

TEST(BackendProcessReap, LeftoverOfAProgramReplacedSinceIsEnded)
{
    // An update replaced the program file while the old backend kept running: the kernel then
    // names its executable "<path> (deleted)".
    QTemporaryDir dir;
    const QString support = dir.path() + QStringLiteral("/Vantle");
    const QString program = dir.path() + QStringLiteral("/bin/nubo-backend");
    QDir().mkpath(support);
    QDir().mkpath(QFileInfo(program).absolutePath());
    // A private copy, so that replacing the program does not touch the fake used by other tests.
    // QFile::copy takes over the permissions, which keeps it executable.
    ASSERT_TRUE(QFile::copy(fakeBackendPath(), program));
    Leftover leftover(program, support);
    ASSERT_TRUE(eventually([&] { return QFile::exists(support + QStringLiteral("/.leftover")); }));
    sleepFor(100ms); // its SIGTERM handler is in place
    // The new file is written beside the old one and renamed over it. That unlinks the old file
    // while its process keeps running from it, whereas Linux refuses to write into the file of a
    // running program.
    ASSERT_TRUE(QFile::copy(fakeBackendPath(), program + QStringLiteral(".new")));
    ASSERT_EQ(::rename(QFile::encodeName(program + QStringLiteral(".new")).constData(),
                  QFile::encodeName(program).constData()),
        0);
    // readlink adds no terminating zero, so the buffer starts zeroed and one byte is held back: at
    // most 4095 bytes are written.
    char exe[4096] = {};
    const QByteArray link = "/proc/" + QByteArray::number(leftover.process.processId()) + "/exe";
    ASSERT_GT(::readlink(link.constData(), exe, sizeof exe - 1), 0);
    // Confirms the setup: without the suffix the test would pass by the plain path comparison and
    // prove nothing about replaced programs.
    ASSERT_TRUE(QByteArray(exe).endsWith(" (deleted)")) << exe;

    BackendProcess process(program, support, quickTiming());
    put(process.pidFilePath(), QByteArray::number(leftover.process.processId()));
    await(process.start(kTestToken, QStringLiteral("sk-key")));
    EXPECT_TRUE(leftover.process.waitForFinished(3000));
    EXPECT_EQ(leftover.process.exitStatus(), QProcess::NormalExit) << "ended by SIGTERM, not killed";
    await(process.stop());
}

// Each of the two processes meets one condition and misses the other, so reaping that checked only
// the program or only the folder would end one of them.
TEST(BackendProcessReap, OtherProcessesAreLeftAlone)
{
    QTemporaryDir dir;
    const QString support = dir.path() + QStringLiteral("/Vantle");
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(support);
    QDir().mkpath(elsewhere);
    // The same program from another working folder, and another program in the support folder.
    Leftover sameNameElsewhere(fakeBackendPath(), elsewhere);
    Leftover otherProgram(QStringLiteral("/bin/sleep"), support, { QStringLiteral("30") });

    BackendProcess process(fakeBackendPath(), support, quickTiming());
    // Each round plants one pid, lets a start examine it and then stops the new child. The planted
    // pid is gone from the file afterwards though its process lives on.
    for (qint64 pid : { sameNameElsewhere.process.processId(), otherProgram.process.processId() }) {
        put(process.pidFilePath(), QByteArray::number(pid));
        await(process.start(kTestToken, QStringLiteral("sk-key")));
        await(process.stop());
        EXPECT_FALSE(QFile::exists(process.pidFilePath()));
    }
    EXPECT_EQ(sameNameElsewhere.process.state(), QProcess::Running);
    EXPECT_EQ(otherProgram.process.state(), QProcess::Running);
    // The fake records a SIGTERM when it gets one, so an empty list shows that it was not
    // signalled at all.
    EXPECT_TRUE(recordedEvents(elsewhere + QStringLiteral("/.leftover"), "sigterm").empty());

    // A pid that names no process: the file goes, nothing else happens.
    put(process.pidFilePath(), "2147483000");
    await(process.start(kTestToken, QStringLiteral("sk-key")));
    EXPECT_EQ(contents(process.pidFilePath()), QByteArray::number(process.pid()));
    await(process.stop());
}

// A file from which no pid can be read gives no process to end, and it must survive byte for byte,
// the empty one included.
TEST(BackendProcessReap, UnreadablePidFileStays)
{
    QTemporaryDir dir;
    const QString support = dir.path() + QStringLiteral("/Vantle");
    for (const QByteArray &text : { QByteArray("1"), QByteArray("0"), QByteArray("-5"), QByteArray("12ab"),
             QByteArray("2147483648"), QByteArray("") }) {
        SCOPED_TRACE(text.toStdString());
        // Never started. It serves to give the path of the pid file, which the second launcher
        // shares because it has the same support folder.
        BackendProcess process(fakeBackendPath(), support, quickTiming());
        put(process.pidFilePath(), text);
        // Reaping happens first in start; a failed launch afterwards keeps the file to look at.
        BackendProcess broken(dir.path() + QStringLiteral("/no-such-program"), support, quickTiming());
        // The launch has to fail for this check, since a successful one would write its own pid
        // over the text.
        EXPECT_THROW(await(broken.start(kTestToken, QStringLiteral("sk-key"))), BackendProcess::LaunchError);
        EXPECT_EQ(contents(process.pidFilePath()), text);
    }
}

} // namespace

namespace {

// When calls overlap, the latest one decides the outcome. Earlier starts still complete, without
// an exception and without a child of their own.
TEST(BackendProcessStart, OverlappingStartsLeaveOneChild)
{
    QTemporaryDir dir;
    ScopedEnvironment environment { { "FAKE_BACKEND_IGNORE_SIGTERM", "1" } };
    BackendProcess process(fakeBackendPath(), dir.path() + QStringLiteral("/Vantle"), quickTiming());
    await(process.start(kTestToken, QStringLiteral("sk-key")));
    const qint64 old = process.pid();
    nubo::BackendClient probe(process.port(), kTestToken);
    ASSERT_TRUE(waitHealthy(probe)); // its SIGTERM handler is in place: the old child takes the grace time

    // The first restart waits for the old child; a second one comes meanwhile and wins.
    QCoro::Task<void> first = process.start(kTestToken, QStringLiteral("sk-key"));
    // A QCoro task runs at once up to its first suspension, so the first start is already waiting
    // for the old child when this one is called.
    QCoro::Task<void> second = process.start(kTestToken, QStringLiteral("sk-key"));
    // Both tasks are awaited to the end, so a late launch by the superseded start would have
    // happened before the checks below.
    await(std::move(first));
    await(std::move(second));
    ASSERT_TRUE(process.isRunning());
    EXPECT_NE(process.pid(), old);
    EXPECT_FALSE(processAlive(old));
    EXPECT_EQ(contents(process.pidFilePath()), QByteArray::number(process.pid()));

    // A stop while a restart waits: nothing is launched afterwards.
    const qint64 current = process.pid();
    ASSERT_TRUE(waitHealthy(nubo::BackendClient(process.port(), kTestToken)));
    // The same race with the stop as the latest call. The start is suspended in the grace time,
    // and when it resumes it must notice the stop and launch nothing.
    QCoro::Task<void> restart = process.start(kTestToken, QStringLiteral("sk-key"));
    await(process.stop());
    await(std::move(restart));
    EXPECT_FALSE(process.isRunning());
    EXPECT_FALSE(processAlive(current));
    EXPECT_FALSE(QFile::exists(process.pidFilePath()));
}

// A child that takes the whole grace time to end (it ignores SIGTERM) with its handler in place.
std::unique_ptr<BackendProcess> slowChildLauncher(const QTemporaryDir &dir)
{
    // The caller must set FAKE_BACKEND_IGNORE_SIGTERM before calling, because the child takes its
    // environment at launch. The folder is the caller's too and has to outlive the launcher.
    auto process = std::make_unique<BackendProcess>(fakeBackendPath(), dir.path() + QStringLiteral("/Vantle"), quickTiming());
    await(process->start(kTestToken, QStringLiteral("sk-key")));
    // EXPECT and not ASSERT, since ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(waitHealthy(nubo::BackendClient(process->port(), kTestToken)));
    return process;
}

// Here a stop, not another start, is what keeps the old child in its grace time. The start must
// wait for that same end instead of launching beside it.
TEST(BackendProcessStart, StartDuringAPendingStopWaitsForTheOldChild)
{
    QTemporaryDir dir;
    ScopedEnvironment environment { { "FAKE_BACKEND_IGNORE_SIGTERM", "1" } };
    std::unique_ptr<BackendProcess> process = slowChildLauncher(dir);
    const qint64 old = process->pid();
    std::vector<std::pair<qint64, bool>> exits; // pid, whether a child ran at that moment
    // The handler asks isRunning at the moment of the signal, which a QSignalSpy could not tell
    // afterwards.
    QObject::connect(process.get(), &BackendProcess::exited,
        [&](qint64 pid, int, QProcess::ExitStatus) { exits.emplace_back(pid, process->isRunning()); });

    QCoro::Task<void> stopping = process->stop(); // not awaited
    bool oldAliveAtLaunch = true;
    await(process->start(kTestToken, QStringLiteral("sk-key")));
    // Read as soon as start returns and before the stop is awaited, so it was the start itself
    // that waited.
    oldAliveAtLaunch = processAlive(old);
    await(std::move(stopping));

    ASSERT_TRUE(process->isRunning());
    EXPECT_FALSE(oldAliveAtLaunch) << "the old child was gone before the new one was launched";
    EXPECT_NE(process->pid(), old);
    // The old child's end may go unreported once the new child is current, never reported as
    // the new child's.
    for (const auto &[pid, running] : exits) {
        EXPECT_EQ(pid, old);
        EXPECT_FALSE(running) << "no exit is reported while a child runs";
    }
    EXPECT_EQ(contents(process->pidFilePath()), QByteArray::number(process->pid()));
    process->stopBlocking();
}

// The three keys differ just to show whose launch went through. The order of the calls decides
// that, not the order in which the tasks are awaited.
TEST(BackendProcessStart, ThreeStartsDuringASlowExitLeaveTheNewestChild)
{
    QTemporaryDir dir;
    ScopedEnvironment environment { { "FAKE_BACKEND_IGNORE_SIGTERM", "1" } };
    std::unique_ptr<BackendProcess> process = slowChildLauncher(dir);
    const qint64 old = process->pid();
    QCoro::Task<void> first = process->start(kTestToken, QStringLiteral("sk-1"));
    QCoro::Task<void> second = process->start(kTestToken, QStringLiteral("sk-2"));
    QCoro::Task<void> third = process->start(kTestToken, QStringLiteral("sk-3"));
    await(std::move(first));
    await(std::move(second));
    await(std::move(third));
    ASSERT_TRUE(process->isRunning());
    EXPECT_FALSE(processAlive(old));
    // This file holds the environment a process was started with, as entries separated by zero
    // bytes, so it shows the key the running child really got.
    QFile environ(QStringLiteral("/proc/%1/environ").arg(process->pid()));
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    EXPECT_TRUE(environ.readAll().split('\0').contains("NUBO_OPENAI_API_KEY=sk-3"));
    process->stopBlocking();
}

// The blocking stop finds a child that already has its SIGTERM from the waiting restart. It must
// see that child to its end and also keep the restart from launching another.
TEST(BackendProcessStop, StopBlockingEndsTheChildAndOneBeingStopped)
{
    QTemporaryDir dir;
    ScopedEnvironment environment { { "FAKE_BACKEND_IGNORE_SIGTERM", "1" } };
    std::unique_ptr<BackendProcess> process = slowChildLauncher(dir);
    const qint64 old = process->pid();
    // A restart waits for the old child; the blocking stop comes meanwhile.
    QCoro::Task<void> restart = process->start(kTestToken, QStringLiteral("sk-key"));
    QElapsedTimer elapsed;
    elapsed.start();
    process->stopBlocking();
    // One grace time and one kill wait make 2.5 s at most.
    EXPECT_LT(elapsed.elapsed(), 3000);
    EXPECT_FALSE(processAlive(old));
    // The suspended start resumes only now, after the blocking stop has returned. This is where a
    // wrong launch would happen.
    await(std::move(restart));
    EXPECT_FALSE(process->isRunning()) << "the waiting start counts the blocking stop";
    EXPECT_FALSE(QFile::exists(process->pidFilePath()));

    // A second blocking stop, with nothing running, is harmless.
    process->stopBlocking();
    EXPECT_FALSE(QFile::exists(process->pidFilePath()));
}

// However many children a blocking stop finds, they have one grace together, and a child that
// outlives SIGKILL does not hold the stop past its bound.
TEST(BackendProcessStop, StopBlockingGivesAllChildrenOneGrace)
{
    // Both rows build two children at once, one that survived the SIGKILL of a restart and one
    // current, and then stop them together.
    const struct
    {
        const char *name;
        bool slowOneDiesAtTheSecondKill; // otherwise it never dies of the stop's SIGKILLs
    } rows[] = {
        { "a child slow to die after SIGKILL", true },
        { "a child that outlives every SIGKILL", false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        ScopedEnvironment environment { { "FAKE_BACKEND_IGNORE_SIGTERM", "1" } };
        // Values chosen to tell the cases apart: one shared grace and one kill wait end by 3 s,
        // while two graces in a row take at least 4 s. The 3800 ms limit below lies between them.
        BackendProcess::Timing timing;
        timing.stopGrace = 2s;
        timing.killWait = 1s;
        BackendProcess process(fakeBackendPath(), dir.path() + QStringLiteral("/Vantle"), timing);
        // Stays 0 until the first child is up, so the filter below lets its signals through until
        // then.
        qint64 slow = 0;
        int slowKills = 0;
        // Stands in for the sending of signals. SIGKILLs to the slow child are counted, and the
        // first is swallowed in both rows. In the first row the second has slowKills at 2 and
        // passes; in the other row every one is dropped.
        process.setSignalSender([&](qint64 pid, int signal) {
            if (pid == slow && signal == SIGKILL && (++slowKills == 1 || !row.slowOneDiesAtTheSecondKill))
                return;
            testsupport::signalProcess(pid, signal);
        });
        await(process.start(kTestToken, QStringLiteral("sk-key")));
        slow = process.pid();
        ASSERT_TRUE(waitHealthy(nubo::BackendClient(process.port(), kTestToken)));

        // The restart gives up waiting for the slow child and starts the next one beside it.
        await(process.start(kTestToken, QStringLiteral("sk-key")));
        // These assertions confirm the setup: the restart sent its one SIGKILL, saw no end and
        // went on, so the launcher now has two living children.
        ASSERT_EQ(slowKills, 1);
        ASSERT_TRUE(processAlive(slow));
        ASSERT_TRUE(process.isRunning());
        const qint64 current = process.pid();
        ASSERT_NE(current, slow);
        ASSERT_TRUE(waitHealthy(nubo::BackendClient(process.port(), kTestToken)));

        QElapsedTimer elapsed;
        elapsed.start();
        process.stopBlocking();
        const qint64 ms = elapsed.elapsed();
        std::printf("[ measure ] %s: the blocking stop of two children took %lld ms\n", row.name, ms);
        // The current child ignores SIGTERM, so the stop cannot end before the whole grace time
        // has passed.
        EXPECT_GE(ms, 2000);
        // One grace and one kill wait; a stop of one child after the other would take two graces.
        EXPECT_LT(ms, 3800);
        EXPECT_FALSE(processAlive(current));
        // Expected alive in the second row: the stop returned within its limit without this child
        // having ended.
        EXPECT_EQ(processAlive(slow), !row.slowOneDiesAtTheSecondKill);
        EXPECT_FALSE(QFile::exists(process.pidFilePath()));
        // Sent directly and not through the launcher's filter, which would swallow it and leave
        // the process behind after the test.
        if (processAlive(slow))
            testsupport::signalProcess(slow, SIGKILL);
    }
}

// The old child fits all conditions of a leftover: the pid file names it, and its program and
// folder match. The start must still recognise it as one already being stopped.
TEST(BackendProcessReap, AChildBeingStoppedIsNotSignalledAgain)
{
    QTemporaryDir dir;
    const QString record = dir.path() + QStringLiteral("/record.jsonl");
    ScopedEnvironment environment { { "FAKE_BACKEND_IGNORE_SIGTERM", "1" },
        { "FAKE_BACKEND_RECORD", QFile::encodeName(record) } };
    std::unique_ptr<BackendProcess> process = slowChildLauncher(dir);
    QCoro::Task<void> stopping = process->stop();
    // backend.pid still names the old child while its stop waits.
    QCoro::Task<void> start = process->start(kTestToken, QStringLiteral("sk-key"));
    await(std::move(start));
    await(std::move(stopping));
    // Counted before the final stop, because the new child writes to the same record and would add
    // a SIGTERM of its own.
    EXPECT_EQ(recordedEvents(record, "sigterm").size(), 1u) << "only the stop's own SIGTERM";
    process->stopBlocking();
}

} // namespace
