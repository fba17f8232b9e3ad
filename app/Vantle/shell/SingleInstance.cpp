#include "shell/SingleInstance.h"

#include <NuboCore/AppPaths.h>
#include <NuboCore/PrivateFiles.h>

#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "vantle.instance")

namespace {

// The peer's user, from the kernel: the socket's mode keeps others out, this makes sure of it.
bool peerIsThisUser(const QLocalSocket &socket)
{
    ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance()
    : SingleInstance(Options {})
{ }

SingleInstance::SingleInstance(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (m_options.supportDirectory.isEmpty())
        m_options.supportDirectory = nubo::AppPaths::supportDirectory();
    if (m_options.runtimeDirectory.isEmpty())
        m_options.runtimeDirectory = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance()
{
    m_server.close();
}

QString SingleInstance::socketPath() const
{
    return m_options.runtimeDirectory + QLatin1Char('/') + QLatin1String(kSocketName);
}

SingleInstance::Claim SingleInstance::claim()
{
    QString error;
    if (!nubo::PrivateFiles::ensureDirectory(m_options.supportDirectory, &error)) {
        qCWarning(lcInstance) << "no instance lock:" << error;
        return Claim::unavailable;
    }
    m_lock = std::make_unique<QLockFile>(
        m_options.supportDirectory + QLatin1Char('/') + QLatin1String(kLockName));
    // Age never makes a lock stale: only a holder that no longer runs gives it up.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        const QLockFile::LockError reason = m_lock->error();
        m_lock.reset();
        if (reason == QLockFile::LockFailedError)
            return Claim::alreadyRunning;
        qCWarning(lcInstance) << "no instance lock: the lock file cannot be made";
        return Claim::unavailable;
    }
    // The lock is ours, so a socket left at the name belongs to a dead instance.
    QLocalServer::removeServer(socketPath());
    if (m_options.runtimeDirectory.isEmpty() || !m_server.listen(socketPath()))
        qCWarning(lcInstance) << "a second start cannot reach this one:" << m_server.errorString();
    return Claim::first;
}

bool SingleInstance::askToShow()
{
    if (m_options.runtimeDirectory.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    const int timeout = int(m_options.answerTimeout.count());
    if (!socket.waitForConnected(timeout))
        return false;
    socket.write(kShowMessage);
    if (!socket.waitForBytesWritten(timeout))
        return false;
    QByteArray answer;
    while (answer.size() < qsizetype(qstrlen(kAnswer)) && socket.waitForReadyRead(timeout))
        answer += socket.readAll();
    return answer == kAnswer;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            continue;
        }
        const QByteArray expected(kShowMessage);
        auto received = std::make_shared<QByteArray>();
        // Whatever has not said exactly the message by then is dropped.
        QTimer::singleShot(m_options.messageTimeout, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received, expected] {
            *received += socket->read(expected.size() + 1);
            if (!expected.startsWith(*received)) {
                socket->abort();
                return;
            }
            if (*received != expected)
                return;
            socket->write(kAnswer);
            socket->flush();
            socket->disconnectFromServer();
            emit showRequested();
        });
    }
}
