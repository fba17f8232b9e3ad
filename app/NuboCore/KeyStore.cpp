#include "KeyStore.h"

#include "AppPaths.h"
#include "PrivateFiles.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#ifndef VANTLE_KEYRING
#define VANTLE_KEYRING 1
#endif

namespace nubo {
namespace {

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

KeyStore::~KeyStore() = default;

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
    if (backend() == Backend::Keyring) {
        const KeyringStore::Read read = co_await keyring_->read();
        if (read.status == KeyringStore::Status::Found) {
            if (const auto stored = APIKeys::fromJson(read.data); stored && stored->hasKey())
                co_return *stored;
        }
        const auto fromFile = readFile(filePath_);
        if (!fromFile || !fromFile->hasKey())
            co_return APIKeys {};
        // A keyring that did not answer may hold a newer key, which the file's copy must not
        // replace; the move waits for a load that can see the item.
        if (read.status == KeyringStore::Status::Failed)
            co_return *fromFile;
        // The file's copy goes only once the keyring holds the key.
        if (co_await keyring_->write(fromFile->toJson()))
            PrivateFiles::removeFile(filePath_);
        co_return *fromFile;
    }
    if (const auto fromFile = readFile(filePath_); fromFile && fromFile->hasKey())
        co_return *fromFile;
    // A key is never copied out of the keyring into a plain file.
    if (keyringAvailable()) {
        if (const auto stored = co_await readKeyring(); stored && stored->hasKey())
            co_return *stored;
    }
    co_return APIKeys {};
}

QCoro::Task<bool> KeyStore::save(APIKeys keys)
{
    const APIKeys stored = normalised(std::move(keys));
    if (backend() == Backend::PrivateFile)
        co_return saveFile(stored, filePath_);
    if (!stored.hasKey())
        co_return co_await keyring_->remove();
    co_return co_await keyring_->write(stored.toJson());
}

} // namespace nubo
