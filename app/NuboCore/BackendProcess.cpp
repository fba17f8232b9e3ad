#include "BackendProcess.h"

#include "AppPaths.h"
#include "PrivateFiles.h"

#include <QCoro/QCoroProcess>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>

namespace nubo {
namespace {

Q_LOGGING_CATEGORY(lcBackend, "vantle.backend")

constexpr std::size_t kMaxPidFileBytes = 4096;
const QString kDeletedSuffix = QStringLiteral(" (deleted)");

// The target of a /proc link, with the " (deleted)" that the kernel adds for a replaced file removed.
QString procLink(qint64 pid, const char *name)
{
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/" + name;
    char buffer[4096];
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer)
        return {};
    QString target = QFile::decodeName(QByteArray(buffer, n));
    if (target.endsWith(kDeletedSuffix))
        target.chop(kDeletedSuffix.size());
    return target;
}

QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(path).absoluteFilePath() : resolved;
}

} // namespace

BackendProcess::BackendProcess(QString binary, QString supportDirectory, QObject *parent)
    : BackendProcess(std::move(binary), std::move(supportDirectory), Timing {}, parent)
{ }

BackendProcess::BackendProcess(QString binary, QString supportDirectory, Timing timing, QObject *parent)
    : QObject(parent)
    , binary_(std::move(binary))
    , supportDirectory_(std::move(supportDirectory))
    , timing_(timing)
{ }

BackendProcess::~BackendProcess()
{
    destroying_ = true;
    if (process_)
        process_->disconnect(this);
    endAllBlocking();
}

void BackendProcess::endAllBlocking()
{
    const bool hadChild = process_ || !stopping_.empty();
    std::vector<std::shared_ptr<QProcess>> children;
    if (process_) {
        process_->disconnect(this);
        children.emplace_back(std::move(process_));
    }
    // The stops waiting for these keep their own reference; they find the child ended.
    for (Stopping &entry : stopping_)
        children.push_back(std::move(entry.process));
    stopping_.clear();
    std::erase_if(children, [](const auto &child) { return child->state() == QProcess::NotRunning; });

    // One grace for all of them, whatever their number: the quit that waits here has one bound.
    const auto waitAll = [&](std::chrono::milliseconds limit) {
        QDeadlineTimer deadline(limit);
        for (const auto &child : children)
            child->waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 0)));
        std::erase_if(children, [](const auto &child) { return child->state() == QProcess::NotRunning; });
    };
    for (const auto &child : children)
        signalChild(*child, SIGTERM);
    waitAll(timing_.stopGrace);
    if (!children.empty()) {
        qCWarning(lcBackend, "the backend did not stop in time; killing it");
        for (const auto &child : children)
            signalChild(*child, SIGKILL);
        waitAll(timing_.killWait);
    }
    for (auto &child : children) {
        qCWarning(lcBackend, "the backend (pid %lld) is still there after SIGKILL; leaving it", child->processId());
        leaveBehind(std::move(child));
    }
    if (hadChild)
        PrivateFiles::removeFile(pidFilePath());
}

void BackendProcess::signalChild(QProcess &process, int signal) const
{
    if (process.state() == QProcess::NotRunning)
        return;
    const qint64 pid = process.processId();
    // A pid of 0 or less would signal a whole process group, the app's own among them.
    if (pid <= 0)
        return;
    if (sendSignal_)
        sendSignal_(pid, signal);
    else
        ::kill(pid_t(pid), signal);
}

void BackendProcess::stopBlocking()
{
    ++requests_;
    ++generation_; // a stop still waiting must not remove a pid file written later
    endAllBlocking();
    PrivateFiles::removeFile(pidFilePath());
}

QString BackendProcess::locateBinary()
{
    const QString fromEnvironment = qEnvironmentVariable("VANTLE_BACKEND");
    if (!fromEnvironment.isEmpty()) {
        const QString problem = PrivateFiles::whyNotExecutableFile(fromEnvironment);
        if (problem.isEmpty())
            return QFileInfo(fromEnvironment).absoluteFilePath();
        // Every backend start looks again: the learner is told once of each value passed over.
        static std::mutex toldLock;
        static QString toldOf;
        const std::lock_guard lock(toldLock);
        if (toldOf != fromEnvironment) {
            toldOf = fromEnvironment;
            qCWarning(lcBackend, "VANTLE_BACKEND is passed over: %s %s; using the backend shipped with the app",
                qPrintable(fromEnvironment), qPrintable(problem));
        }
    }
    return AppPaths::findProgram(QStringLiteral("nubo-backend"));
}

