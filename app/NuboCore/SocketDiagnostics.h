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

// Sends `request` (a dump of every matching socket when `dump`, else a lookup of the one socket
// it names) and calls `visit` for each socket in the answer. False when the kernel does not answer
// or refuses, in which case what was visited is incomplete; a lookup of a socket that does not
// exist is refused.
bool query(const inet_diag_req_v2 &request, bool dump, const Visit &visit);

// The user that owns the IPv4 TCP socket whose own end is `address`:`port` and whose other end is
// `peerAddress`:`peerPort` (addresses and ports in host order), from the diagnostics or, where
// they do not answer, /proc/net/tcp. None when there is no such socket.
std::optional<uid_t> tcp4Owner(quint32 address, quint16 port, quint32 peerAddress, quint16 peerPort);

// The text of a /proc/net/tcp or /proc/net/tcp6 table; empty when it cannot be read.
QByteArray readProcTable(const QString &path);

// The same question answered from the text of a /proc/net/tcp table.
std::optional<uid_t> tcp4OwnerInTable(
    const QByteArray &table, quint32 address, quint16 port, quint32 peerAddress, quint16 peerPort);

} // namespace nubo::SocketDiagnostics
