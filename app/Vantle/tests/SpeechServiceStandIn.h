#pragma once
// Speech services that misbehave, for the speaker's tests: a Unix socket of the test's own,
// reached through SPEECHD_ADDRESS, that takes connections and never answers (a hung daemon) or
// closes every one at once; and a real speech-dispatcher with a private configuration that can
// reach no sound server.

#include <ProcessTesting.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace speechstandin {

// The environment variable that points libspeechd at a socket.
inline QByteArray addressOf(const QString &path)
{
    return "unix_socket:" + path.toUtf8();
}

class SocketStandIn
{
public:
    enum class Mode { NeverAnswers, ClosesAtOnce };

    explicit SocketStandIn(Mode mode)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path_);
        qstrncpy(address.sun_path, native.constData(), sizeof address.sun_path);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::listen(fd_, kBacklog) == 0;
        // Never answering needs no one to accept: the kernel completes the connection and the
        // client's requests wait unread.
        if (bound_ && mode == Mode::ClosesAtOnce)
            closer_ = std::thread([this] { closeEachConnection(); });
    }
    SocketStandIn(const SocketStandIn &) = delete;
    SocketStandIn &operator=(const SocketStandIn &) = delete;
    ~SocketStandIn()
    {
        stopping_ = true;
        if (closer_.joinable())
            closer_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool listening() const { return bound_; }
    QString path() const { return path_; }
    QByteArray address() const { return addressOf(path_); }

private:
    static constexpr int kBacklog = 64;
    static constexpr int kPollMilliseconds = 50;

    void closeEachConnection()
    {
        while (!stopping_) {
            pollfd waiting { fd_, POLLIN, 0 };
            if (::poll(&waiting, 1, kPollMilliseconds) <= 0)
                continue;
            const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0)
                ::close(connection);
        }
    }

    QTemporaryDir dir_;
    QString path_ = dir_.path() + QStringLiteral("/speechd.sock");
    int fd_ = -1;
    bool bound_ = false;
    std::atomic<bool> stopping_ { false };
    std::thread closer_;
};

// A real speech-dispatcher on a socket of its own, whose output modules find no sound server.
class SilentDaemon
{
public:
    SilentDaemon()
    {
        QDir().mkpath(runtime_);
        QFile config(dir_.path() + QStringLiteral("/speechd.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write("Timeout 0\n");
        config.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"),
            QStringLiteral("unix:") + dir_.path() + QStringLiteral("/no-pulse"));
        env.remove(QStringLiteral("PULSE_RUNTIME_PATH"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_);
        env.insert(QStringLiteral("HOME"), dir_.path());
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("speech-dispatcher"),
            { QStringLiteral("--run-single"), QStringLiteral("--timeout"), QStringLiteral("0"),
                QStringLiteral("--communication-method"), QStringLiteral("unix_socket"),
                QStringLiteral("--socket-path"), socket_, QStringLiteral("--config-dir"), dir_.path(),
                QStringLiteral("--log-dir"), dir_.path() });
        process_.waitForStarted(5000);
    }
    ~SilentDaemon()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(3000))
                process_.kill();
            process_.waitForFinished(3000);
        }
    }

    static bool installed()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher")).isEmpty();
    }
    bool running() const { return process_.state() == QProcess::Running; }
    // True once the daemon takes connections.
    bool listening() const { return QFileInfo::exists(socket_); }
    QByteArray address() const { return addressOf(socket_); }
    QByteArray output() { return process_.readAll(); }

private:
    QTemporaryDir dir_;
    QString runtime_ = dir_.path() + QStringLiteral("/runtime");
    QString socket_ = dir_.path() + QStringLiteral("/speechd.sock");
    QProcess process_;
};

// Ends the test program with a message when the main thread stops turning its event loop for
// `limit`: a held main thread would otherwise hang the test until ctest gives up on it.
class MainThreadWatchdog
{
public:
    explicit MainThreadWatchdog(std::chrono::milliseconds limit = std::chrono::seconds(8))
        : limit_(limit)
    {
        beat_.setInterval(kBeat);
        QObject::connect(&beat_, &QTimer::timeout, [this] { last_ = now(); });
        beat_.start();
        watcher_ = std::thread([this] { watch(); });
    }
    MainThreadWatchdog(const MainThreadWatchdog &) = delete;
    MainThreadWatchdog &operator=(const MainThreadWatchdog &) = delete;
    ~MainThreadWatchdog()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        watcher_.join();
    }

private:
    static constexpr std::chrono::milliseconds kBeat { 50 };

    static std::chrono::steady_clock::rep now()
    {
        return std::chrono::steady_clock::now().time_since_epoch().count();
    }

    void watch()
    {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, kBeat, [this] { return stopping_; })) {
            const auto quiet = std::chrono::steady_clock::duration(now() - last_.load());
            if (quiet > limit_) {
                std::fprintf(stderr, "the main thread was held for more than %lld ms\n",
                    static_cast<long long>(limit_.count()));
                std::fflush(stderr);
                std::_Exit(EXIT_FAILURE);
            }
        }
    }

    std::chrono::milliseconds limit_;
    QTimer beat_;
    std::atomic<std::chrono::steady_clock::rep> last_ { now() };
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread watcher_;
};

} // namespace speechstandin
