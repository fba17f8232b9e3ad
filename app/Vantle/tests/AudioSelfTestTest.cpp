// test-label: audio
// `vantle --audio-selftest` end to end, as a child process: on the test PulseAudio, and with no
// sound server at all.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The defaults describe a run that did not finish: exit code -1 and no text. An empty log also
// stands for a log file that could not be opened.
struct SelfTestRun
{
    int exitCode = -1;
    QByteArray console;
    QString log;
    QString folder;
};

// Runs the program with its data folder inside the temporary home, so the user's own files are
// untouched. An empty pulseServer keeps the sound server of the test's environment.
SelfTestRun runSelfTest(const QTemporaryDir &home, const QString &pulseServer = QString())
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    // The switch is handled before any GUI application exists, so no display is needed.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    if (!pulseServer.isEmpty())
        env.insert("PULSE_SERVER", pulseServer);
    process.setProcessEnvironment(env);
    // Standard error is merged in, so an empty console means silence on both streams.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationDirPath() + "/vantle", { "--audio-selftest" });
    SelfTestRun run;
    // Also false when the program could not be started. A child still running after 30 s is killed
    // when the QProcess is destroyed.
    if (!process.waitForFinished(30000))
        return run;
    // A crash is turned into -1, so it cannot pass for a normal exit code.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.console = process.readAll();
    run.folder = home.path() + "/data/Vantle";
    QFile file(run.folder + "/audio-selftest.log");
    if (file.open(QIODevice::ReadOnly))
        run.log = QString::fromUtf8(file.readAll());
    return run;
}

// Gives the system name expected as the log's first line. The second path is tried if the first
// cannot be read or has no such entry.
QString osPrettyName()
{
    for (const char *path : { "/etc/os-release", "/usr/lib/os-release" }) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // The prefix is 12 characters long, and the quotes around the value are dropped:
            // PRETTY_NAME="Some Linux" gives Some Linux.
            if (line.startsWith("PRETTY_NAME="))
                return QString::fromUtf8(line.mid(12)).remove('"');
        }
    }
    return QString();
}

TEST(AudioSelfTestTest, ReportsAWorkingCaptureAndPlayback)
{
    QTemporaryDir home;
    // An earlier, longer log is replaced whole.
    QDir().mkpath(home.path() + "/data/Vantle");
    {
        QFile old(home.path() + "/data/Vantle/audio-selftest.log");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Had the program appended or overwritten without truncating, some of these 10000 bytes
        // would remain and spoil the line checks.
        old.write(QByteArray(10000, 'x'));
    }
    const SelfTestRun run = runSelfTest(home);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.console, QByteArray());
    ASSERT_TRUE(run.log.endsWith('\n'));
    // Without removing the final newline, split would add an empty eighth entry.
    const QStringList lines = run.log.chopped(1).split('\n');
    ASSERT_EQ(lines.size(), 7) << run.log.toStdString();
    EXPECT_EQ(lines[0], osPrettyName());
    EXPECT_EQ(lines[1], "microphone permission: true");
    EXPECT_EQ(lines[2], "default input: Virtual Source nubo_mic on Monitor of Null Output");
    EXPECT_EQ(lines[3], "probe output only: OK");
    EXPECT_EQ(lines[4], "probe input only: OK");
    const QRegularExpression result(
        "^result: OK echoCancelled=true capturedBytes=(\\d+) \\(expected about 96000\\)$");
    const auto match = result.match(lines[5]);
    ASSERT_TRUE(match.hasMatch()) << lines[5].toStdString();
    const int bytes = match.captured(1).toInt();
    // At 48000 bytes per second of 16-bit mono at 24 kHz, 96000 bytes are two seconds. The bounds
    // allow roughly 1.7 to 2.3 s.
    EXPECT_GT(bytes, 80000);
    EXPECT_LT(bytes, 110000);
    EXPECT_TRUE(lines[6].startsWith("voiceProcessing=true input=48000.0Hz/1ch output=48000.0Hz/"));
}

TEST(AudioSelfTestTest, WithoutASoundServerEveryStepFailsInTheLog)
{
    QTemporaryDir home;
    // The temporary folder is new, so no server can be listening at this path.
    const SelfTestRun run = runSelfTest(home, "unix:" + home.path() + "/no-such-socket");
    // The exit code stays 0 although the steps fail; failures are reported in the log alone.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.console, QByteArray());
    // The keyword is needed because the function stat hides the type of the same name.
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(run.folder).constData(), &info), 0);
    // The mask keeps the permission bits alone. The child created this folder, and just its owner
    // may enter it.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const QString noDevice = "read microphone format: no input device (0.0Hz, 0ch)";
    const QStringList expected = {
        osPrettyName(),
        "microphone permission: false",
        "default input: none",
        "probe output only: FAILED QAudio 1 OpenError",
        "probe input only: FAILED QAudio 1 OpenError",
        "result: FAILED " + noDevice,
        "voiceProcessing=true input=0.0Hz/0ch output=0.0Hz/0ch",
        "with echo cancellation -> " + noDevice,
        "voiceProcessing=false input=0.0Hz/0ch output=0.0Hz/0ch",
        "without echo cancellation -> " + noDevice,
    };
    // Compares the whole log, so an extra, missing or reordered line fails the test.
    EXPECT_EQ(run.log, expected.join('\n') + '\n');
}

TEST(AudioSelfTestTest, UnwritableSupportFolderStillExitsQuietly)
{
    QTemporaryDir home;
    // A file where the data folder should be: nothing can be created below it.
    QFile blocker(home.path() + "/data");
    // Opening for writing creates the file, empty, under the name the child needs for a folder.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const SelfTestRun run = runSelfTest(home, "unix:" + home.path() + "/no-such-socket");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.console, QByteArray());
    // No log could be created below a plain file, so runSelfTest leaves the text empty.
    EXPECT_TRUE(run.log.isEmpty());
}

} // namespace
