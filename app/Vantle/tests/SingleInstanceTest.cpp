// test-label: qt
#include "shell/SingleInstance.h"
#include "InstanceFixtures.h"

#include <ProcessTesting.h>
#include <WarningCapture.h>

#include <QElapsedTimer>
#include <QSysInfo>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using Answer = SingleInstance::Answer;
using Claim = SingleInstance::Claim;
using Outcome = SingleInstance::Outcome;
using namespace std::chrono_literals;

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
    // The same in folders of a row's own.
    SingleInstance::Options optionsIn(const QTemporaryDir &home) const
    {
        SingleInstance::Options result = options();
        result.supportDirectory = home.path() + u"/Vantle"_s;
        result.runtimeDirectory = home.path();
        return result;
    }

    // What a second start meets in folders of a row's own: the program's signal pipe, quiet until
    // written to, and what a first start of another process leaves there: its lock, held, and
    // perhaps its socket, listening and never answering.
    struct SecondStartRig;

    QTemporaryDir support;
    QTemporaryDir runtime;
};

// The signal pipe the program gives a second start: quiet until a signal is written to it.
class InterruptPipe
{
public:
    InterruptPipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            m_read = ends[0];
            m_write = ends[1];
        }
    }
    ~InterruptPipe()
    {
        ::close(m_read);
        ::close(m_write);
    }
    InterruptPipe(const InterruptPipe &) = delete;
    InterruptPipe &operator=(const InterruptPipe &) = delete;

    bool ok() const { return m_read >= 0; }
    int readEnd() const { return m_read; }
    bool signal() const { return ::write(m_write, "x", 1) == 1; }

private:
    int m_read = -1;
    int m_write = -1;
};

struct SingleInstanceTest::SecondStartRig
{
    explicit SecondStartRig(const SingleInstanceTest &test)
        : opts(test.optionsIn(home))
    {
    }

    bool holdLock()
    {
        held.emplace(opts.supportDirectory + u"/vantle.lock"_s);
        return held->held();
    }
    bool listenSilently()
    {
        silent.emplace(socketPath());
        return silent->listening();
    }
    // The first's socket closed and gone, as a quitting first leaves it.
    void closeSocket()
    {
        silent.reset();
        QFile::remove(socketPath());
    }
    QString socketPath() const { return home.path() + u"/vantle.sock"_s; }

    QTemporaryDir home;
    SingleInstance::Options opts;
    InterruptPipe interrupt;
    std::optional<HeldLock> held;
    std::optional<SilentListener> silent;
};

// How a second start's wait ended, and after how long.
struct TimedWait
{
    std::optional<Outcome> outcome; // none: still waiting after 10 s
    qint64 ms = 0;
};

// Runs the wait of a second start that found the lock held. It waits in blocking calls, so on a
// thread; meanwhile the event loop runs here (a first of this process answers from it) and
// `meanwhile` is called with the time waited so far.
template<class Meanwhile> TimedWait timedWait(SingleInstance &second, Meanwhile meanwhile)
{
    QElapsedTimer clock;
    clock.start();
    auto outcome = std::async(std::launch::async, [&] { return second.waitForFirst(); });
    while (outcome.wait_for(0s) != std::future_status::ready && clock.elapsed() < 10000) {
        meanwhile(clock.elapsed());
        QTest::qWait(5);
    }
    TimedWait waited;
    waited.ms = clock.elapsed();
    if (outcome.wait_for(0s) == std::future_status::ready)
        waited.outcome = outcome.get();
    return waited;
}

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
    auto answered = std::async(std::launch::async, [&] { return second.askToShow() == Answer::shown; });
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
    EXPECT_EQ(lonely.askToShow(), Answer::none);
}

