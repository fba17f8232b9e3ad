// Whose is the other end of a loopback connection: asked of the kernel for real connections of
// this process and of another user's, and read from /proc/net/tcp text.
#include <NuboCore/SocketDiagnostics.h>
#include <NuboCore/UniqueDescriptor.h>

#include <ConnectionFlood.h>
#include <WarningCapture.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using nubo::SocketDiagnostics::tcp4Owner;
using nubo::SocketDiagnostics::tcp4OwnerInTable;

constexpr quint32 kLoopback = INADDR_LOOPBACK;

sockaddr_in endOf(int fd, bool peer)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    if (peer)
        ::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length);
    else
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return address;
}

// A listener on 127.0.0.1 at a free port.
int listenOnLoopback()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(kLoopback);
    ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    ::listen(fd, 8);
    return fd;
}

// The next connection on `listener`, waited for up to 10 s.
int acceptOne(int listener)
{
    pollfd ready { listener, POLLIN, 0 };
    if (::poll(&ready, 1, 10000) != 1)
        return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// Who holds the other end of the accepted connection `fd`.
std::optional<uid_t> peerOwner(int fd)
{
    const sockaddr_in mine = endOf(fd, false);
    const sockaddr_in theirs = endOf(fd, true);
    return tcp4Owner(ntohl(theirs.sin_addr.s_addr), ntohs(theirs.sin_port), ntohl(mine.sin_addr.s_addr),
        ntohs(mine.sin_port));
}

// A connection of this process to a listener of its own, both ends held.
struct OwnConnection
{
    OwnConnection()
        : listener(listenOnLoopback())
        , at(endOf(listener.get(), false))
        , client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        if (::connect(client.get(), reinterpret_cast<const sockaddr *>(&at), sizeof at) == 0)
            accepted.reset(acceptOne(listener.get()));
    }
    bool made() const { return accepted.valid(); }
    // The client's port, as the accepted end sees it.
    quint16 clientPort() const { return ntohs(endOf(accepted.get(), true).sin_port); }

    const nubo::UniqueDescriptor listener;
    const sockaddr_in at;
    const nubo::UniqueDescriptor client;
    nubo::UniqueDescriptor accepted;
};

TEST(SocketDiagnostics, TheOtherEndOfOurOwnConnectionIsOurs)
{
    const OwnConnection connection;
    ASSERT_TRUE(connection.made());
    EXPECT_EQ(peerOwner(connection.accepted.get()), std::optional<uid_t>(::geteuid()));
    // The kernel's own table names the same owner, the way it prints addresses on this machine.
    std::ifstream proc("/proc/net/tcp");
    const std::string table((std::istreambuf_iterator<char>(proc)), std::istreambuf_iterator<char>());
    EXPECT_EQ(tcp4OwnerInTable(QByteArray::fromStdString(table), kLoopback, connection.clientPort(),
                  kLoopback, ntohs(connection.at.sin_port)),
        std::optional<uid_t>(::geteuid()));

    // A connection that does not exist has no owner, even though one on the same port does.
    EXPECT_EQ(tcp4Owner(kLoopback, 9, kLoopback, ntohs(connection.at.sin_port)), std::nullopt);
}

namespace SD = nubo::SocketDiagnostics;

std::atomic<int> g_tableReads { 0 };

QByteArray countedTable(const QString &path)
{
    ++g_tableReads;
    return SD::readProcTable(path);
}

QByteArray unreadableTable(const QString &)
{
    ++g_tableReads;
    return {};
}

SD::Answer diagnosticsClosed(const inet_diag_req_v2 &, bool, const SD::Visit &)
{
    return SD::Answer::Unavailable;
}

