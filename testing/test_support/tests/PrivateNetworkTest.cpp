// A process that includes the private network runs in a network of its own, with a working
// loopback, whatever network the process that started it is in.
#include <PrivateNetwork.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

ino_t networkOf(const std::string &process)
{
    struct stat info
    {
    };
    return ::stat(("/proc/" + process + "/ns/net").c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(PrivateNetwork, TheTestHasANetworkOfItsOwnWithTheFixedPortFree)
{
    if (testsupport::privateNetwork != testsupport::Network::own)
        GTEST_SKIP() << "this kernel gives the test no network namespace";
    EXPECT_NE(networkOf("self"), networkOf(std::to_string(::getppid())));

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(7338);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener, 1), 0);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(client, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(client);
    ::close(listener);
}

} // namespace
