#pragma once
// What the window-system tests drive the X server with: the X command-line tools, a wait that
// keeps the event loop going, a window manager (openbox) of the test's own display, and another
// client holding key grabs.

#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <X11/keysym.h>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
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

// Runs the event loop until `done` holds or `timeoutMs` of real time passed; whether it holds. The
// bound is generous (a window manager on a loaded machine can take seconds, and a wait that holds
// returns at once) and counts real time, since a check may itself take long (a tool to start).
template<typename Done> bool waitUntil(Done done, int timeoutMs = 10000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() >= timeoutMs)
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
            // Only async-signal-safe calls between fork and exec: this process has threads.
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
            }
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
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        for (int tries = 0; tries < 200; ++tries) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return;
            ::usleep(10000);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    bool running() const { return m_running; }
    // Holds the window manager still (as a busy one would be) and lets it go on: what the X
    // server sends it meanwhile waits for it.
    void pause() const { ::kill(m_pid, SIGSTOP); }
    void resume() const { ::kill(m_pid, SIGCONT); }

private:
    pid_t m_pid = -1;
    bool m_running = false;
};

// Another X client that grabs Ctrl+Alt+Space with the given extra modifiers on every Space key.
class OtherClient
{
public:
    OtherClient() { m_c = xcb_connect(nullptr, nullptr); }
    ~OtherClient() { xcb_disconnect(m_c); }

    // Whether every grab was given.
    bool grab(const QList<uint16_t> &extraModifiers)
    {
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_c);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, XK_space);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        bool all = true;
        for (xcb_keycode_t *code = codes; code && *code != XCB_NO_SYMBOL; ++code) {
            for (uint16_t extra : extraModifiers) {
                const uint16_t modifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | extra;
                xcb_generic_error_t *error = xcb_request_check(m_c,
                    xcb_grab_key_checked(
                        m_c, 0, root, modifiers, *code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
                if (error)
                    all = false;
                std::free(error);
            }
        }
        std::free(codes);
        xcb_key_symbols_free(symbols);
        return all;
    }

    void ungrabAll()
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        xcb_ungrab_key(m_c, XCB_GRAB_ANY, root, XCB_MOD_MASK_ANY);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

private:
    xcb_connection_t *m_c = nullptr;
};
