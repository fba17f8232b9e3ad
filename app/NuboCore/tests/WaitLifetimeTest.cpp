// test-label: unit
// test-main: own
// Waits whose owner goes away before the answer: nothing may run into freed memory afterwards.
// Meant for the sanitizer run, which takes unit tests only.
#include <NuboCore/KeyStore.h>
#include <NuboCore/SignalWait.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <RunTask.h>
#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <memory>

using nubo::APIKeys;
using nubo::KeyringStore;
using nubo::KeyStore;
using nubo::SignalWait;

namespace {

void spinFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A keyring that answers each call after `delay`, from a coroutine that outlives its caller's store.
class SlowKeyring final : public KeyringStore
{
public:
    explicit SlowKeyring(std::chrono::milliseconds delay)
        : m_delay(delay)
    { }
    bool available() override { return true; }
    QCoro::Task<Read> read() override
    {
        const auto delay = m_delay;
        co_await QCoro::sleepFor(delay);
        co_return Read { Status::Found, QByteArray("{\"openAI\":\"sk-slow-abcdefghijklmnopqrstu\"}") };
    }
    QCoro::Task<bool> write(QByteArray) override
    {
        const auto delay = m_delay;
        co_await QCoro::sleepFor(delay);
        co_return true;
    }
    QCoro::Task<bool> remove() override
    {
        const auto delay = m_delay;
        co_await QCoro::sleepFor(delay);
        co_return true;
    }

private:
    std::chrono::milliseconds m_delay;
};

TEST(WaitLifetime, SignalAndBoundInTheSamePassResumeOnce)
{
    QTimer sender;
    sender.setSingleShot(true);
    int resumed = 0;
    bool came = false;
    auto waiting = [&]() -> QCoro::Task<> {
        SignalWait wait(&sender, &QTimer::timeout, std::chrono::milliseconds(20));
        sender.start(20); // lands in the same pass as the bound
        came = co_await wait.outcome();
        ++resumed;
    };
    runTask(waiting());
    spinFor(100);
    EXPECT_EQ(resumed, 1);
    (void)came; // either outcome is fine; only one may arrive
}

TEST(WaitLifetime, AWaitThatIsGoneLeavesNothingBehind)
{
    // The wait ends unfinished: neither a later emission nor its bound may reach it.
    QTimer sender;
    sender.setSingleShot(true);
    {
        SignalWait wait(&sender, &QTimer::timeout, std::chrono::milliseconds(30));
        sender.start(10);
    }
    spinFor(80);
    SUCCEED();
}

TEST(WaitLifetime, AnEmitterDestroyedMeanwhileReadsAsTimeout)
{
    auto sender = std::make_unique<QTimer>();
    bool came = true;
    auto waiting = [&]() -> QCoro::Task<> {
        SignalWait wait(sender.get(), &QTimer::timeout, std::chrono::milliseconds(40));
        came = co_await wait.outcome();
    };
    QTimer::singleShot(5, [&] { sender.reset(); });
    runTask(waiting());
    EXPECT_FALSE(came);
}

TEST(WaitLifetime, KeyStoreGoneWhileTheKeyringIsAsked)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/api-keys.json");
    ASSERT_TRUE(KeyStore::saveFile(APIKeys { QStringLiteral("sk-file-abcdefghijklmnopqrstu") }, file));
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        auto store = std::make_unique<KeyStore>(std::make_unique<SlowKeyring>(std::chrono::milliseconds(30)), file, true);
        ASSERT_EQ(store->backend(), KeyStore::Backend::Keyring);
        bool finished = false;
        const APIKeys saving = call == 1 ? APIKeys {} : APIKeys { QStringLiteral("sk-new-abcdefghijklmnopqrstuv") };
        auto asking = [&]() -> QCoro::Task<> {
            if (call == 0) {
                auto loading = store->load();
                co_await loading;
            } else {
                auto saved = store->save(saving);
                co_await saved;
            }
            finished = true;
        };
        QCoro::Task<> task = asking();
        store.reset(); // the app state went away mid-call
        spinFor(100);
        EXPECT_TRUE(finished);
    }
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
