#pragma once
// Questions about local TCP sockets put to the kernel's socket diagnostics (NETLINK_SOCK_DIAG):
// which sockets listen on a port, and which user holds the other end of a loopback connection.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

#include <sys/types.h>

struct inet_diag_req_v2;
struct inet_diag_msg;

namespace nubo::SocketDiagnostics {

using Visit = std::function<void(const inet_diag_msg &)>;

enum class Answer {
    Answered,
    // A lookup of a socket that does not exist (any more).
    NoSuchSocket,
    // The diagnostics cannot be opened, or the kernel refused or broke off the answer.
    Unavailable,
};

// Sends `request` (a dump of every matching socket when `dump`, else a lookup of the one socket
// it names) and calls `visit` for each socket in the answer. Unless Answered, what was visited is
// incomplete.
Answer query(const inet_diag_req_v2 &request, bool dump, const Visit &visit);

// The user that owns the IPv4 TCP socket whose own end is `address`:`port` and whose other end is
// `peerAddress`:`peerPort` (addresses and ports in host order), from the diagnostics or, only where
// they are unavailable, /proc/net/tcp. None when there is no such socket (a peer that went away)
// or neither way answers; the latter is logged once per run.
std::optional<uid_t> tcp4Owner(quint32 address, quint16 port, quint32 peerAddress, quint16 peerPort);

// The text of a /proc/net/tcp or /proc/net/tcp6 table; empty when it cannot be read.
QByteArray readProcTable(const QString &path);

// The two ways tcp4Owner reads an owner. Tests put their own in place to count the table's reads
// or to stand for a sandbox where neither works (a null way is the real one); the previous ways
// are returned.
struct OwnerWays
{
    Answer (*query)(const inet_diag_req_v2 &request, bool dump, const Visit &visit);
    QByteArray (*readTable)(const QString &path);
};
OwnerWays setOwnerWays(OwnerWays ways);

// The same question answered from the text of a /proc/net/tcp table.
std::optional<uid_t> tcp4OwnerInTable(
    const QByteArray &table, quint32 address, quint16 port, quint32 peerAddress, quint16 peerPort);

} // namespace nubo::SocketDiagnostics