// The table is read only where the diagnostics cannot answer: not for a connection the kernel says
// is gone, which is what a flood of peers that connect and reset at once asks about.
TEST(SocketDiagnostics, TheTableIsReadOnlyWhereTheDiagnosticsAreUnavailable)
{
    const OwnConnection connection;
    ASSERT_TRUE(connection.made());

    using Query = decltype(SD::OwnerWays::query);
    const Query real = &SD::query;
    const struct
    {
        const char *name;
        Query query;
        decltype(SD::OwnerWays::readTable) readTable;
        bool exists;
        std::optional<uid_t> owner;
        int tableReads;
    } rows[] = {
        { "the diagnostics name the owner", real, &countedTable, true, ::geteuid(), 0 },
        { "the diagnostics say it is gone", real, &countedTable, false, std::nullopt, 0 },
        { "no diagnostics: the table names the owner", &diagnosticsClosed, &countedTable, true, ::geteuid(),
            1 },
        { "no diagnostics: not in the table", &diagnosticsClosed, &countedTable, false, std::nullopt, 1 },
        { "neither can be read", &diagnosticsClosed, &unreadableTable, true, std::nullopt, 1 },
    };
    testsupport::WarningCapture warnings("vantle.socket-owners");
    const SD::OwnerWays before = SD::setOwnerWays({ real, &countedTable });
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        SD::setOwnerWays({ row.query, row.readTable });
        g_tableReads = 0;
        const quint16 port = row.exists ? connection.clientPort() : 9;
        EXPECT_EQ(tcp4Owner(kLoopback, port, kLoopback, ntohs(connection.at.sin_port)), row.owner);
        EXPECT_EQ(g_tableReads, row.tableReads);
    }
    // Where no owner can be read (the last row) every editor connection is refused; that is told
    // once a run.
    EXPECT_EQ(tcp4Owner(kLoopback, connection.clientPort(), kLoopback, ntohs(connection.at.sin_port)),
        std::nullopt);
    SD::setOwnerWays(before);
    ASSERT_EQ(warnings.logged().size(), 1) << warnings.joined().toStdString();
    EXPECT_TRUE(warnings.logged().front().contains(QLatin1String("editor connections are refused")));
}

TEST(SocketDiagnostics, AnotherUsersEndIsTheirs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "connecting as another user needs root";
    const nubo::UniqueDescriptor listener(listenOnLoopback());
    testsupport::ConnectionFlood other;
    ASSERT_TRUE(
        other.start(ntohs(endOf(listener.get(), false).sin_port), 1, testsupport::ConnectionFlood::kNobody));
    const nubo::UniqueDescriptor accepted(acceptOne(listener.get()));
    ASSERT_GE(accepted.get(), 0);
    EXPECT_EQ(peerOwner(accepted.get()), std::optional<uid_t>(testsupport::ConnectionFlood::kNobody.uid));
    EXPECT_EQ(other.stop(), 0);
}

TEST(SocketDiagnostics, OwnerFromTheProcTable)
{
    const QByteArray table
        = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
          "   0: 0100007F:1CAA 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1111 "
          "1\n"
          "   1: 0100007F:D431 0100007F:1CAA 01 00000000:00000000 00:00000000 00000000  1000        0 2222 "
          "1\n"
          "   2: 0100007F:1CAA 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0        0 3333 "
          "1\n"
          "   3: 0100007F:d432 0100007f:1caa 01 00000000:00000000 00:00000000 00000000 65534        0 4444 "
          "1\n"
          "   4: garbage\n";
    const struct
    {
        const char *name;
        quint16 port;
        quint16 peerPort;
        std::optional<uid_t> owner;
    } rows[] = {
        { "the client's end", 0xD431, 0x1CAA, 1000 },
        { "the server's end of the same connection", 0x1CAA, 0xD431, 0 },
        { "lower-case digits", 0xD432, 0x1CAA, 65534 },
        { "no such connection", 0xD433, 0x1CAA, std::nullopt },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tcp4OwnerInTable(table, kLoopback, row.port, kLoopback, row.peerPort), row.owner);
    }
    EXPECT_EQ(tcp4OwnerInTable("", kLoopback, 1, kLoopback, 2), std::nullopt);
}

} // namespace
