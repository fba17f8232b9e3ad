// test-label: audio
// The wizard's microphone reading and request on the test sound server (one virtual source), and
// with no sound server at all in a child process, since Qt builds its device list once per process.
#include "audio/MicAccess.h"

#include "RunTask.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace vantle;

namespace {

// Tests the passive status() and the active request() of MicAccess, using pactl to list recording
// streams and to suspend the test source. For the cases without sound, the parent test starts this
// same executable with a filter naming one MicAccessChild test and with this variable set, then
// searches the printed output. The variable also splits the roles: the parent tests skip when it
// is set, the child tests when it is not. A granted request is remembered for the whole process,
// so the test expecting Unknown has to run before the one that is granted.
constexpr const char *kChildVariable = "VANTLE_MIC_ACCESS_CHILD";

// The sound server's recording streams; empty when pactl is missing or no server answers.
QString recordingStreams()
{
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (pactl.isEmpty())
        return {};
    QProcess process;
    process.start(pactl, { QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs") });
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// True when pactl ran to its end within 5 seconds, did not crash and returned 0. A missing program
// counts as failure.
bool pactl(const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    if (program.isEmpty())
        return false;
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The test's one source, suspended for as long as this lives.
class SuspendedSource
{
public:
    // Remembers whether the suspend worked, so that the test can skip and the destructor knows
    // whether there is anything to undo.
    SuspendedSource()
        : m_done(pactl({ QStringLiteral("suspend-source"), QStringLiteral("nubo_mic"), QStringLiteral("1") }))
    { }
    // Resumes the source however the test is left, so that later tests can hear it again.
    ~SuspendedSource()
    {
        if (m_done)
            pactl({ QStringLiteral("suspend-source"), QStringLiteral("nubo_mic"), QStringLiteral("0") });
    }
    bool done() const { return m_done; }

private:
    bool m_done;
};

// The parent tests search for these exact words in the child's output.
const char *nameOf(MicStatus status)
{
    return status == MicStatus::Denied ? "denied" : status == MicStatus::Granted ? "granted" : "unknown";
}

// Runs this program's `test` as a child with no sound server; its printed status.
QByteArray statusInAChildWithoutSound(const char *test)
{
    // Starts from the full environment, so the child keeps its search paths; just the three
    // entries below differ.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A socket path that does not exist, so connecting to the sound server fails.
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/vantle-test/native"));
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=") + QString::fromLatin1(test) });
    // Longer than the 10 seconds the callers allow, so a stuck child fails their time check, and
    // the text returned here lacks the words they look for.
    if (!child.waitForFinished(15000)) {
        child.kill();
        child.waitForFinished();
        return "hung";
    }
    return child.readAllStandardOutput();
}

} // namespace

TEST(MicAccess, ACaptureDeviceWithNoDecisionReadsUnknownAndOpensNothing)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP();
    // Compared before and after instead of expected to be empty, since other programs may be
    // recording.
    const QString before = recordingStreams();
    EXPECT_EQ(MicAccess().status(), MicStatus::Unknown);
    EXPECT_EQ(MicAccess::system().status(), MicStatus::Unknown);
    EXPECT_EQ(recordingStreams(), before);
}

TEST(MicAccess, NoSoundServerReadsDeniedWithoutHanging)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP();
    QElapsedTimer timer;
    timer.start();
    const QByteArray printed = statusInAChildWithoutSound("MicAccessChild.PrintsTheStatus");
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(printed.contains("mic status: denied")) << printed.toStdString();
}

TEST(MicAccessChild, PrintsTheStatus)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "runs as the child of NoSoundServerReadsDeniedWithoutHanging";
    const MicStatus status = MicAccess().status();
    std::printf("mic status: %s\n", nameOf(status));
    // Output to a pipe is buffered, so it is flushed here and does not depend on how the child
    // exits.
    std::fflush(stdout);
}

TEST(MicAccess, ARequestHearsTheSourceWithinItsBoundAndKeepsNothingOpen)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP();
    const QString before = recordingStreams();
    const MicAccess access;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(runTask(access.request()), MicStatus::Granted);
    // The default bound plus half a second for starting up and for scheduling.
    EXPECT_LT(timer.elapsed(), MicAccess::kDefaultProbeBound.count() + 500);
    // Heard once in this process: the reading says so from now on.
    EXPECT_EQ(access.status(), MicStatus::Granted);
    EXPECT_EQ(MicAccess::system().status(), MicStatus::Granted);
    // Closed on the listener's thread, a moment later.
    QString after = recordingStreams();
    // Polls every 50 ms for up to 3 seconds and stops once the list is back to what it was.
    for (int waited = 0; after != before && waited < 3000; waited += 50) {
        QTest::qWait(50);
        after = recordingStreams();
    }
    EXPECT_EQ(after, before);
}

TEST(MicAccess, ASuspendedSourceIsDeniedOnceTheBoundHasPassed)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP();
    const SuspendedSource suspended;
    if (!suspended.done())
        GTEST_SKIP() << "no pactl or no test sound server";
    // A short bound of its own, as this request has to wait the whole of it.
    const MicAccess access(std::chrono::milliseconds(800));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(runTask(access.request()), MicStatus::Denied);
    // 5 % off 800 ms is 760 ms, so 750 leaves a little room.
    EXPECT_GE(timer.elapsed(), 750); // a coarse timer may end up to 5 % early
    EXPECT_LT(timer.elapsed(), 3000);
    // The refusal is not kept as Denied. If the granted request ran earlier in this process, its
    // Granted does not survive either.
    EXPECT_EQ(access.status(), MicStatus::Unknown);
}

TEST(MicAccess, NoSoundServerDeniesARequestWithoutHanging)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP();
    QElapsedTimer timer;
    timer.start();
    const QByteArray printed = statusInAChildWithoutSound("MicAccessChild.PrintsTheRequestsAnswer");
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(printed.contains("mic request: denied")) << printed.toStdString();
}

TEST(MicAccessChild, PrintsTheRequestsAnswer)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "runs as the child of NoSoundServerDeniesARequestWithoutHanging";
    // The temporary lives until the end of this statement, so it outlasts the request that runTask
    // completes.
    const MicStatus answer = runTask(MicAccess().request());
    std::printf("mic request: %s\n", nameOf(answer));
    std::fflush(stdout);
}
