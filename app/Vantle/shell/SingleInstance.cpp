#include "shell/SingleInstance.h"

#include <NuboCore/AppPaths.h>
#include <NuboCore/PrivateFiles.h>
#include <NuboCore/UniqueDescriptor.h>

#include <QFile>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "vantle.instance")

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// The peer's user, from the kernel: the socket's mode keeps others out, this makes sure of it.
bool peerIsThisUser(int fd)
{
    ucred credentials = {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

enum class Wait { ready, timedOut, interrupted };

// Waits until `fd` is readable (or, with -1, only the time), the interrupt descriptor first.
Wait waitReadable(int fd, int interrupt, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        pollfd fds[2] = { { interrupt, POLLIN, 0 }, { fd, POLLIN, 0 } };
        const int ready = ::poll(fds, fd >= 0 ? 2 : 1, int(std::max<milliseconds::rep>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Wait::timedOut;
        if (fds[0].revents != 0)
            return Wait::interrupted;
        if (fd >= 0 && fds[1].revents != 0)
            return Wait::ready;
        if (Clock::now() >= deadline)
            return Wait::timedOut;
    }
}

// Connects at once or not at all: a listener that is not there, or a backlog that is full, is
// asked again on the next round. `closed` is set for the first (no socket at the name, or one
// that nobody listens on), never for the second.
int connectTo(const QString &path, bool *closed)
{
    *closed = false;
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (native.size() >= qsizetype(sizeof address.sun_path))
        return -1;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        *closed = errno == ENOENT || errno == ECONNREFUSED;
        ::close(fd);
        return -1;
    }
    return fd;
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
    if (m_options.runtimeDirectory.isEmpty()) {
        m_options.runtimeDirectory = m_options.runtimeLocation
            ? m_options.runtimeLocation()
            : QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance()
{
    m_server.close();
    // The lock file stays (the lock goes with its descriptor): removing it would let a start that
    // opened it already lock a file nobody else sees, beside a new one.
}

QString SingleInstance::socketPath() const
{
    // Never /vantle.sock: a name at the root is nobody's to remove.
    if (m_options.runtimeDirectory.isEmpty())
        return QString();
    return m_options.runtimeDirectory + QLatin1Char('/') + QLatin1String(kSocketName);
}

QString SingleInstance::lockPath() const
{
    return m_options.supportDirectory + QLatin1Char('/') + QLatin1String(kLockName);
}

bool SingleInstance::openLock()
{
    QString error;
    if (!nubo::PrivateFiles::ensureDirectory(m_options.supportDirectory, &error)) {
        qCWarning(lcInstance) << "no instance lock:" << error;
        return false;
    }
    const QByteArray path = QFile::encodeName(lockPath());
    int fd = -1;
    do
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    while (fd < 0 && errno == EINTR);
    struct stat info = {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        qCWarning(lcInstance) << "no instance lock:" << lockPath() << "cannot be opened as a file";
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_lock.reset(fd);
    return true;
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!m_lock.valid() && !openLock())
        return Claim::unavailable;
    if (::flock(m_lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK || errno == EINTR)
            return Claim::alreadyRunning;
        qCWarning(lcInstance) << "no instance lock:" << std::strerror(errno);
        return Claim::unavailable;
    }
    // For a person looking: nothing reads it back, the kernel's lock is what counts.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(m_lock.get(), 0) != 0
        || ::pwrite(m_lock.get(), pid.constData(), size_t(pid.size()), 0) < 0)
        qCDebug(lcInstance) << "the lock file does not say who holds it:" << std::strerror(errno);
    listen();
    return Claim::first;
}

void SingleInstance::listen()
{
    // Without a runtime folder the name would be /vantle.sock: nothing is removed or made then.
    if (m_options.runtimeDirectory.isEmpty()) {
        qCWarning(lcInstance) << "a second start cannot reach this one: no runtime folder";
        return;
    }
    // The lock is ours, so a socket left at the name belongs to a dead instance.
    QLocalServer::removeServer(socketPath());
    if (!m_server.listen(socketPath()))
        qCWarning(lcInstance) << "a second start cannot reach this one:" << m_server.errorString();
}

void SingleInstance::stopListening()
{
    m_server.close();
}

SingleInstance::Answer SingleInstance::askToShow()
{
    return askWithin(m_options.answerTimeout).answer;
}

SingleInstance::Asked SingleInstance::askWithin(milliseconds limit)
{
    if (m_options.runtimeDirectory.isEmpty())
        return { Answer::none, false };
    const Clock::time_point deadline = Clock::now() + limit;
    bool closed = false;
    const nubo::UniqueDescriptor socket(connectTo(socketPath(), &closed));
    if (socket.get() < 0 || !peerIsThisUser(socket.get()))
        return { Answer::none, closed };
    const size_t messageLength = std::strlen(kShowMessage);
    if (::send(socket.get(), kShowMessage, messageLength, MSG_NOSIGNAL) != ssize_t(messageLength))
        return { Answer::none, false };
    const QByteArray expected(kAnswer);
    QByteArray answer;
    while (answer.size() < expected.size()) {
        switch (waitReadable(socket.get(), m_options.interruptDescriptor, deadline)) {
        case Wait::interrupted:
            return { Answer::interrupted, false };
        case Wait::timedOut:
            return { Answer::none, false };
        case Wait::ready:
            break;
        }
        char buffer[16];
        const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;
        answer.append(buffer, got);
    }
    return { answer == expected ? Answer::shown : Answer::none, false };
}

bool SingleInstance::pause(milliseconds limit) const
{
    return waitReadable(-1, m_options.interruptDescriptor, Clock::now() + limit) != Wait::interrupted;
}

SingleInstance::Outcome SingleInstance::waitForFirst()
{
    // A holder that listens and never answers is given lockWait; one that closed its socket is
    // quitting, and its quit may take longer than that: the wait then lasts the whole quit.
    Clock::time_point deadline = Clock::now() + m_options.lockWait;
    bool seenQuitting = false;
    for (;;) {
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        const Asked asked = askWithin(std::clamp(left, milliseconds(0), m_options.answerTimeout));
        switch (asked.answer) {
        case Answer::shown:
            return Outcome::shown;
        case Answer::interrupted:
            return Outcome::interrupted;
        case Answer::none:
            break;
        }
        // A lock that cannot be tried any more is as good as none: the start goes on alone.
        if (claim() != Claim::alreadyRunning)
            return Outcome::claimed;
        if (asked.closed && !seenQuitting) {
            seenQuitting = true;
            deadline = std::max(deadline, Clock::now() + m_options.quittingWait);
        }
        const auto remaining = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        if (remaining <= milliseconds(0))
            return Outcome::noAnswer;
        if (!pause(std::min(remaining, m_options.retryInterval)))
            return Outcome::interrupted;
    }
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(int(socket->socketDescriptor()))) {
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
