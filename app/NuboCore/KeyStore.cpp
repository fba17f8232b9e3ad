#include "KeyStore.h"

#include "AppPaths.h"
#include "PrivateFiles.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#ifndef VANTLE_KEYRING
#define VANTLE_KEYRING 1
#endif

namespace nubo {
namespace {

Q_LOGGING_CATEGORY(lcKeyStore, "vantle.keystore")

constexpr std::size_t kMaxKeyFileBytes = 64 * 1024;
constexpr qsizetype kMinimumKeyLength = 20;
const QString kOpenAIPrefix = QStringLiteral("sk-");
const QString kAnthropicPrefix = QStringLiteral("sk-ant-");
const QString kKeyField = QStringLiteral("openAI");

bool isKeyCharacter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// An empty stored key would start a backend that can only fail, so it counts as none.
APIKeys normalised(APIKeys keys)
{
    if (keys.openAI && keys.openAI->isEmpty())
        keys.openAI.reset();
    return keys;
}

} // namespace

QString APIKeys::openAIPrefix()
{
    return kOpenAIPrefix;
}

bool APIKeys::isAnthropicKey(QStringView text)
{
    return text.startsWith(kAnthropicPrefix);
}

bool APIKeys::looksLikeOpenAIKey(QStringView text)
{
    if (isAnthropicKey(text) || !text.startsWith(kOpenAIPrefix))
        return false;
    // Only ASCII passes below, so UTF-16 units and scalars count alike from here on.
    if (text.size() < kMinimumKeyLength)
        return false;
    for (char32_t c : text.toUcs4()) {
        if (!isKeyCharacter(c))
            return false;
    }
    return true;
}

QByteArray APIKeys::toJson() const
{
    QJsonObject object;
    if (openAI)
        object.insert(kKeyField, *openAI);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<APIKeys> APIKeys::fromJson(const QByteArray &bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue value = document.object().value(kKeyField);
    if (value.isUndefined() || value.isNull())
        return APIKeys {};
    if (!value.isString())
        return std::nullopt;
    return normalised(APIKeys { value.toString() });
}

KeyStore::KeyStore(std::unique_ptr<KeyringStore> keyring, QString filePath, bool useKeyring)
    : keyring_(std::move(keyring))
    , filePath_(std::move(filePath))
    , useKeyring_(useKeyring)
{ }

KeyStore::~KeyStore()
{
    *alive_ = false;
}

KeyStore &KeyStore::shared()
{
    static KeyStore store(makeSecretServiceKeyring(), defaultFilePath(), VANTLE_KEYRING != 0);
    return store;
}

QString KeyStore::defaultFilePath()
{
    return AppPaths::supportDirectory() + QStringLiteral("/api-keys.json");
}

KeyStore::Backend KeyStore::backend()
{
    if (!backend_)
        backend_ = useKeyring_ && keyringAvailable() ? Backend::Keyring : Backend::PrivateFile;
    return *backend_;
}

bool KeyStore::keyringAvailable()
{
    if (!keyringAvailable_)
        keyringAvailable_ = keyring_ && keyring_->available();
    return *keyringAvailable_;
}

std::optional<APIKeys> KeyStore::readFile(const QString &path)
{
    const PrivateFiles::Read read = PrivateFiles::readFile(path, kMaxKeyFileBytes, /*tighten=*/true);
    if (!read.ok())
        return std::nullopt;
    return APIKeys::fromJson(read.data);
}

bool KeyStore::saveFile(const APIKeys &keys, const QString &path)
{
    const APIKeys stored = normalised(keys);
    if (!stored.hasKey())
        return PrivateFiles::removeFile(path);
    return PrivateFiles::ensureDirectory(QFileInfo(path).absolutePath())
        && PrivateFiles::writeFileAtomically(path, stored.toJson(), 0600);
}

QCoro::Task<std::optional<APIKeys>> KeyStore::readKeyring()
{
    const KeyringStore::Read read = co_await keyring_->read();
    if (read.status != KeyringStore::Status::Found)
        co_return std::nullopt;
    co_return APIKeys::fromJson(read.data);
}

QCoro::Task<APIKeys> KeyStore::load()
{
    const std::shared_ptr<bool> alive = alive_;
    if (backend() == Backend::Keyring) {
        const KeyringStore::Read read = co_await keyring_->read();
        if (!*alive)
            co_return APIKeys {};
        if (read.status == KeyringStore::Status::Found) {
            if (const auto stored = APIKeys::fromJson(read.data); stored && stored->hasKey())
                co_return *stored;
        }
        if (staleFile_)
            co_return APIKeys {};
        const auto fromFile = readFile(filePath_);
        if (!fromFile || !fromFile->hasKey())
            co_return APIKeys {};
        // A keyring that did not answer may hold a newer key, which the file's copy must not
        // replace; the move waits for a load that can see the item.
        if (read.status == KeyringStore::Status::Failed)
            co_return *fromFile;
        // The file's copy goes only once the keyring holds the key.
        const bool moved = co_await keyring_->write(fromFile->toJson());
        if (moved && *alive)
            PrivateFiles::removeFile(filePath_);
        co_return *fromFile;
    }
    if (const auto fromFile = readFile(filePath_); fromFile && fromFile->hasKey())
        co_return *fromFile;
    // A key is never copied out of the keyring into a plain file.
    if (keyringAvailable() && !staleKeyring_) {
        const auto stored = co_await readKeyring();
        if (*alive && stored && stored->hasKey())
            co_return *stored;
    }
    co_return APIKeys {};
}

QCoro::Task<bool> KeyStore::save(APIKeys keys)
{
    const std::shared_ptr<bool> alive = alive_;
    const APIKeys stored = normalised(std::move(keys));
    if (backend() == Backend::PrivateFile) {
        if (!saveFile(stored, filePath_))
            co_return false;
        if (!keyringAvailable())
            co_return true;
        const bool removed = co_await keyring_->remove();
        if (!*alive)
            co_return true;
        if (!removed)
            qCWarning(lcKeyStore, "the keyring's older copy of the key could not be removed");
        staleKeyring_ = !removed;
        co_return true;
    }
    const bool saved
        = stored.hasKey() ? co_await keyring_->write(stored.toJson()) : co_await keyring_->remove();
    if (!*alive || !saved)
        co_return saved;
    const bool removed = PrivateFiles::removeFile(filePath_);
    if (!removed)
        qCWarning(lcKeyStore, "the key file's older copy could not be removed");
    staleFile_ = !removed;
    co_return true;
}

} // namespace nubo
