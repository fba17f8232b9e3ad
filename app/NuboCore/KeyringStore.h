#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace nubo {

// The one desktop-keyring item that holds the provider key. The real one is the Secret Service
// through QtKeychain (SecretServiceKeyring.cpp); tests put a fake behind the same interface.
class KeyringStore
{
public:
    enum class Status { Found, NotFound, Failed };
    struct Read
    {
        Status status = Status::Failed;
        QByteArray data;
    };

    virtual ~KeyringStore() = default;

    // Whether a keyring service answers on this session at all. May block briefly; callers ask once.
    virtual bool available() = 0;
    virtual QCoro::Task<Read> read() = 0;
    // True when the item now holds `data`.
    virtual QCoro::Task<bool> write(QByteArray data) = 0;
    // True when no item is left (also when there was none).
    virtual QCoro::Task<bool> remove() = 0;
};

// The Secret Service item (`service`, `key`) with insecure fallbacks off. Every call that gets no
// answer within `bound` counts as failed, and its late answer is dropped. The bound leaves the
// learner time to answer an unlock prompt.
std::unique_ptr<KeyringStore> makeSecretServiceKeyring(QString service = QStringLiteral("Vantle"),
    QString key = QStringLiteral("api-keys"), std::chrono::milliseconds bound = std::chrono::seconds(120));

} // namespace nubo
