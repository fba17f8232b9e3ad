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
#include <cstring>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

// The atom named `name` on the connection; XCB_ATOM_NONE when the server answers with none.
inline xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    auto *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// Waits for the answer to a request that has one: the server has then handled every request the
// connection sent before it.
inline void roundTrip(xcb_connection_t *c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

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

// openbox on the test's display. Ready once it is processing events: it has announced itself
// (_NET_SUPPORTING_WM_CHECK on the root) and answered a request only a running window manager
// answers (_NET_REQUEST_FRAME_EXTENTS for a window of ours). The wait holds one connection from
// before openbox starts until then, so the server never loses its last client meanwhile.
class WindowManager
{
public:
    WindowManager()
    {
        xcb_connection_t *watch = xcb_connect(nullptr, nullptr);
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
        m_running = m_pid > 0 && !xcb_connection_has_error(watch) && waitUntilReady(watch);
        xcb_disconnect(watch);
    }
    ~WindowManager()
    {
        if (m_pid <= 0 || m_reaped)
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
    void pause() const
    {
        if (m_running)
            ::kill(m_pid, SIGSTOP);
    }
    void resume() const
    {
        if (m_running)
            ::kill(m_pid, SIGCONT);
    }

private:
    static bool hasProperty(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property)
    {
        auto *reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4), nullptr);
        const bool has = reply && reply->type != XCB_ATOM_NONE;
        std::free(reply);
        return has;
    }
    // Whether openbox ended (it is then reaped, and its id never signalled again).
    bool exited()
    {
        if (::waitpid(m_pid, nullptr, WNOHANG) != m_pid)
            return false;
        m_reaped = true;
        return true;
    }

    bool waitUntilReady(xcb_connection_t *c)
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_atom_t check = internAtom(c, "_NET_SUPPORTING_WM_CHECK");
        bool gone = false;
        const auto announced = [&] { return (gone = exited()) || hasProperty(c, screen->root, check); };
        if (!waitUntil(announced, 5000) || gone)
            return false;
        const xcb_window_t probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_client_message_event_t request {};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = probe;
        request.type = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
        const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
        // openbox announces itself before it takes such requests: one that comes too early is
        // dropped, so the request is made again until answered.
        QElapsedTimer sinceAsked;
        const auto answered = [&] {
            if ((gone = exited()))
                return true;
            if (hasProperty(c, probe, extents))
                return true;
            if (!sinceAsked.isValid() || sinceAsked.elapsed() >= 50) {
                xcb_send_event(c, 0, screen->root,
                    XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                    reinterpret_cast<const char *>(&request));
                xcb_flush(c);
                sinceAsked.start();
            }
            return false;
        };
        const bool ready = waitUntil(answered, 5000) && !gone;
        xcb_destroy_window(c, probe);
        return ready;
    }

    pid_t m_pid = -1;
    bool m_reaped = false;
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
        roundTrip(m_c);
    }

private:
    xcb_connection_t *m_c = nullptr;
};
