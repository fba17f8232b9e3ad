/*
 * Finds which user owns a local IPv4 TCP socket. tcp4Owner() asks the kernel over netlink through
 * query(), which receives datagrams and has each one walked message by message, passing socket
 * records to a visitor. If that way is unavailable, it searches the text of /proc/net/tcp instead.
 * Both ways are reached through replaceable function pointers, which, with the flag for the
 * one-time warning, are the state shared between calls.
 */
#include "SocketDiagnostics.h"
#include "UniqueDescriptor.h"

#include <QFile>
#include <QList>
#include <QLoggingCategory>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSocketOwners, "vantle.socket-owners", QtWarningMsg)

namespace nubo::SocketDiagnostics {
namespace {

// NLMSG_OK with the length's sign spelled out: the macro compares the signed length with an
// unsigned field, which some compilers refuse.
bool messageFits(const nlmsghdr *message, int left)
{
    // The order matters: the first test ensures a whole header is there before its length is read,
    // and that `left` is positive before the cast to unsigned.
    return left >= static_cast<int>(sizeof(nlmsghdr)) && message->nlmsg_len >= sizeof(nlmsghdr)
        && message->nlmsg_len <= static_cast<unsigned>(left);
}

// What one datagram means for query(): More makes it receive another, while Done, Missing and
// Failed end it as Answered, NoSuchSocket and Unavailable.
enum class Step { More, Done, Missing, Failed };

// Visits the sockets in one received datagram.
Step readAnswer(const char *buffer, int left, bool dump, const Visit &visit)
{
    for (auto *message = reinterpret_cast<const nlmsghdr *>(buffer); messageFits(message, left);
         message = NLMSG_NEXT(message, left)) {
        if (message->nlmsg_type == NLMSG_DONE)
            return Step::Done;
        if (message->nlmsg_type == NLMSG_ERROR) {
            const bool whole = message->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr));
            // The error field is read only if the message is long enough to hold it. The kernel
            // reports errors as negative errno values, hence -ENOENT.
            const bool missing
                = whole && static_cast<const nlmsgerr *>(NLMSG_DATA(message))->error == -ENOENT;
            return missing ? Step::Missing : Step::Failed;
        }
        // Checked before the cast, so a visitor never gets a record that runs past its message.
        if (message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            return Step::Failed;
        visit(*static_cast<const inet_diag_msg *>(NLMSG_DATA(message)));
        // A lookup is answered by a single record with no NLMSG_DONE after it; going on to receive
        // more would block.
        if (!dump)
            return Step::Done;
    }
    // The datagram is used up. A dump may span several, so more is expected; a lookup that gets
    // here had no usable message.
    return dump ? Step::More : Step::Failed;
}

// An IPv4 end as /proc/net/tcp prints it: the address's 32 bits as the kernel holds them (network
// order) printed as a number of this machine, then the port.
QByteArray tableEnd(quint32 address, quint16 port)
{
    return QByteArray::number(htonl(address), 16).rightJustified(8, '0').toUpper() + ':'
        + QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
}

// Atomic, so replacing a way while another thread looks up an owner is no data race on the
// pointer.
std::atomic<decltype(OwnerWays::query)> g_query { &query };
std::atomic<decltype(OwnerWays::readTable)> g_readTable { &readProcTable };

void warnOwnersUnreadable()
{
    static std::atomic_flag warned = ATOMIC_FLAG_INIT;
    // test_and_set() returns the earlier value, so only the first caller logs, even when several
    // threads arrive together.
    if (!warned.test_and_set())
        qCWarning(lcSocketOwners) << "editor connections are refused: the owners of local sockets cannot"
                                     " be read (neither the kernel's socket diagnostics nor /proc/net/tcp"
                                     " answer)";
}

} // namespace

OwnerWays setOwnerWays(OwnerWays ways)
{
    // A null way is replaced before it is stored, so the pointers are never null and the returned
    // pair can be passed back to restore the earlier ways.
    return { g_query.exchange(ways.query ? ways.query : &query),
        g_readTable.exchange(ways.readTable ? ways.readTable : &readProcTable) };
}

