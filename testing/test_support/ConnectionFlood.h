#pragma once
// Another local program that floods a TCP port on 127.0.0.1: a forked child that keeps a fixed
// number of connections open, opening a new one for each that the server closes, and never sends
// a byte. It can run as another user (the tests run as root), and connect from another loopback
// address (127.0.0.2: a peer a test can tell apart without being root). After the fork the child
// makes only system calls, so the test's threads cannot leave it stuck on a lock they held.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace testsupport {

class ConnectionFlood
{
public:
    struct User
    {
        uid_t uid;
        gid_t gid;
    };
    // The user programs run as when they belong to nobody in particular.
    static constexpr User kNobody { 65534, 65534 };

    ConnectionFlood() = default;
    ConnectionFlood(const ConnectionFlood &) = delete;
    ConnectionFlood &operator=(const ConnectionFlood &) = delete;
    ~ConnectionFlood() { stop(); }

    static constexpr quint32 kSecondLoopback = 0x7f000002; // 127.0.0.2

    // Starts the child; false when it could not be made. `from`: the connections' own address.
    bool start(
        quint16 port, int connections, std::optional<User> as = std::nullopt, quint32 from = INADDR_LOOPBACK)
    {
        int control[2];
        int report[2];
        if (::pipe2(control, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0) {
            ::close(control[0]);
            ::close(control[1]);
            return false;
        }
        // Everything the child uses is made here, before the fork.
        std::vector<pollfd> held(static_cast<std::size_t>(connections) + 1);
        std::vector<char> ended(static_cast<std::size_t>(connections), 0);
        const pid_t pid = ::fork();
        if (pid < 0) {
            for (int fd : { control[0], control[1], report[0], report[1] })
                ::close(fd);
            return false;
        }
        if (pid == 0) {
            ::close(control[1]);
            ::close(report[0]);
            ::_exit(run({ port, from, control[0], report[1], as }, held, ended));
        }
        ::close(control[0]);
        ::close(report[1]);
        m_pid = pid;
        m_control = control[1];
        m_report = report[0];
        return true;
    }

    // Whether the server has closed every one of the connections at least once by now.
    bool everyConnectionEnded()
    {
        char byte = 0;
        if (!m_everyEnded && m_report >= 0 && ::read(m_report, &byte, 1) == 1)
            m_everyEnded = true;
        return m_everyEnded;
    }

    // Ends the child and waits for it; its connections close with it. The child's exit status:
    // 0 when it ran as asked.
    int stop()
    {
        if (m_pid <= 0)
            return m_status;
        ::close(m_control);
        ::close(m_report);
        m_report = -1;
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        m_pid = -1;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_status;
    }

private:
    static constexpr int kPollMs = 5;
    static constexpr long kPauseNs = 2'000'000; // between rounds, so reopening is not a busy loop
    // New connections per round: a burst past the listener's backlog would have the kernel drop
    // the SYNs and retry them only a second later, and the flood would build up slowly.
    static constexpr int kOpenedPerRound = 40;

    enum Exit { kRan = 0, kNoUser = 2, kNoLimit = 3 };

    struct Plan
    {
        quint16 port;
        quint32 from;
        int control;
        int report; // one byte once every connection has ended at least once
        std::optional<User> as;
    };

    static int openOne(quint16 port, quint32 from)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        sockaddr_in source {};
        source.sin_family = AF_INET;
        source.sin_addr.s_addr = htonl(from);
        if (from != INADDR_LOOPBACK
            && ::bind(fd, reinterpret_cast<const sockaddr *>(&source), sizeof source) != 0) {
            ::close(fd);
            return -1;
        }
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
            && errno != EINPROGRESS) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // The child's whole life; returns its exit status.
    static int run(const Plan &plan, std::vector<pollfd> &held, std::vector<char> &ended)
    {
        const std::optional<User> &as = plan.as;
        // The connections are the child's to hold, whatever the parent's own limit is.
        rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
            return kNoLimit;
        limit.rlim_cur = limit.rlim_max;
        if (limit.rlim_cur < held.size() + 16 || ::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return kNoLimit;
        if (as && (::setgroups(0, nullptr) != 0 || ::setgid(as->gid) != 0 || ::setuid(as->uid) != 0))
            return kNoUser;
        const std::size_t count = held.size() - 1;
        for (std::size_t i = 0; i < count; ++i)
            held[i] = { -1, POLLIN, 0 };
        held[count] = { plan.control, POLLIN, 0 };
        std::size_t endedOnce = 0;
        const timespec pause { 0, kPauseNs };
        for (;;) {
            int opened = 0;
            for (std::size_t i = 0; i < count && opened < kOpenedPerRound; ++i) {
                if (held[i].fd < 0) {
                    held[i].fd = openOne(plan.port, plan.from);
                    ++opened;
                }
            }
            if (::poll(held.data(), held.size(), kPollMs) < 0 && errno != EINTR)
                return kRan;
            // The parent closed its end or went away.
            if (held[count].revents != 0)
                return kRan;
            for (std::size_t i = 0; i < count; ++i) {
                if (held[i].fd >= 0 && (held[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    ::close(held[i].fd);
                    held[i].fd = -1;
                    if (!ended[i]) {
                        ended[i] = 1;
                        if (++endedOnce == count) {
                            const ssize_t told = ::write(plan.report, "e", 1);
                            (void)told; // the test reads nothing more
                        }
                    }
                }
                held[i].revents = 0;
            }
            ::nanosleep(&pause, nullptr);
        }
    }

    pid_t m_pid = -1;
    int m_control = -1;
    int m_report = -1;
    int m_status = -1;
    bool m_everyEnded = false;
};

// The descriptors process `pid` holds now; this process's own without one.
inline int openDescriptors(pid_t pid = 0)
{
    const std::string folder
        = pid == 0 ? std::string("/proc/self/fd") : "/proc/" + std::to_string(pid) + "/fd";
    int count = 0;
    if (DIR *entries = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(entries)) {
            if (entry->d_name[0] != '.')
                ++count;
        }
        ::closedir(entries);
        if (pid == 0)
            --count; // the listing's own
    }
    return count;
}

// The most descriptors `pid` (this process without one) held while this thread's event loop ran
// for `duration`.
inline int mostDescriptorsDuring(std::chrono::milliseconds duration, pid_t pid = 0)
{
    int most = openDescriptors(pid);
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < duration.count()) {
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(10), &loop, &QEventLoop::quit);
        loop.exec();
        most = std::max(most, openDescriptors(pid));
    }
    return most;
}

} // namespace testsupport
