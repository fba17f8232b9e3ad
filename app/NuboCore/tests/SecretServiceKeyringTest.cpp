// test-label: qt
// Runs against the Secret Service of the session bus (scripts/test starts gnome-keyring).
#include <NuboCore/KeyStore.h>
#include <NuboCore/KeyringStore.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>

#include <PrivateSecretsBus.h>

#include <gtest/gtest.h>

#include <RunTask.h>

#include <unistd.h>

using nubo::APIKeys;
using nubo::KeyringStore;
using nubo::KeyStore;

namespace {

// Reads the item with a separate program, so a mistake shared by the keyring's own read and write
// cannot hide. The marker text covers both a timeout and a tool that did not start, and keeps them
// apart from the empty output of a lookup that found nothing.
QByteArray secretToolLookup(const QString &service, const QString &key)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
        { QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"), key });
    if (!tool.waitForFinished(10000))
        return "<no answer>";
    return tool.readAllStandardOutput();
}

TEST(SecretServiceKeyring, StoresReadsAndRemovesTheItem)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus; run through scripts/test";
    // The process id keeps the item apart from the app's own entry and from other test runs on the
    // same session bus.
    const QString service = QStringLiteral("Vantle-test-%1").arg(::getpid());
    auto keyring = nubo::makeSecretServiceKeyring(service, QStringLiteral("api-keys"));
    ASSERT_TRUE(keyring->available());

    // A missing item is reported as NotFound, not Failed. Checking it first also shows that the
    // Found below comes from this test's write.
    EXPECT_EQ(QCoro::waitFor(keyring->read()).status, KeyringStore::Status::NotFound);
    const QByteArray json = "{\"openAI\":\"sk-test-abcdefghijklmnopqrstu\"}";
    ASSERT_TRUE(QCoro::waitFor(keyring->write(json)));
    const KeyringStore::Read read = QCoro::waitFor(keyring->read());
    EXPECT_EQ(read.status, KeyringStore::Status::Found);
    EXPECT_EQ(read.data, json);
    // The item is the service's one entry under the key, as other keyring tools see it.
    EXPECT_EQ(secretToolLookup(service, QStringLiteral("api-keys")), json);

    EXPECT_TRUE(QCoro::waitFor(keyring->remove()));
    EXPECT_EQ(QCoro::waitFor(keyring->read()).status, KeyringStore::Status::NotFound);
    EXPECT_TRUE(QCoro::waitFor(keyring->remove())) << "removing nothing is fine";
}

// Follows a key from the fallback file into the keyring: the first load returns it, stores it in
// the keyring and deletes the file, and later loads have to find it in the keyring.
TEST(SecretServiceKeyring, KeyStoreMovesAFileKeyIntoTheRealKeyring)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus; run through scripts/test";
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/api-keys.json");
    const QString service = QStringLiteral("Vantle-move-test-%1").arg(::getpid());
    ASSERT_TRUE(KeyStore::saveFile(APIKeys { QStringLiteral("sk-file-abcdefghijklmnopqrstu") }, file));

    KeyStore store(nubo::makeSecretServiceKeyring(service, QStringLiteral("api-keys")), file, true);
    ASSERT_EQ(store.backend(), KeyStore::Backend::Keyring);
    EXPECT_EQ(QCoro::waitFor(store.load()), APIKeys { QStringLiteral("sk-file-abcdefghijklmnopqrstu") });
    EXPECT_FALSE(QFile::exists(file));
    // The file is gone by now, so this second load shows that the key really reached the keyring
    // before its file was deleted.
    EXPECT_EQ(QCoro::waitFor(store.load()), APIKeys { QStringLiteral("sk-file-abcdefghijklmnopqrstu") });
    // Saving empty keys clears the stored entry, which also cleans up the session's keyring after
    // the test.
    EXPECT_TRUE(QCoro::waitFor(store.save(APIKeys {})));
    EXPECT_EQ(QCoro::waitFor(store.load()), APIKeys {});
}

} // namespace

