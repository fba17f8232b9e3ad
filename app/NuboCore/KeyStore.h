#pragma once

#include "KeyringStore.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace nubo {

// The learner's provider key as the app keeps it. An empty key is no key.
struct APIKeys
{
    std::optional<QString> openAI;

    bool hasKey() const { return openAI && !openAI->isEmpty(); }
    bool operator==(const APIKeys &) const = default;

    // The text has the shape of an OpenAI secret key ("sk-", 20 or more of [A-Za-z0-9_-]) and is
    // not an Anthropic key. The text is taken as it is, untrimmed.
    static bool looksLikeOpenAIKey(QStringView text);
    // The text begins with "sk-ant-".
    static bool isAnthropicKey(QStringView text);
    // "sk-", the start of every OpenAI secret key.
    static QString openAIPrefix();

    // The stored form: {"openAI":"..."} with the key only when present, no line end.
    QByteArray toJson() const;
    // None when the bytes are not such an object (a missing or null key is an empty record).
    static std::optional<APIKeys> fromJson(const QByteArray &bytes);
};

// Keeps the provider key in the desktop keyring or, when none answers, in a private file.
class KeyStore
{
public:
    enum class Backend { Keyring, PrivateFile };

    // `useKeyring`: the build allows the keyring (VANTLE_KEYRING).
    KeyStore(std::unique_ptr<KeyringStore> keyring, QString filePath, bool useKeyring);
    ~KeyStore();

    // The store of this process: the Secret Service item "Vantle"/"api-keys" and
    // "api-keys.json" in the support folder.
    static KeyStore &shared();
    static QString defaultFilePath();

    // The store in use, chosen on first use and kept: the keyring when allowed and available.
    Backend backend();
    const QString &filePath() const { return filePath_; }

    // Never fails: no key when nothing usable is stored. A key found only in the file while the
    // keyring is in use is moved into the keyring (not while the keyring fails to answer); one
    // found only in the keyring while the file is in use is returned and left where it is.
    QCoro::Task<APIKeys> load();
    // True when the store in use now holds exactly `keys`; saving no key clears it. Once it
    // succeeded, the other store's copy goes too, so no older key can come back from there: a
    // failure to remove it is logged, not reported, and that copy is not read again by this store.
    // The store may be destroyed while either call waits; the call then ends without touching it.
    QCoro::Task<bool> save(APIKeys keys);

    // The private file alone. Reading gives none when the file is missing or unreadable.
    static std::optional<APIKeys> readFile(const QString &path);
    static bool saveFile(const APIKeys &keys, const QString &path);

private:
    QCoro::Task<std::optional<APIKeys>> readKeyring();
    bool keyringAvailable();

    std::unique_ptr<KeyringStore> keyring_;
    QString filePath_;
    bool useKeyring_;
    std::optional<Backend> backend_;
    std::optional<bool> keyringAvailable_;
    // A copy in the store not in use that a save could not remove: older than what was saved.
    bool staleFile_ = false;
    bool staleKeyring_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace nubo