TEST_F(SingleInstanceTest, ALockNoProcessHoldsIsStaleWhateverItSays)
{
    const struct
    {
        const char *name;
        QByteArray contents;
    } rows[] = {
        { "empty", ""_ba },
        { "garbled", "\xff\xfe\x00 lock?"_ba },
        // A live process (this one) named in the old format, holding nothing.
        { "naming a live process",
            QByteArray::number(qint64(::getpid())) + "\nvantle\n" + QSysInfo::machineHostName().toUtf8()
                + "\n" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir home;
        SingleInstance::Options opts = optionsIn(home);
        QDir().mkpath(opts.supportDirectory);
        QFile lock(opts.supportDirectory + u"/vantle.lock"_s);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(row.contents);
        lock.close();

        SingleInstance instance(opts);
        EXPECT_EQ(instance.claim(), Claim::first);
        EXPECT_TRUE(QFile::exists(instance.socketPath()));
        SingleInstance second(opts);
        EXPECT_EQ(second.claim(), Claim::alreadyRunning) << "the start that went on holds it now";
    }
}

TEST_F(SingleInstanceTest, ALockHeldByAnotherOpenerKeepsTheStartOutUntilItIsLetGo)
{
    const SingleInstance::Options opts = options();
    HeldLock held(opts.supportDirectory + u"/vantle.lock"_s);
    ASSERT_TRUE(held.held());
    SingleInstance instance(opts);
    EXPECT_EQ(instance.claim(), Claim::alreadyRunning);
    EXPECT_FALSE(QFile::exists(instance.socketPath()));
    held.release();
    EXPECT_EQ(instance.claim(), Claim::first);
    EXPECT_TRUE(QFile::exists(instance.socketPath()));
}

TEST_F(SingleInstanceTest, ASecondStartWaitsForAnAnswerOrTheLockAndNoLongerThanItsWait)
{
    enum class First { answers, silent, absent };
    const struct
    {
        const char *name;
        First first;
        int releaseAfterMs; // the test's lock let go then; -1: kept
        Outcome outcome;
        int atLeastMs;
        int belowMs;
    } rows[] = {
        { "a first that answers", First::answers, -1, Outcome::shown, 0, 2000 },
        { "a lock let go while nobody listens", First::absent, 400, Outcome::claimed, 400, 1500 },
        { "a lock let go while the first hangs", First::silent, 400, Outcome::claimed, 400, 1500 },
        { "a first that hangs to the end", First::silent, -1, Outcome::noAnswer, 1200, 2500 },
        { "nobody listening to the end", First::absent, -1, Outcome::noAnswer, 1200, 2500 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SecondStartRig rig(*this);
        SingleInstance::Options &opts = rig.opts;
        opts.answerTimeout = 500ms;
        opts.lockWait = 1200ms;
        opts.quittingWait = 1200ms;
        // As in the program: a signal pipe, quiet here.
        ASSERT_TRUE(rig.interrupt.ok());
        opts.interruptDescriptor = rig.interrupt.readEnd();

        std::unique_ptr<SingleInstance> first;
        if (row.first == First::answers) {
            first = std::make_unique<SingleInstance>(opts);
            ASSERT_EQ(first->claim(), Claim::first);
        } else {
            ASSERT_TRUE(rig.holdLock());
        }
        if (row.first == First::silent) {
            ASSERT_TRUE(rig.listenSilently());
        }

        SingleInstance second(opts);
        ASSERT_EQ(second.claim(), Claim::alreadyRunning);
        bool released = false;
        const TimedWait waited = timedWait(second, [&](qint64 ms) {
            if (!released && row.releaseAfterMs >= 0 && ms >= row.releaseAfterMs) {
                rig.held->release();
                released = true;
            }
        });
        ASSERT_TRUE(waited.outcome.has_value());
        EXPECT_EQ(*waited.outcome, row.outcome);
        EXPECT_GE(waited.ms, row.atLeastMs);
        EXPECT_LT(waited.ms, row.belowMs);
        if (row.outcome == Outcome::claimed) {
            EXPECT_TRUE(QFile::exists(second.socketPath()));
        }
    }
}

// The signal pipe ends a second start's wait whichever wait it is in: waits that would otherwise
// last a minute end with the interruption.
TEST_F(SingleInstanceTest, AnInterruptionEndsEitherWaitOfASecondStart)
{
    const struct
    {
        const char *name;
        bool silentFirst; // waiting for an answer; otherwise between tries of the lock
    } rows[] = {
        { "waiting for an answer", true },
        { "waiting for the lock", false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SecondStartRig rig(*this);
        SingleInstance::Options &opts = rig.opts;
        opts.answerTimeout = 60s;
        opts.retryInterval = 60s;
        opts.lockWait = 60s;
        ASSERT_TRUE(rig.interrupt.ok());
        opts.interruptDescriptor = rig.interrupt.readEnd();
        ASSERT_TRUE(rig.holdLock());
        if (row.silentFirst) {
            ASSERT_TRUE(rig.listenSilently());
        }
        SingleInstance second(opts);
        ASSERT_EQ(second.claim(), Claim::alreadyRunning);
        auto outcome = std::async(std::launch::async, [&] { return second.waitForFirst(); });
        if (rig.silent) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.silent->called(); }, 10000));
        }
        // Either wait may have begun or not: the pipe stays readable.
        ASSERT_TRUE(rig.interrupt.signal());
        ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(outcome.get(), Outcome::interrupted);
    }
}

