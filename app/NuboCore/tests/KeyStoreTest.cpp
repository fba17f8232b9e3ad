// test-label: qt
#include <NuboCore/KeyStore.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TestFiles.h"

#include <RunTask.h>

#include <sys/stat.h>

using nubo::APIKeys;
using nubo::KeyringStore;
using nubo::KeyStore;

using namespace testsupport;

namespace {

// An in-memory keyring item. A failed write leaves the old value, as the Secret Service does.
class FakeKeyring final : public KeyringStore
{
public:
    struct State
    {
        bool available = true;
        bool failReads = false;
        bool failWrites = false;
        bool failRemoves = false;
        std::optional<QByteArray> item;
        int availabilityChecks = 0;
        int reads = 0;
        int writes = 0;
    };
    explicit FakeKeyring(std::shared_ptr<State> state)
        : state_(std::move(state))
    { }

    bool available() override
    {
        ++state_->availabilityChecks;
        return state_->available;
    }
    QCoro::Task<Read> read() override
    {
        ++state_->reads;
        if (state_->failReads)
            co_return Read { Status::Failed, {} };
        if (!state_->item)
            co_return Read { Status::NotFound, {} };
        co_return Read { Status::Found, *state_->item };
    }
    QCoro::Task<bool> write(QByteArray data) override
    {
        ++state_->writes;
        if (state_->failWrites)
            co_return false;
        state_->item = data;
        co_return true;
    }
    QCoro::Task<bool> remove() override
    {
        if (state_->failWrites || state_->failRemoves)
            co_return false;
        state_->item.reset();
        co_return true;
    }

private:
    std::shared_ptr<State> state_;
};

const QString kKey = QStringLiteral("sk-proj-abcdefghijklmnop_QRST-1234");
const QByteArray kKeyJson = "{\"openAI\":\"sk-proj-abcdefghijklmnop_QRST-1234\"}";

class KeyStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::shared_ptr<FakeKeyring::State> keyring = std::make_shared<FakeKeyring::State>();
    QString file() const { return dir.path() + QStringLiteral("/Vantle/api-keys.json"); }
    KeyStore store(bool useKeyring)
    {
        return KeyStore(std::make_unique<FakeKeyring>(keyring), file(), useKeyring);
    }
};

TEST(APIKeysShape, OpenAIKeyShapeAndAnthropicPrefix)
{
    struct Row
    {
        QString text;
        bool openAI;
        bool anthropic;
    };
    const Row rows[] = {
        { QStringLiteral("sk-") + QString(16, QLatin1Char('a')), false, false }, // 19 characters
        { QStringLiteral("sk-") + QString(17, QLatin1Char('a')), true, false }, // 20 characters
        { QStringLiteral("sk-") + QString(300, QLatin1Char('Z')), true, false },
        { QStringLiteral("sk-proj-ab_cd-ef_gh-ij-kl"), true, false },
        { QStringLiteral("sk-abcdefghij klmnopqrst"), false, false },
        { QStringLiteral("sk-abcdefghij.klmnopqrst"), false, false },
        { QStringLiteral("sk-abcdefghij/klmnopqrst"), false, false },
        { QStringLiteral("sk-abcdefghijklmnopqrst\u00e9"), false, false },
        { QStringLiteral("sk-abcdefghijklmnopqrst\n"), false, false },
        { QStringLiteral(" sk-abcdefghijklmnopqrst"), false, false },
        { QStringLiteral("SK-abcdefghijklmnopqrst"), false, false },
        { QStringLiteral("sk-ant-api03-abcdefghijklmnopqrst"), false, true },
        { QStringLiteral("sk-ant-"), false, true },
        { QString(), false, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(APIKeys::looksLikeOpenAIKey(row.text), row.openAI);
        EXPECT_EQ(APIKeys::isAnthropicKey(row.text), row.anthropic);
        if (row.openAI) {
            EXPECT_TRUE(row.text.startsWith(APIKeys::openAIPrefix()));
        }
    }
    // The key field shows it as its prompt.
    EXPECT_EQ(APIKeys::openAIPrefix(), QStringLiteral("sk-"));
}

TEST(APIKeysJson, StoredForm)
{
    EXPECT_EQ(APIKeys { kKey }.toJson(), kKeyJson);
    EXPECT_EQ(APIKeys {}.toJson(), QByteArray("{}"));
    struct Row
    {
        QByteArray bytes;
        std::optional<APIKeys> expected;
    };
    const Row rows[] = {
        { kKeyJson, APIKeys { kKey } },
        { "{\"openAI\":\"sk-x\",\"other\":[1,2]}", APIKeys { QStringLiteral("sk-x") } },
        { "{}", APIKeys {} },
        { "{\"openAI\":null}", APIKeys {} },
        { "{\"openAI\":\"\"}", APIKeys {} }, // an empty key is no key
        { "null", std::nullopt },
        { "[]", std::nullopt },
        { "{\"openAI\":5}", std::nullopt },
        { "not json", std::nullopt },
        { "", std::nullopt },
        { "{\"openAI\":\"sk-x\"} trailing", std::nullopt },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.bytes.toStdString());
        EXPECT_EQ(APIKeys::fromJson(row.bytes), row.expected);
    }
}