quint16 BackendProcess::freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::system_error(EMFILE, std::generic_category(), "no socket for a free port");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(fd);
        throw std::system_error(EADDRNOTAVAIL, std::generic_category(), "no free loopback port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

std::optional<qint32> BackendProcess::parsePid(const QByteArray &text)
{
    const QByteArray trimmed = text.trimmed();
    const char *begin = trimmed.constData();
    const char *end = begin + trimmed.size();
    bool negative = false;
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    if (begin == end)
        return std::nullopt;
    std::int64_t magnitude = 0;
    for (const char *p = begin; p != end; ++p) {
        if (*p < '0' || *p > '9')
            return std::nullopt;
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > std::int64_t(std::numeric_limits<qint32>::max()) + 1)
            return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<qint32>::max() || value < 2)
        return std::nullopt;
    return static_cast<qint32>(value);
}

QString BackendProcess::logPath() const
{
    return supportDirectory_ + QStringLiteral("/backend.log");
}

QString BackendProcess::previousLogPath() const
{
    return supportDirectory_ + QStringLiteral("/backend.previous.log");
}

QString BackendProcess::pidFilePath() const
{
    return supportDirectory_ + QStringLiteral("/backend.pid");
}

bool BackendProcess::isRunning() const
{
    return process_ && process_->state() != QProcess::NotRunning;
}

qint64 BackendProcess::pid() const
{
    return isRunning() ? process_->processId() : 0;
}

bool BackendProcess::isLeftoverBackend(qint64 pid) const
{
    const QString exe = procLink(pid, "exe");
    const QString cwd = procLink(pid, "cwd");
    return !exe.isEmpty() && exe == canonical(binary_) && cwd == canonical(supportDirectory_);
}

void BackendProcess::reapOrphan()
{
    const PrivateFiles::Read read = PrivateFiles::readFile(pidFilePath(), kMaxPidFileBytes);
    if (!read.ok())
        return;
    const std::optional<qint32> pid = parsePid(read.data);
    if (!pid)
        return;
    // Our own children, running or being stopped, are ended (and waited for) by stop().
    if (*pid != pid_t(this->pid()) && !isStopping(*pid) && isLeftoverBackend(*pid)) {
        qCInfo(lcBackend, "ending a backend left over from an earlier run (pid %d)", *pid);
        ::kill(*pid, SIGTERM);
    }
    PrivateFiles::removeFile(pidFilePath());
}