// A holder that has closed its socket is quitting, and its quit may outlast the wait given to one
// that listens and never answers: the second start waits for the lock that long.
TEST_F(SingleInstanceTest, AQuittingHolderIsWaitedForPastTheWaitForASilentOne)
{
    const struct
    {
        const char *name;
        bool listensAtFirst;
        int closesAfterMs; // the socket closed then; -1: as it starts
        int releaseAfterMs; // -1: kept
        Outcome outcome;
        int atLeastMs;
        int belowMs;
    } rows[] = {
        { "quitting, lets go past the silent wait", false, -1, 1500, Outcome::claimed, 1500, 2200 },
        { "quitting to the end", false, -1, -1, Outcome::noAnswer, 2500, 3300 },
        { "listening and silent to the end", true, -1, -1, Outcome::noAnswer, 800, 1500 },
        { "silent, then quitting while the start waits", true, 600, 2600, Outcome::claimed, 2600, 3300 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SecondStartRig rig(*this);
        SingleInstance::Options &opts = rig.opts;
        opts.answerTimeout = 300ms;
        opts.lockWait = 800ms;
        opts.quittingWait = 2500ms;
        ASSERT_TRUE(rig.holdLock());
        if (row.listensAtFirst) {
            ASSERT_TRUE(rig.listenSilently());
        }

        SingleInstance second(opts);
        ASSERT_EQ(second.claim(), Claim::alreadyRunning);
        const TimedWait waited = timedWait(second, [&](qint64 ms) {
            if (rig.silent && row.closesAfterMs >= 0 && ms >= row.closesAfterMs)
                rig.closeSocket();
            if (row.releaseAfterMs >= 0 && ms >= row.releaseAfterMs)
                rig.held->release();
        });
        ASSERT_TRUE(waited.outcome.has_value());
        EXPECT_EQ(*waited.outcome, row.outcome);
        EXPECT_GE(waited.ms, row.atLeastMs);
        EXPECT_LT(waited.ms, row.belowMs);
    }
}

TEST_F(SingleInstanceTest, AQuittingInstanceTakesNoMoreAsksButKeepsTheLock)
{
    SingleInstance first(options());
    ASSERT_EQ(first.claim(), Claim::first);
    first.stopListening();
    EXPECT_FALSE(QFile::exists(first.socketPath()));
    SingleInstance second(options());
    EXPECT_EQ(second.claim(), Claim::alreadyRunning);
    EXPECT_EQ(second.askToShow(), Answer::none);
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderNoSocketAnywhereIsRemoved)
{
    // Qt finds no runtime folder when neither $XDG_RUNTIME_DIR nor its fallback in the temporary
    // folder can be a folder; a name without a folder would land in the temporary folder.
    QTemporaryDir temp;
    const testsupport::ScopedEnvironment env { { "TMPDIR", QFile::encodeName(temp.path()) } };
    const QString standInPath = temp.path() + u"/vantle.sock"_s;
    QFile standIn(standInPath);
    ASSERT_TRUE(standIn.open(QIODevice::WriteOnly));
    standIn.close();
    const testsupport::WarningCapture warnings("vantle.instance");
    {
        SingleInstance::Options opts = options();
        opts.runtimeDirectory.clear();
        opts.runtimeLocation = [] { return QString(); };
        SingleInstance instance(opts);
        ASSERT_TRUE(instance.socketPath().isEmpty()) << instance.socketPath().toStdString();
        EXPECT_EQ(instance.claim(), Claim::first);
        EXPECT_EQ(instance.askToShow(), Answer::none);
    }
    EXPECT_TRUE(QFileInfo(standInPath).isFile());
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList { u"vantle.sock"_s });
    EXPECT_EQ(
        warnings.logged(), QStringList { u"a second start cannot reach this one: no runtime folder"_s });
}