TEST_F(KeyStoreTest, StoreIsChosenOnceFromBuildOptionAndAvailability)
{
    EXPECT_EQ(store(true).backend(), KeyStore::Backend::Keyring);
    EXPECT_EQ(store(false).backend(), KeyStore::Backend::PrivateFile);
    keyring->available = false;
    EXPECT_EQ(store(true).backend(), KeyStore::Backend::PrivateFile);

    keyring->available = true;
    KeyStore chosen = store(true);
    EXPECT_EQ(chosen.backend(), KeyStore::Backend::Keyring);
    keyring->available = false;
    const int checks = keyring->availabilityChecks;
    EXPECT_EQ(chosen.backend(), KeyStore::Backend::Keyring);
    EXPECT_EQ(keyring->availabilityChecks, checks);
}

TEST_F(KeyStoreTest, KeyringInUseTakesOverAKeyFoundOnlyInTheFile)
{
    put(file(), kKeyJson);
    KeyStore keys = store(true);
    EXPECT_EQ(QCoro::waitFor(keys.load()), APIKeys { kKey });
    EXPECT_EQ(keyring->item, kKeyJson);
    EXPECT_FALSE(QFile::exists(file()));
    // Now it comes from the keyring.
    EXPECT_EQ(QCoro::waitFor(keys.load()), APIKeys { kKey });
}

TEST_F(KeyStoreTest, FailedMoveIntoTheKeyringLeavesTheFile)
{
    put(file(), kKeyJson);
    keyring->failWrites = true;
    KeyStore keys = store(true);
    EXPECT_EQ(QCoro::waitFor(keys.load()), APIKeys { kKey });
    EXPECT_EQ(contents(file()), kKeyJson);
    EXPECT_FALSE(keyring->item);
}

TEST_F(KeyStoreTest, KeyringThatCannotBeReadIsNotOverwrittenByTheFile)
{
    // The keyring holds the newer key but does not answer this time; the file holds an old one.
    const QByteArray newer = "{\"openAI\":\"sk-newer-keyring-key-1234567890\"}";
    keyring->item = newer;
    keyring->failReads = true;
    put(file(), kKeyJson);
    KeyStore keys = store(true);
    EXPECT_EQ(QCoro::waitFor(keys.load()), APIKeys { kKey });
    EXPECT_EQ(keyring->item, newer) << "a key that could not be read is not replaced";
    EXPECT_EQ(contents(file()), kKeyJson);

    keyring->failReads = false;
    EXPECT_EQ(QCoro::waitFor(keys.load()), APIKeys { QStringLiteral("sk-newer-keyring-key-1234567890") });
}