QByteArray readProcTable(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Answer query(const inet_diag_req_v2 &request, bool dump, const Visit &visit)
{
    const UniqueDescriptor socket(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (socket.get() < 0)
        return Answer::Unavailable;
    // Netlink expects the request directly behind its header, so both are sent as one block. The
    // empty braces zero the header fields not set below.
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = static_cast<__u16>(NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0));
    message.request = request;
    // The port id left at zero addresses the kernel itself.
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.get(), &message, sizeof message, 0, reinterpret_cast<const sockaddr *>(&kernel),
            sizeof kernel)
        < 0)
        return Answer::Unavailable;
    // Aligned because the bytes are read in place as message headers.
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t received = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        // Also ends a dump broken off midway, after some sockets may already have been visited.
        if (received <= 0)
            return Answer::Unavailable;
        switch (readAnswer(buffer, static_cast<int>(received), dump, visit)) {
        case Step::More:
            continue;
        case Step::Done:
            return Answer::Answered;
        case Step::Missing:
            return Answer::NoSuchSocket;
        case Step::Failed:
            return Answer::Unavailable;
        }
    }
}

std::optional<uid_t> tcp4Owner(quint32 address, quint16 port, quint32 peerAddress, quint16 peerPort)
{
    inet_diag_req_v2 request {};
    request.sdiag_family = AF_INET;
    request.sdiag_protocol = IPPROTO_TCP;
    // All state bits are set, so the request excludes no TCP state.
    request.idiag_states = ~0u;
    request.id.idiag_src[0] = htonl(address);
    request.id.idiag_sport = htons(port);
    request.id.idiag_dst[0] = htonl(peerAddress);
    request.id.idiag_dport = htons(peerPort);
    // The socket's cookie is not known here; this value asks the kernel not to compare it.
    request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    std::optional<uid_t> owner;
    // The kernel's lookup may fall back to a listening socket on the same port. Comparing both
    // ends keeps that listener's user from being taken for the owner; `owner` then stays empty.
    const Answer answer = g_query.load()(request, false, [&](const inet_diag_msg &socket) {
        if (socket.id.idiag_src[0] == request.id.idiag_src[0]
            && socket.id.idiag_sport == request.id.idiag_sport
            && socket.id.idiag_dst[0] == request.id.idiag_dst[0]
            && socket.id.idiag_dport == request.id.idiag_dport)
            owner = socket.idiag_uid;
    });
    // A peer that connected and went at once is refused by the kernel by name; reading the whole
    // table for each one would walk every socket of the system per connection of a flood.
    if (answer != Answer::Unavailable)
        return owner;
    const QByteArray table = g_readTable.load()(QStringLiteral("/proc/net/tcp"));
    // A readable table has at least its header line, so empty text means it could not be read.
    if (table.isEmpty()) {
        warnOwnersUnreadable();
        return std::nullopt;
    }
    return tcp4OwnerInTable(table, address, port, peerAddress, peerPort);
}

std::optional<uid_t> tcp4OwnerInTable(
    const QByteArray &table, quint32 address, quint16 port, quint32 peerAddress, quint16 peerPort)
{
    const QByteArray local = tableEnd(address, port);
    const QByteArray remote = tableEnd(peerAddress, peerPort);
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // the first line is the header
        // simplified() collapses the padding, so columns have fixed positions: in "0:
        // 0100007F:1F90 0100007F:C350 01 ..." field 1 is the local end, field 2 the remote end,
        // and field 7 the uid.
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
        if (fields.size() < 10 || fields[1].toUpper() != local || fields[2].toUpper() != remote)
            continue;
        bool ok = false;
        const uint uid = fields[7].toUInt(&ok);
        if (ok)
            return uid_t(uid);
    }
    return std::nullopt;
}

} // namespace nubo::SocketDiagnostics
