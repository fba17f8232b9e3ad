// test-label: qt
// Runs against the Secret Service of the session bus (scripts/test starts gnome-keyring).
#include <NuboCore/KeyStore.h>
#include <NuboCore/KeyringStore.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using nubo::APIKeys;
using nubo::KeyringStore;
using nubo::KeyStore;

namespace {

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
    const QString service = QStringLiteral("Vantle-test-%1").arg(::getpid());
    auto keyring = nubo::makeSecretServiceKeyring(service, QStringLiteral("api-keys"));
    ASSERT_TRUE(keyring->available());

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
    EXPECT_EQ(QCoro::waitFor(store.load()), APIKeys { QStringLiteral("sk-file-abcdefghijklmnopqrstu") });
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
    if (qEnvironmentVariableIsSet("NUBO_SILENT_BUS_CHILD")) {
        auto keyring = nubo::makeSecretServiceKeyring(
            QStringLiteral("Vantle"), QStringLiteral("api-keys"), std::chrono::milliseconds(400));
        ASSERT_TRUE(keyring->available());
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(QCoro::waitFor(keyring->read()).status, KeyringStore::Status::Failed);
        EXPECT_FALSE(QCoro::waitFor(keyring->write("{}")));
        EXPECT_LT(elapsed.elapsed(), 3000);

        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/api-keys.json");
        ASSERT_TRUE(KeyStore::saveFile(APIKeys { QStringLiteral("sk-file-abcdefghijklmnopqrstu") }, file));
        KeyStore store(nubo::makeSecretServiceKeyring(QStringLiteral("Vantle"), QStringLiteral("api-keys"),
                           std::chrono::milliseconds(400)),
            file, true);
        EXPECT_EQ(QCoro::waitFor(store.load()), APIKeys { QStringLiteral("sk-file-abcdefghijklmnopqrstu") });
        EXPECT_TRUE(QFile::exists(file)) << "the move failed, so the file stays";
        EXPECT_FALSE(QCoro::waitFor(store.save(APIKeys { QStringLiteral("sk-new-abcdefghijklmnopqrstuv") })));
        return;
    }

    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
        { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    if (!bus.waitForStarted(5000))
        GTEST_SKIP() << "no dbus-daemon";
    ASSERT_TRUE(bus.waitForReadyRead(5000));
    const QByteArray address = bus.readLine().trimmed();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address));
    QProcess service;
    service.setProcessEnvironment(environment);
    service.start(QStringLiteral(NUBO_SILENT_SECRETS), {});
    ASSERT_TRUE(service.waitForReadyRead(5000)) << service.readAllStandardError().toStdString();
    ASSERT_EQ(service.readLine().trimmed(), QByteArray("ready"));

    environment.insert(QStringLiteral("NUBO_SILENT_BUS_CHILD"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=SecretServiceKeyring.SilentServiceIsGivenUpAtTheBound") });
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();

    service.kill();
    service.waitForFinished();
    bus.kill();
    bus.waitForFinished();
}

} // namespace
