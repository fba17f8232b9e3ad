// test-label: audio
// The wizard's microphone reading on the test sound server (one virtual source), and with no
// sound server at all in a child process, since Qt builds its device list once per process.
#include "audio/MicAccess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>

using namespace vantle;

namespace {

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

} // namespace

TEST(MicAccess, ACaptureDeviceWithNoDecisionReadsUnknownAndOpensNothing)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP();
    const QString before = recordingStreams();
    EXPECT_EQ(MicAccess().status(), MicStatus::Unknown);
    EXPECT_EQ(MicAccess::system().status(), MicStatus::Unknown);
    EXPECT_EQ(recordingStreams(), before);
}

TEST(MicAccess, NoSoundServerReadsDeniedWithoutHanging)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/vantle-test/native"));
    environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=MicAccessChild.PrintsTheStatus") });
    ASSERT_TRUE(child.waitForFinished(15000)) << "the reading hung";
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_TRUE(child.readAllStandardOutput().contains("mic status: denied"));
}

TEST(MicAccessChild, PrintsTheStatus)
{
    if (!qEnvironmentVariableIsSet(kChildVariable))
        GTEST_SKIP() << "runs as the child of NoSoundServerReadsDeniedWithoutHanging";
    const MicStatus status = MicAccess().status();
    std::printf("mic status: %s\n",
        status == MicStatus::Denied        ? "denied"
            : status == MicStatus::Granted ? "granted"
                                           : "unknown");
    std::fflush(stdout);
}
