// The exit hook as a process meets it: an exit() from elsewhere while it is armed runs the action
// once and ends with status 1; after the orderly stop disarmed it, an exit() is an exit().
#include "shell/ExitHook.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Ending
{
    int status; // the child's exit status
    int actions; // how often the action ran
};

// In a child process: arms a hook whose action writes a byte to a pipe, disarms it when asked,
// and calls exit(0) the way a library would.
Ending endChild(bool disarm)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ExitHook hook([fd = fds[1]] { (void)!::write(fd, "x", 1); });
        if (disarm)
            hook.disarm();
        std::exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    char buffer[8];
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    ::close(fds[0]);
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, int(got) };
}

TEST(ExitHook, AnExitWhileArmedRunsTheActionOnceAndEndsWithStatusOne)
{
    const Ending armed = endChild(false);
    EXPECT_EQ(armed.actions, 1);
    EXPECT_EQ(armed.status, 1);

    const Ending disarmed = endChild(true);
    EXPECT_EQ(disarmed.actions, 0);
    EXPECT_EQ(disarmed.status, 0);
}

} // namespace
