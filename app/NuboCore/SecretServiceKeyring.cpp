/*
 * Reads, writes and removes one password entry, named by a service and a key, through QtKeychain
 * jobs. Each operation creates a job, hands it to run(), which limits the wait, and translates the
 * outcome into a status or a bool. Whether a secret service exists at all is a separate, blocking
 * question to the session bus.
 */
#include "KeyringStore.h"

#include "SignalWait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QPointer>

#include <qt6keychain/keychain.h>

namespace nubo {
namespace {

Q_LOGGING_CATEGORY(lcKeyring, "vantle.keyring")

constexpr int kBusCallMs = 2000;
const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");

// True when the service is running now or the bus can start it on demand. Makes up to two blocking
// calls, each limited to kBusCallMs, so a silent bus can hold the caller for about four seconds.
bool secretServiceOnBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const auto ask = [&](const QString &method, const QVariantList &args) {
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), method);
        message.setArguments(args);
        return bus.call(message, QDBus::Block, kBusCallMs);
    };
    const QDBusMessage owner = ask(QStringLiteral("NameHasOwner"), { kSecretsName });
    // An error or a timeout also comes back as a message, so the type is checked first, then that
    // there is an argument to read.
    if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty()
        && owner.arguments().constFirst().toBool())
        return true;
    const QDBusMessage activatable = ask(QStringLiteral("ListActivatableNames"), {});
    return activatable.type() == QDBusMessage::ReplyMessage && !activatable.arguments().isEmpty()
        && activatable.arguments().constFirst().toStringList().contains(kSecretsName);
}

class SecretServiceKeyring final : public KeyringStore
{
public:
    SecretServiceKeyring(QString service, QString key, std::chrono::milliseconds bound)
        : service_(std::move(service))
        , key_(std::move(key))
        , bound_(bound)
    { }

    bool available() override { return secretServiceOnBus(); }

    QCoro::Task<Read> read() override
    {
        auto *job = new QKeychain::ReadPasswordJob(service_);
        job->setKey(key_);
        const auto error = co_await run(job);
        // No answer in time is Failed rather than NotFound, so a caller can tell a silent keyring
        // from an empty one.
        if (!error)
            co_return Read { Status::Failed, {} };
        if (*error == QKeychain::EntryNotFound)
            co_return Read { Status::NotFound, {} };
        if (*error != QKeychain::NoError)
            co_return Read { Status::Failed, {} };
        // run() has already called deleteLater(), which acts only once control is back in the
        // event loop. The data must be read here, before anything else is awaited.
        co_return Read { Status::Found, job->textData().toUtf8() };
    }

    QCoro::Task<bool> write(QByteArray data) override
    {
        auto *job = new QKeychain::WritePasswordJob(service_);
        job->setKey(key_);
        job->setTextData(QString::fromUtf8(data));
        const auto error = co_await run(job);
        co_return error &&*error == QKeychain::NoError;
    }

    QCoro::Task<bool> remove() override
    {
        auto *job = new QKeychain::DeletePasswordJob(service_);
        job->setKey(key_);
        const auto error = co_await run(job);
        // An entry that was not there counts as removed, so repeating the call succeeds.
        co_return error && (*error == QKeychain::NoError || *error == QKeychain::EntryNotFound);
    }

private:
    // Starts `job` and waits for it within the bound: the job's error, or none when it did not
    // finish in time. A job that finishes later deletes itself and its answer goes nowhere; a job
    // that finished in time is kept until the caller has taken its data. Touches nothing of this
    // object after the wait, which may outlive it.
    QCoro::Task<std::optional<QKeychain::Error>> run(QKeychain::Job *job)
    {
        // Without a usable keyring the job then fails instead of storing the password unencrypted.
        job->setInsecureFallback(false);
        // By default a job deletes itself after finishing, which could come before this coroutine,
        // resumed later from a timer, has read it.
        job->setAutoDelete(false);
        // A destroyed job looks like a timeout to the wait; the guard tells whether `job` may
        // still be touched.
        QPointer<QKeychain::Job> guard(job);
        // Connected before start(), so even an immediate finish is counted.
        SignalWait finished(job, &QKeychain::Job::finished, bound_);
        job->start();
        if (!co_await finished.outcome()) {
            qCWarning(lcKeyring, "the keyring did not answer in time");
            if (guard)
                job->setAutoDelete(true); // goes away when it finally finishes
            co_return std::nullopt;
        }
        if (!guard)
            co_return std::nullopt;
        const QKeychain::Error error = job->error();
        // A missing entry is an ordinary answer and is not logged.
        if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
            qCWarning(lcKeyring, "keyring call failed (%d)", int(error));
        job->deleteLater();
        co_return error;
    }

    QString service_;
    QString key_;
    // Limits each keyring job; available() uses kBusCallMs instead.
    std::chrono::milliseconds bound_;
};

} // namespace

std::unique_ptr<KeyringStore> makeSecretServiceKeyring(
    QString service, QString key, std::chrono::milliseconds bound)
{
    return std::make_unique<SecretServiceKeyring>(std::move(service), std::move(key), bound);
}

} // namespace nubo
