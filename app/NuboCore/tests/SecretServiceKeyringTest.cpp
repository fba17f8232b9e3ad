// test-label: qt
// Runs against the Secret Service of the session bus (scripts/test starts gnome-keyring).
#include <NuboCore/KeyStore.h>
#include <NuboCore/KeyringStore.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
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