int BackendProcess::openFreshLog()
{
    const QByteArray log = QFile::encodeName(logPath());
    const QByteArray previous = QFile::encodeName(previousLogPath());
    ::unlink(previous.constData());
    ::rename(log.constData(), previous.constData());
    // Whatever is still in the way (the rename failed) goes; the child gets a file only we made.
    ::unlink(log.constData());
    const int fd = ::open(log.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::fchmod(fd, 0600);
    else
        qCWarning(lcBackend, "cannot create %s (%s); the backend writes to the app's output", log.constData(),
            std::strerror(errno));
    return fd;
}

void BackendProcess::writePidFile(qint64 pid)
{
    if (!PrivateFiles::writeFileAtomically(
            pidFilePath(), QByteArray::number(pid), 0600, nullptr, /*sync=*/false))
        qCWarning(lcBackend, "cannot write %s", qPrintable(pidFilePath()));
}

QCoro::Task<void> BackendProcess::start(QString deviceToken, QString openAIKey)
{
    QPointer<BackendProcess> self(this);
    const quint64 request = ++requests_;
    reapOrphan();
    co_await stopChild();
    if (!self || self->destroying_)
        co_return;
    // Also the children of earlier stops that are still ending: one backend at a time.
    if (!co_await awaitStopping())
        co_return;
    // A later start or stop came while the old children were ending: that one wins.
    if (request != requests_)
        co_return;

    QString error;
    if (!PrivateFiles::ensureDirectory(supportDirectory_, &error))
        throw LaunchError(("The backend's folder could not be created: " + error).toStdString());
    port_ = freeLoopbackPort();

    auto process = std::make_unique<QProcess>();
    process->setProgram(binary_);
    process->setArguments({});
    process->setWorkingDirectory(supportDirectory_);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->setProcessChannelMode(QProcess::ForwardedChannels);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NUBO_API_HOST"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("NUBO_API_PORT"), QString::number(port_));
    environment.insert(QStringLiteral("NUBO_AUTH_DEVICE_TOKEN"), deviceToken);
    environment.insert(QStringLiteral("NUBO_EXIT_WITH_PARENT"), QStringLiteral("1"));
    environment.insert(QStringLiteral("NUBO_OPENAI_API_KEY"), openAIKey);
    process->setProcessEnvironment(environment);

    // The child gets the very file we just created, not one reopened by name.
    const int logFd = openFreshLog();
    process->setChildProcessModifier([logFd] {
        // A group of its own: a closed terminal or Ctrl+C reaches only the app, which then stops the
        // backend itself, so the backend never ends by itself while the app shuts down.
        ::setpgid(0, 0);
        if (logFd >= 0) {
            ::dup2(logFd, STDOUT_FILENO);
            ::dup2(logFd, STDERR_FILENO);
        }
    });

    process->start();
    const bool started = process->waitForStarted(int(timing_.launchWait.count()));
    if (logFd >= 0)
        ::close(logFd);
    if (!started) {
        const QString reason = process->errorString();
        process->kill();
        process->waitForFinished(int(timing_.killWait.count()));
        throw LaunchError(("The backend could not be launched: " + reason).toStdString());
    }

    ++generation_;
    QProcess *raw = process.get();
    const qint64 childPid = raw->processId();
    connect(raw, &QProcess::finished, this, [this, raw, childPid](int code, QProcess::ExitStatus status) {
        // Every stop disconnects the child before it asks it to end: this is an end nobody asked for.
        if (process_.get() != raw)
            return;
        // It names a process that is gone, and the pid may soon be another's; a new child writes
        // its own.
        PrivateFiles::removeFile(pidFilePath());
        QPointer<BackendProcess> self(this);
        Q_EMIT exited(childPid, code, status);
        if (self && process_.get() == raw)
            Q_EMIT exitedUnexpectedly(childPid, code, status);
    });
    process_ = std::move(process);
    writePidFile(process_->processId());
}

QCoro::Task<void> BackendProcess::stop()
{
    ++requests_;
    co_await stopChild();
}

bool BackendProcess::isStopping(qint64 pid) const
{
    for (const Stopping &entry : stopping_) {
        if (entry.pid == pid)
            return true;
    }
    return false;
}

QCoro::Task<bool> BackendProcess::awaitStopping()
{
    QPointer<BackendProcess> self(this);
    // The stop that owns each child applies the grace and kill bounds; this only waits for it.
    const std::chrono::milliseconds bound = timing_.stopGrace + timing_.killWait + std::chrono::seconds(1);
    while (true) {
        std::shared_ptr<QProcess> waiting;
        for (const Stopping &entry : stopping_) {
            if (!entry.givenUp && entry.process->state() != QProcess::NotRunning) {
                waiting = entry.process;
                break;
            }
        }
        if (!waiting)
            co_return true;
        co_await qCoro(waiting.get()).waitForFinished(bound);
        if (!self || self->destroying_)
            co_return false;
        if (waiting->state() != QProcess::NotRunning)
            co_return true; // its stop gave up on it; do not wait for ever
    }
}

QCoro::Task<void> BackendProcess::stopChild()
{
    if (!process_)
        co_return;
    QPointer<BackendProcess> self(this);
    // Copied: the object may be gone when the waits below end.
    const Timing timing = timing_;
    const quint64 generation = generation_;
    std::shared_ptr<QProcess> process(std::move(process_));
    const qint64 childPid = process->processId();
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        stopping_.push_back({ process, childPid });
        signalChild(*process, SIGTERM);
        const bool finished = co_await qCoro(process.get()).waitForFinished(timing.stopGrace);
        if (!self || self->destroying_)
            co_return;
        if (!finished && process->state() != QProcess::NotRunning) {
            qCWarning(lcBackend, "the backend did not stop in time; killing it");
            signalChild(*process, SIGKILL);
            co_await qCoro(process.get()).waitForFinished(timing.killWait);
            if (!self || self->destroying_)
                co_return;
        }
        if (process->state() != QProcess::NotRunning) {
            giveUp(process);
        } else {
            std::erase_if(stopping_, [&](const Stopping &entry) { return entry.process == process; });
            // A newer child is the current one now: the old one's end is not news.
            if (!process_)
                Q_EMIT exited(childPid, process->exitCode(), process->exitStatus());
        }
    }
    if (generation == generation_)
        PrivateFiles::removeFile(pidFilePath());
}

void BackendProcess::giveUp(const std::shared_ptr<QProcess> &process)
{
    qCWarning(lcBackend, "the backend (pid %lld) is still there after SIGKILL; no longer waiting for it",
        process->processId());
    for (Stopping &entry : stopping_) {
        if (entry.process == process)
            entry.givenUp = true;
    }
    // Dropped a turn after its end: a QProcess is not deleted from inside its own signal, and one
    // deleted while its child runs would block in its destructor.
    QProcess *raw = process.get();
    connect(raw, &QProcess::finished, this, [this, raw] {
        QMetaObject::invokeMethod(
            this,
            [this, raw] {
                std::erase_if(stopping_, [raw](const Stopping &entry) { return entry.process.get() == raw; });
            },
            Qt::QueuedConnection);
    });
}

void BackendProcess::leaveBehind(std::shared_ptr<QProcess> process)
{
    // Deleting a QProcess whose child runs would kill it again and wait 30 s more: a child that
    // outlived SIGKILL and the kill wait keeps its object for good.
    new std::shared_ptr<QProcess>(std::move(process));
}

} // namespace nubo
