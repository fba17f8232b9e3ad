// test-label: qt
#include "shell/SignalPipe.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <string>
#include <unistd.h>

TEST(SignalPipe, TerminationSignalsArriveAsEventsInOrder)
{
    ASSERT_TRUE(SignalPipe::install());
    ASSERT_TRUE(SignalPipe::install()) << "a second install must not undo the first";
    SignalPipe::Notifier notifier;
    QSignalSpy received(&notifier, &SignalPipe::Notifier::received);
    ::raise(SIGTERM);
    ::raise(SIGINT);
    ::raise(SIGHUP);
    // Still alive: the default action did not run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.count() == 3; }, 2000));
    // Stops the test on a shorter list, since at(0) to at(2) below would read past its end.
    ASSERT_EQ(received.count(), 3);
    EXPECT_EQ(received.at(0).at(0).toInt(), SIGTERM);
    EXPECT_EQ(received.at(1).at(0).toInt(), SIGINT);
    EXPECT_EQ(received.at(2).at(0).toInt(), SIGHUP);
}

TEST(SignalPipe, AFloodOfSignalsNeverBlocksTheHandler)
{
    ASSERT_TRUE(SignalPipe::install());
    SignalPipe::Notifier notifier;
    QSignalSpy received(&notifier, &SignalPipe::Notifier::received);
    // More than a pipe holds: a blocking pipe would hang here for good.
    for (int i = 0; i < 100000; ++i)
        ::raise(SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.count() > 0; }, 2000));
    QTest::qWait(50);
    // How many signals get through depends on how much the pipe holds, so only the limits are
    // checked: at least one arrives, and no more than were raised.
    EXPECT_GE(received.count(), 1);
    EXPECT_LE(received.count(), 100000);
}

namespace {

// The pipes among the process's open descriptors.
std::set<int> pipeDescriptors()
{
    std::set<int> pipes;
    for (int fd = 0; fd < 1024; ++fd) {
        char link[64];
        char target[256] = {};
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        // readlink adds no terminating zero; the zeroed buffer and the byte held back supply it.
        // Linux shows a pipe as "pipe:[number]", and a descriptor that is not open gives -1 and is
        // passed over.
        if (::readlink(link, target, sizeof target - 1) > 0 && std::string(target).rfind("pipe:", 0) == 0)
            pipes.insert(fd);
    }
    return pipes;
}

} // namespace

TEST(SignalPipe, ThePipeIsNotInheritedByChildrenAndNeverBlocks)
{
    // Pipes open beforehand, such as a test runner's, are left out, so the pipe counts only if it
    // is opened between the two scans.
    const std::set<int> before = pipeDescriptors();
    ASSERT_TRUE(SignalPipe::install());
    int made = 0;
    for (int fd : pipeDescriptors()) {
        if (before.count(fd))
            continue;
        ++made;
        // Close-on-exec belongs to the descriptor and non-blocking to the open file, hence the two
        // different queries, made for each end.
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "fd " << fd;
        EXPECT_TRUE(::fcntl(fd, F_GETFL) & O_NONBLOCK) << "fd " << fd;
    }
    // Without this the loop could pass by finding nothing to check. Two descriptors are the read
    // and the write end of one pipe.
    EXPECT_EQ(made, 2);
}