TEST_F(KeyStoreTest, FileInUseNeverCopiesAKeyOutOfTheKeyring)
{
    keyring->item = kKeyJson;
    KeyStore keys = store(false);
    EXPECT_EQ(QCoro::waitFor(keys.load()), APIKeys { kKey });
    EXPECT_EQ(keyring->item, kKeyJson);
    EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(KeyStoreTest, UnusableFileReadsAsNoKeyAndTheKeyringIsAskedNext)
{
    for (const QByteArray &bytes : { QByteArray("{}"), QByteArray("null"), QByteArray("[]"),
             QByteArray("{\"openAI\":5}"), QByteArray("not json"), QByteArray("{\"openAI\":\"\"}") }) {
        SCOPED_TRACE(bytes.toStdString());
        put(file(), bytes);
        keyring->item.reset();
        KeyStore keys = store(false);
        EXPECT_EQ(QCoro::waitFor(keys.load()), APIKeys {});
        keyring->item = kKeyJson;
        EXPECT_EQ(QCoro::waitFor(keys.load()), APIKeys { kKey });
    }
}

TEST_F(KeyStoreTest, NothingUsableAnywhereIsNoKey)
{
    keyring->failReads = true;
    put(file(), "{\"openAI\":\"\"}");
    KeyStore keys = store(true);
    EXPECT_EQ(QCoro::waitFor(keys.load()), APIKeys {});
    EXPECT_EQ(keyring->writes, 0) << "an empty key is not moved";
}

TEST_F(KeyStoreTest, FileSaveWritesExactlyTheKeyPrivately)
{
    KeyStore keys = store(false);
    EXPECT_TRUE(QCoro::waitFor(keys.save(APIKeys { kKey })));
    EXPECT_EQ(contents(file()), kKeyJson);
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(file()).absolutePath()), 0700u);
    EXPECT_EQ(keyring->writes, 0) << "the other store is not touched";
    EXPECT_EQ(QCoro::waitFor(keys.load()), APIKeys { kKey });

    EXPECT_TRUE(QCoro::waitFor(keys.save(APIKeys {})));
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_TRUE(QCoro::waitFor(keys.save(APIKeys { QString() }))) << "an empty key clears as well";
    EXPECT_EQ(QDir(QFileInfo(file()).absolutePath())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
}

TEST_F(KeyStoreTest, KeyFileOpenToOthersIsMadePrivateAndKept)
{
    put(file(), kKeyJson, 0644);
    KeyStore keys = store(false);
    EXPECT_EQ(QCoro::waitFor(keys.load()), APIKeys { kKey });
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(contents(file()), kKeyJson);
}

TEST_F(KeyStoreTest, FileSaveFailsWhenTheFolderCannotBeMade)
{
    put(dir.path() + QStringLiteral("/Vantle"), "a file where the folder should be");
    KeyStore keys = store(false);
    EXPECT_FALSE(QCoro::waitFor(keys.save(APIKeys { kKey })));
}

TEST_F(KeyStoreTest, FileSaveFailsWhenAFolderStandsAtThePath)
{
    QDir().mkpath(file() + QStringLiteral("/inside"));
    EXPECT_FALSE(KeyStore::saveFile(APIKeys { kKey }, file()));
    EXPECT_TRUE(QFileInfo(file()).isDir());
}

TEST_F(KeyStoreTest, KeyringSaveReplacesAndClears)
{
    put(file(), "{\"openAI\":\"sk-old-file-key-1234567890\"}");
    KeyStore keys = store(true);
    EXPECT_TRUE(QCoro::waitFor(keys.save(APIKeys { kKey })));
    EXPECT_EQ(keyring->item, kKeyJson);
    EXPECT_FALSE(QFile::exists(file())) << "the older plain-text copy goes";

    keyring->failWrites = true;
    EXPECT_FALSE(QCoro::waitFor(keys.save(APIKeys { QStringLiteral("sk-another-key-123456789") })));
    EXPECT_EQ(keyring->item, kKeyJson) << "a failed save keeps what was stored";

    keyring->failWrites = false;
    EXPECT_TRUE(QCoro::waitFor(keys.save(APIKeys {})));
    EXPECT_FALSE(keyring->item);
}

const QString kOld = QStringLiteral("sk-old-file-key-1234567890");
const QString kKeyringKey = QStringLiteral("sk-keyring-key-1234567890");
const QString kNew = QStringLiteral("sk-new-saved-key-1234567890");