namespace {

// A keyring service that owns its name and never answers: every call gives up at the bound, and
// the key store falls back as if the keyring had failed. The process's bus connections are made
// on first use from DBUS_SESSION_BUS_ADDRESS, so the checks run in a fresh copy of this test
// program pointed at a private bus.
TEST(SecretServiceKeyring, SilentServiceIsGivenUpAtTheBound)
{
    // The same test body serves as parent and child. The parent sets up the private bus and starts
    // this program again with the variable set, and the copy takes this branch.
    if (qEnvironmentVariableIsSet("NUBO_SILENT_BUS_CHILD")) {
        auto keyring = nubo::makeSecretServiceKeyring(
            QStringLiteral("Vantle"), QStringLiteral("api-keys"), std::chrono::milliseconds(400));
        // The service owns its name on the bus, so it counts as available. That it never answers
        // shows only once a call is made.
        ASSERT_TRUE(keyring->available());
        QElapsedTimer elapsed;
        elapsed.start();
        // A timeout must be Failed and not NotFound, which would claim that no key is stored.
        EXPECT_EQ(QCoro::waitFor(keyring->read()).status, KeyringStore::Status::Failed);
        EXPECT_FALSE(QCoro::waitFor(keyring->write("{}")));
        // Two operations with a 400 ms bound take about 800 ms if each waits once; the rest is
        // slack for a busy machine.
        EXPECT_LT(elapsed.elapsed(), 3000);

        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/api-keys.json");
        ASSERT_TRUE(KeyStore::saveFile(APIKeys { QStringLiteral("sk-file-abcdefghijklmnopqrstu") }, file));
        KeyStore store(nubo::makeSecretServiceKeyring(QStringLiteral("Vantle"), QStringLiteral("api-keys"),
                           std::chrono::milliseconds(400)),
            file, true);
        // The keyring cannot be read, yet the load still returns the key held in the file.
        EXPECT_EQ(QCoro::waitFor(store.load()), APIKeys { QStringLiteral("sk-file-abcdefghijklmnopqrstu") });
        EXPECT_TRUE(QFile::exists(file)) << "the move failed, so the file stays";
        EXPECT_FALSE(QCoro::waitFor(store.save(APIKeys { QStringLiteral("sk-new-abcdefghijklmnopqrstuv") })));
        // Without this return the child would go on to start a bus and a child of its own.
        return;
    }

    testsupport::PrivateSecretsBus silent(QStringLiteral(NUBO_SILENT_SECRETS), {});
    ASSERT_FALSE(silent.address().isEmpty()) << "no dbus-daemon or silent_secrets";
    // The name must match this test's suite and name exactly, or the child would not run this
    // body. An empty string is the result expected of a child that passed.
    EXPECT_EQ(silent.runChild(QStringLiteral("SecretServiceKeyring.SilentServiceIsGivenUpAtTheBound"),
                  QStringLiteral("NUBO_SILENT_BUS_CHILD")),
        QString());
}

// Parent and child both build the service name from this pattern and compare against the same
// JSON, so the two must stay shared.
const QString kSlowService = QStringLiteral("Vantle-slow-test-%1");
const QByteArray kSlowJson = "{\"openAI\":\"sk-slow-abcdefghijklmnopqrstu\"}";

// A keyring that answers every call, but late: within a short bound the key reads as failed
// and the late answer goes nowhere; within a longer one the key is read.
TEST(SecretServiceKeyring, LateAnswerIsDroppedAndALongerBoundWaitsForIt)
{
    if (qEnvironmentVariableIsSet("NUBO_SLOW_BUS_CHILD")) {
        // Uses the parent's process id, handed over in the environment, because the parent wrote
        // the item. The child's own id would name an entry that does not exist.
        const QString service = kSlowService.arg(qEnvironmentVariable("NUBO_SLOW_SERVICE_PID"));
        {
            // The service answers 1200 ms late, so with a bound of one second the first answer
            // arrives about 200 ms after the read has given up.
            auto keyring = nubo::makeSecretServiceKeyring(service, QStringLiteral("api-keys"), std::chrono::seconds(1));
            ASSERT_TRUE(keyring->available());
            QElapsedTimer elapsed;
            elapsed.start();
            EXPECT_EQ(runTask(keyring->read()).status, KeyringStore::Status::Failed);
            EXPECT_LT(elapsed.elapsed(), 1900);
            // The store goes away; the answers still on their way must land nowhere.
        }
        // Waits while running the event loop, so late answers are delivered now that their store
        // is destroyed. A plain sleep would leave them queued and test nothing.
        QTest::qWait(5000);
        // Each call is 1.2 s late and a read may need several in a row, so the bound leaves room
        // for dozens of them.
        auto keyring = nubo::makeSecretServiceKeyring(service, QStringLiteral("api-keys"), std::chrono::seconds(60));
        const KeyringStore::Read read = runTask(keyring->read());
        EXPECT_EQ(read.status, KeyringStore::Status::Found);
        EXPECT_EQ(read.data, kSlowJson);
        return;
    }
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus; run through scripts/test";
    const QString pid = QString::number(::getpid());
    // The item is written over the ordinary session bus, without the delay. The child later reads
    // this same item through the slow service.
    auto real = nubo::makeSecretServiceKeyring(kSlowService.arg(pid), QStringLiteral("api-keys"));
    ASSERT_TRUE(runTask(real->write(kSlowJson)));

    // Takes the session bus address as its upstream, so that its late answers carry the real
    // keyring's data.
    testsupport::PrivateSecretsBus slow(QStringLiteral(NUBO_SILENT_SECRETS), { QStringLiteral("--delay-ms"), QStringLiteral("1200"), QStringLiteral("--upstream"),
        qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS") });
    ASSERT_FALSE(slow.address().isEmpty()) << "no dbus-daemon or silent_secrets";
    // Must be set before runChild(), since the child reads it from its environment to find the
    // item.
    qputenv("NUBO_SLOW_SERVICE_PID", pid.toUtf8());
    EXPECT_EQ(slow.runChild(QStringLiteral("SecretServiceKeyring.LateAnswerIsDroppedAndALongerBoundWaitsForIt"),
                  QStringLiteral("NUBO_SLOW_BUS_CHILD")),
        QString());
    EXPECT_TRUE(runTask(real->remove()));
}

// With the real Secret Service: after each save and a fresh load, the key is what was saved and
// no older copy is left in the keyring or the file.
TEST(SecretServiceKeyring, KeyStoreSaveLeavesNoOlderCopy)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus; run through scripts/test";
    const QString service = QStringLiteral("Vantle-save-test-%1").arg(::getpid());
    // The three keys differ, so a failed comparison shows which copy survived.
    const APIKeys older { QStringLiteral("sk-older-abcdefghijklmnopqrstu") };
    const APIKeys inKeyring { QStringLiteral("sk-keyring-abcdefghijklmnopqrst") };
    const APIKeys newer { QStringLiteral("sk-newer-abcdefghijklmnopqrstu") };
    // Covers all four combinations of an old file present or absent and of saving a new key or
    // none.
    for (const bool fileCopy : { true, false }) {
        for (const bool clear : { false, true }) {
            SCOPED_TRACE(::testing::Message() << "file copy " << fileCopy << ", save no key " << clear);
            QTemporaryDir dir;
            const QString file = dir.path() + QStringLiteral("/api-keys.json");
            auto keyring = nubo::makeSecretServiceKeyring(service, QStringLiteral("api-keys"));
            // Every round starts with an old key in the keyring, written again because the
            // previous round removed its item.
            ASSERT_TRUE(runTask(keyring->write(inKeyring.toJson())));
            if (fileCopy) {
                ASSERT_TRUE(KeyStore::saveFile(older, file));
            }

            const APIKeys saved = clear ? APIKeys {} : newer;
            {
                // The inner scope destroys this store before the next one is made, so the load
                // that follows cannot be answered from memory and must use what was stored.
                KeyStore store(nubo::makeSecretServiceKeyring(service, QStringLiteral("api-keys")), file, true);
                ASSERT_EQ(store.backend(), KeyStore::Backend::Keyring);
                EXPECT_TRUE(runTask(store.save(saved)));
            }
            KeyStore fresh(nubo::makeSecretServiceKeyring(service, QStringLiteral("api-keys")), file, true);
            EXPECT_EQ(runTask(fresh.load()), saved);
            EXPECT_FALSE(QFile::exists(file));
            // Looks past the store at the item itself. Saving no key must remove the entry, giving
            // NotFound with empty data, and not leave JSON without a key behind.
            const KeyringStore::Read read = runTask(keyring->read());
            EXPECT_EQ(read.status, clear ? KeyringStore::Status::NotFound : KeyringStore::Status::Found);
            EXPECT_EQ(read.data, clear ? QByteArray() : newer.toJson());
            // Resets the keyring for the next round. It succeeds in the rounds that saved no key
            // too, because removing a missing item counts as success.
            EXPECT_TRUE(runTask(keyring->remove()));
        }
    }
}

} // namespace
