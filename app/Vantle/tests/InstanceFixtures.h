#pragma once
// Stand-ins for a running instance, for the tests of the one-app-per-learner rule: its lock held
// the way a running app holds it, and a first instance that hangs.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The instance lock held by the test, as a running app holds it: an advisory lock on the file.
class HeldLock
{
public:
    explicit HeldLock(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        m_held = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLock() { release(); }
    bool held() const { return m_held; }
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    bool m_held = false;
};

// A first instance that hangs: its socket takes connections into the backlog and never reads.
class SilentListener
{
public:
    explicit SilentListener(const QString &path)
    {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_listening = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::listen(m_fd, 16) == 0;
    }
    ~SilentListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool listening() const { return m_listening; }
    // Someone connected and waits in the backlog.
    bool called() const
    {
        pollfd fds = { m_fd, POLLIN, 0 };
        return ::poll(&fds, 1, 0) == 1;
    }

private:
    int m_fd = -1;
    bool m_listening = false;
};