// After a save and a fresh load, the key is what was saved, from whichever store, and neither
// store keeps an older copy that a later load could bring back.
TEST_F(KeyStoreTest, SaveLeavesNoOlderCopyInEitherStore)
{
    enum class Save { NewKey, NoKey, KeyringWriteFails };
    struct Row
    {
        bool useKeyring;
        bool fileCopy;
        Save save;
        bool removalFails; // the other store's copy cannot be removed
        bool saved;
        std::optional<QString> loaded; // by a fresh store
        std::optional<QString> keyringItem;
        std::optional<QString> fileKey;
    };
    const Row rows[] = {
        { true, true, Save::NewKey, false, true, kNew, kNew, std::nullopt },
        { true, false, Save::NewKey, false, true, kNew, kNew, std::nullopt },
        { true, true, Save::NoKey, false, true, std::nullopt, std::nullopt, std::nullopt },
        { true, false, Save::NoKey, false, true, std::nullopt, std::nullopt, std::nullopt },
        // A failed save keeps what was stored and touches nothing else.
        { true, true, Save::KeyringWriteFails, false, false, kKeyringKey, kKeyringKey, kOld },
        { true, false, Save::KeyringWriteFails, false, false, kKeyringKey, kKeyringKey, std::nullopt },
        // The file in use: the keyring's copy goes once the file is written.
        { false, true, Save::NewKey, false, true, kNew, std::nullopt, kNew },
        { false, false, Save::NewKey, false, true, kNew, std::nullopt, kNew },
        { false, true, Save::NoKey, false, true, std::nullopt, std::nullopt, std::nullopt },
        { false, false, Save::NoKey, false, true, std::nullopt, std::nullopt, std::nullopt },
        // A keyring that refuses the removal: the save still counts, the copy stays behind.
        { false, false, Save::NoKey, true, true, kKeyringKey, kKeyringKey, std::nullopt },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << "keyring " << row.useKeyring << ", file copy " << row.fileCopy
                                          << ", save " << int(row.save) << ", removal fails "
                                          << row.removalFails);
        QFile::remove(file());
        *keyring = FakeKeyring::State {};
        keyring->item = APIKeys { kKeyringKey }.toJson();
        if (row.fileCopy)
            put(file(), APIKeys { kOld }.toJson());
        keyring->failWrites = row.save == Save::KeyringWriteFails;
        keyring->failRemoves = row.removalFails;

        KeyStore keys = store(row.useKeyring);
        const APIKeys saving = row.save == Save::NoKey ? APIKeys {} : APIKeys { kNew };
        EXPECT_EQ(runTask(keys.save(saving)), row.saved);
        // A store that could not remove the older copy knows it and never reads it again.
        EXPECT_EQ(runTask(keys.load()), row.removalFails ? APIKeys {} : APIKeys { row.loaded });

        keyring->failWrites = false;
        keyring->failRemoves = false;
        const auto item = keyring->item ? APIKeys::fromJson(*keyring->item) : std::nullopt;
        EXPECT_EQ(item ? item->openAI : std::nullopt, row.keyringItem);
        const auto fromFile = KeyStore::readFile(file());
        EXPECT_EQ(fromFile ? fromFile->openAI : std::nullopt, row.fileKey);
        KeyStore fresh = store(row.useKeyring);
        EXPECT_EQ(runTask(fresh.load()), APIKeys { row.loaded });
    }
}

TEST_F(KeyStoreTest, BrokenFileGivesWayToTheKeyringAndGoesWithTheNextSave)
{
    for (const QByteArray &bytes : { QByteArray("not json"), QByteArray("[1]"), QByteArray("\xff\xfe") }) {
        SCOPED_TRACE(bytes.toStdString());
        put(file(), bytes);
        keyring->item = kKeyJson;
        KeyStore keys = store(true);
        EXPECT_EQ(runTask(keys.load()), APIKeys { kKey });
        EXPECT_TRUE(runTask(keys.save(APIKeys { kNew })));
        EXPECT_FALSE(QFile::exists(file()));
        EXPECT_EQ(runTask(store(true).load()), APIKeys { kNew });
    }
}

} // namespace
