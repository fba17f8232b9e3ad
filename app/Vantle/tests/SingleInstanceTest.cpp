// test-label: qt
#include "shell/SingleInstance.h"

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using Claim = SingleInstance::Claim;

namespace {

class SingleInstanceTest : public ::testing::Test
{
protected:
    SingleInstance::Options options() const
    {
        SingleInstance::Options result;
        result.supportDirectory = support.path() + u"/Vantle"_s;
        result.runtimeDirectory = runtime.path();
        result.answerTimeout = std::chrono::milliseconds(2000);
        result.messageTimeout = std::chrono::milliseconds(300);
        return result;
    }

    QTemporaryDir support;
    QTemporaryDir runtime;
};

// Sends `bytes` to the instance's socket and says whether it answered.
bool send(const QString &path, const QByteArray &bytes, int waitMs = 500)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(1000))
        return false;
    socket.write(bytes);
    socket.waitForBytesWritten(1000);
    QByteArray answer;
    for (int waited = 0; waited < waitMs && socket.state() == QLocalSocket::ConnectedState; waited += 10) {
        QTest::qWait(10);
        answer += socket.readAll();
    }
    return !answer.isEmpty();
}

} // namespace

TEST_F(SingleInstanceTest, ASecondStartAsksTheFirstToShowItsPanel)
{
    SingleInstance first(options());
    ASSERT_EQ(first.claim(), Claim::first);
    QSignalSpy shows(&first, &SingleInstance::showRequested);

    SingleInstance second(options());
    EXPECT_EQ(second.claim(), Claim::alreadyRunning);
    // The first answers from its event loop; the second waits in blocking calls, so on a thread.
    auto answered = std::async(std::launch::async, [&] { return second.askToShow(); });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 3000));
    EXPECT_TRUE(answered.get());
    EXPECT_EQ(shows.count(), 1);
}

TEST_F(SingleInstanceTest, OnlyExactlyTheShowMessageInTimeIsActedOn)
{
    SingleInstance first(options());
    ASSERT_EQ(first.claim(), Claim::first);
    QSignalSpy shows(&first, &SingleInstance::showRequested);
    for (const QByteArray &message :
        { "show"_ba, "show\nshow\n"_ba, "SHOW\n"_ba, "hello\n"_ba, "show \n"_ba, ""_ba }) {
        SCOPED_TRACE(message.toStdString());
        EXPECT_FALSE(send(first.socketPath(), message));
    }
    QTest::qWait(400);
    EXPECT_EQ(shows.count(), 0);

    // Said slowly, past the peer's time: dropped before the end.
    QLocalSocket slow;
    slow.connectToServer(first.socketPath());
    ASSERT_TRUE(slow.waitForConnected(1000));
    slow.write("sho");
    slow.flush();
    QTest::qWait(500);
    slow.write("w\n");
    slow.flush();
    QTest::qWait(200);
    EXPECT_EQ(shows.count(), 0);

    EXPECT_TRUE(send(first.socketPath(), "show\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows.count() == 1; }, 1000));
}

TEST_F(SingleInstanceTest, TheLockOfADeadInstanceIsTakenOver)
{
    const SingleInstance::Options opts = options();
    QDir().mkpath(opts.supportDirectory);
    const QString lockPath = opts.supportDirectory + u"/vantle.lock"_s;
    const pid_t child = ::fork();
    if (child == 0) {
        QLockFile lock(lockPath);
        lock.tryLock(0);
        ::_exit(0); // dies holding it
    }
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(QFile::exists(lockPath));
    // and its socket is still lying there
    QFile leftover(opts.runtimeDirectory + u"/vantle.sock"_s);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    SingleInstance next(opts);
    EXPECT_EQ(next.claim(), Claim::first);
    QSignalSpy shows(&next, &SingleInstance::showRequested);
    EXPECT_TRUE(send(next.socketPath(), "show\n"));
    EXPECT_EQ(shows.count(), 1);
}

TEST_F(SingleInstanceTest, NoLockPossibleMeansRunAlone)
{
    SingleInstance::Options opts = options();
    // A regular file where the support folder should be.
    QFile blocker(opts.supportDirectory);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SingleInstance instance(opts);
    EXPECT_EQ(instance.claim(), Claim::unavailable);
    EXPECT_FALSE(QFile::exists(opts.runtimeDirectory + u"/vantle.sock"_s));
}

TEST_F(SingleInstanceTest, NobodyAnsweringIsNoAnswer)
{
    SingleInstance::Options opts = options();
    opts.answerTimeout = std::chrono::milliseconds(300);
    SingleInstance lonely(opts);
    EXPECT_FALSE(lonely.askToShow());
}
