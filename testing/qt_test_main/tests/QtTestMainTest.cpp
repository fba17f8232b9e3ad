// The Qt test main reports what happens after the tests too: a program whose tests pass and whose
// exit fails does not pass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The exit status of the program with the extra environment, 128 + signal when one ended it.
int statusOf(const char *program, const char *extraVariable)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (extraVariable)
            ::setenv(extraVariable, "1", 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execl(program, program, static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(QtTestMain, AFaultAtExitFailsAProgramWhoseTestsPassed)
{
    EXPECT_EQ(statusOf(NUBO_EXIT_FAULT_PROGRAM, nullptr), 0);
    EXPECT_NE(statusOf(NUBO_EXIT_FAULT_PROGRAM, "QT_TEST_MAIN_FAULT_AT_EXIT"), 0);
}

} // namespace
