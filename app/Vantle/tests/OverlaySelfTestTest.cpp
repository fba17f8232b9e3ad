// test-label: qt
#include "screen/OverlaySelfTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Sorted by name and including every ordinary file, so comparing with kNames catches extra
// pictures as well as missing ones. A folder that does not exist gives an empty list.
QStringList pictures(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Has to stay in name order, since it is compared directly with the sorted listing.
const QStringList kNames = { "overlay-selftest-1.png", "overlay-selftest-2.png", "overlay-selftest-3.png" };

struct ProgramRun
{
    int exitCode = -1;
    QByteArray output;
};

// The real program, as the learner would start it: no display, a private data folder.
ProgramRun runProgram(const QString &dataHome, const QStringList &arguments = { "--overlay-selftest" })
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // Removed so that a platform chosen for the test run is not inherited and the program has to
    // manage with its own choice.
    env.remove("QT_QPA_PLATFORM");
    env.insert("XDG_DATA_HOME", dataHome);
    process.setProcessEnvironment(env);
    // Expects the program to be built into the same folder as this test binary.
    process.start(QCoreApplication::applicationDirPath() + "/vantle", arguments);
    process.waitForFinished(30000);
    // An exit code means something only after a normal exit, so a crash is reported as -1 and
    // cannot pass for status 0.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        process.readAllStandardOutput() + process.readAllStandardError() };
}

} // namespace

TEST(OverlaySelfTest, WritesThreePicturesIntoANewPrivateFolder)
{
    QTemporaryDir temp;
    const QString folder = temp.path() + "/a/b/Vantle";
    OverlaySelfTest::run(folder);
    // An assertion that stops the test, because the checks below open these files.
    ASSERT_EQ(pictures(folder), kNames);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // Only the owner may read, write or enter the folder, as the pictures' place is private.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (const QString &name : kNames) {
        const QImage image(folder + "/" + name);
        EXPECT_EQ(image.size(), QSize(1280, 800)) << name.toStdString();
    }
    // Picture 2: the box done with its caption, the circle under way, nothing of the arrow.
    const QImage second(folder + "/overlay-selftest-2.png");
    EXPECT_EQ(second.pixelColor(435, 556).red(), 255);
    EXPECT_EQ(second.pixelColor(470, 288).red(), 41);
    EXPECT_EQ(second.pixelColor(640, 400).red(), 41);

    // A second run replaces the pictures and leaves no others.
    QFile::resize(folder + "/overlay-selftest-1.png", 0);
    // The first picture was just cut to zero bytes, so its loading again below proves that the run
    // rewrote it rather than skipping an existing file.
    OverlaySelfTest::run(folder);
    EXPECT_EQ(pictures(folder), kNames);
    EXPECT_FALSE(QImage(folder + "/overlay-selftest-1.png").isNull());
}

TEST(OverlaySelfTest, ProgramWritesThePicturesSilentlyWithoutADisplay)
{
    QTemporaryDir temp;
    const ProgramRun run = runProgram(temp.path() + "/data");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
    EXPECT_EQ(pictures(temp.path() + "/data/Vantle"), kNames);
}

TEST(OverlaySelfTest, ProgramExitsZeroWhenNothingCanBeWritten)
{
    QTemporaryDir temp;
    // A regular file where the data folder should be: no folder, no pictures, still status 0.
    QFile blocker(temp.path() + "/data");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ProgramRun run = runProgram(temp.path() + "/data");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
    EXPECT_TRUE(QFileInfo(temp.path() + "/data").isFile());
}

TEST(OverlaySelfTest, TakesPrecedenceOverTheAudioSelfTest)
{
    QTemporaryDir temp;
    // The audio flag comes first here, so the outcome cannot be due to the order of the arguments.
    const ProgramRun run = runProgram(temp.path() + "/data", { "--audio-selftest", "--overlay-selftest" });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(pictures(temp.path() + "/data/Vantle"), kNames) << "the audio self-test ran instead";
}
