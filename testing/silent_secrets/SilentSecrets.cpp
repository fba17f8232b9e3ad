// Owns org.freedesktop.secrets on the session bus of its environment, like a keyring service that
// hangs: every call is taken and never answered. Prints "ready" once it owns the name.
//
// With `--delay-ms N --upstream ADDRESS` it is a slow keyring instead: each call is passed on
// unchanged to the Secret Service on the bus at ADDRESS (the test environment's), and that
// service's answer is given back N milliseconds after the call came in, as a keyring that waits
// for an unlock prompt would answer.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");

class Swallow final : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

class Delayed final : public QDBusVirtualObject
{
public:
    Delayed(QDBusConnection upstream, int delayMs)
        : m_upstream(std::move(upstream))
        , m_delayMs(delayMs)
    { }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        auto elapsed = std::make_shared<QElapsedTimer>();
        elapsed->start();
        QDBusMessage call = QDBusMessage::createMethodCall(
            kSecretsName, message.path(), message.interface(), message.member());
        call.setArguments(message.arguments());
        message.setDelayedReply(true);
        auto *watcher = new QDBusPendingCallWatcher(m_upstream.asyncCall(call), this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, message, connection, elapsed](QDBusPendingCallWatcher *) {
                watcher->deleteLater();
                const QDBusMessage answer = watcher->reply();
                QDBusMessage reply = answer.type() == QDBusMessage::ErrorMessage
                    ? message.createErrorReply(answer.errorName(), answer.errorMessage())
                    : message.createReply(answer.arguments());
                const qint64 left = std::max<qint64>(0, m_delayMs - elapsed->elapsed());
                QTimer::singleShot(left, this, [connection, reply]() mutable { connection.send(reply); });
            });
        return true;
    }

private:
    QDBusConnection m_upstream;
    int m_delayMs;
};

std::optional<QString> option(int argc, char **argv, const char *name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    std::unique_ptr<QDBusVirtualObject> object;
    const auto delay = option(argc, argv, "--delay-ms");
    if (delay) {
        const auto upstreamAddress = option(argc, argv, "--upstream");
        bool numeric = false;
        const int delayMs = delay->toInt(&numeric);
        if (!upstreamAddress || !numeric || delayMs < 0) {
            std::fprintf(stderr, "usage: silent_secrets [--delay-ms N --upstream ADDRESS]\n");
            return 2;
        }
        QDBusConnection upstream = QDBusConnection::connectToBus(*upstreamAddress, QStringLiteral("upstream"));
        if (!upstream.isConnected()) {
            std::fprintf(stderr, "silent_secrets: cannot reach the upstream bus\n");
            return 1;
        }
        object = std::make_unique<Delayed>(upstream, delayMs);
    } else {
        object = std::make_unique<Swallow>();
    }
    if (!bus.isConnected() || !bus.registerVirtualObject(QStringLiteral("/"), object.get(), QDBusConnection::SubPath)
        || !bus.registerService(kSecretsName)) {
        std::fprintf(stderr, "silent_secrets: cannot take the bus name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
