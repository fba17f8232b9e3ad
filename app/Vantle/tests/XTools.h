#pragma once
// What the window-system tests drive the X server with: the X command-line tools, a wait that
// keeps the event loop going, and a window manager (openbox) of the test's own display.

#include <QProcess>
#include <QStringList>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

// The program's standard output once it ended (10 s at most).
inline QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline void xdotool(const QStringList &arguments)
{
    runTool(QStringLiteral("xdotool"), arguments);
    QTest::qWait(100);
}

// Runs the event loop until `done` holds or `timeoutMs` passed; whether it holds.
template<typename Done> bool waitUntil(Done done, int timeoutMs = 2000)
{
    for (int waited = 0; !done(); waited += 10) {
        if (waited >= timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

class WindowManager
{
public:
    WindowManager()
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            std::freopen("/dev/null", "w", stderr);
            std::freopen("/dev/null", "w", stdout);
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        // openbox announces itself through _NET_SUPPORTING_WM_CHECK on the root.
        m_running = waitUntil(
            [] {
                return runTool(QStringLiteral("xprop"),
                    { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") })
                    .contains(QLatin1String("window id"));
            },
            5000);
        QTest::qWait(200);
    }
    ~WindowManager()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    bool running() const { return m_running; }

private:
    pid_t m_pid = -1;
    bool m_running = false;
};
