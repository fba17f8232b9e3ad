#pragma once
// An X server of the test's own (Xvfb), so that tests which look at the whole screen, move the
// pointer or click are not disturbed by other tests running at the same time, and can pick the
// screen size they need. The server ends with the object. It never resets: by default an X server
// resets when its last client leaves, and a client that connects then (a window manager starting,
// the program under test) meets a server going down under it.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class PrivateDisplay
{
public:
    PrivateDisplay(int width, int height)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(fds[1]);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            std::freopen("/dev/null", "w", stderr);
            std::freopen("/dev/null", "w", stdout);
            // -noreset: the server keeps its state when its last client goes, until it is ended.
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                "tcp", "-noreset", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char buffer[32] = {};
        ssize_t got = 0;
        while (got < static_cast<ssize_t>(sizeof buffer) - 1) {
            const ssize_t n = ::read(fds[0], buffer + got, sizeof buffer - 1 - got);
            if (n <= 0 || buffer[got + n - 1] == '\n') {
                got += n > 0 ? n : 0;
                break;
            }
            got += n;
        }
        ::close(fds[0]);
        if (got > 0 && m_pid > 0) {
            m_display = ":" + std::string(buffer, std::string(buffer).find('\n'));
            ::setenv("DISPLAY", m_display.c_str(), 1);
        }
    }

    ~PrivateDisplay() { end(SIGTERM); }

    // Ends the server now, as a crash (SIGKILL) or a logout (SIGTERM) would.
    void end(int signal)
    {
        if (m_pid > 0) {
            ::kill(m_pid, signal);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    bool ok() const { return !m_display.empty(); }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// The main of a test binary that needs a screen of its own: listing the tests needs none.
#define PRIVATE_DISPLAY_TEST_MAIN(width, height)                                                             \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        ::testing::InitGoogleTest(&argc, argv);                                                              \
        if (::testing::GTEST_FLAG(list_tests))                                                               \
            return RUN_ALL_TESTS();                                                                          \
        PrivateDisplay display(width, height);                                                               \
        if (!display.ok()) {                                                                                 \
            std::fprintf(stderr, "no Xvfb\n");                                                               \
            return 1;                                                                                        \
        }                                                                                                    \
        ::unsetenv("WAYLAND_DISPLAY");                                                                       \
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);                                                               \
        QApplication app(argc, argv);                                                                        \
        return RUN_ALL_TESTS();                                                                              \
    }
