#pragma once

#include <QByteArray>
#include <QSet>

#include <QtGlobal>

namespace nubo {

// Tells whether the TCP listener that a connection to 127.0.0.1:<port> would reach belongs to a
// given process, from the kernel's socket diagnostics (or /proc/net/tcp{,6} where they do not
// answer) and /proc/<pid>/fd. Another local program that took the
// port first must not be sent the device token.
namespace ListenerOwner {

// The inodes of the sockets in a /proc/net/tcp or /proc/net/tcp6 table that listen on `port` at
// an address that answers 127.0.0.1 (127.0.0.1, 0.0.0.0, ::ffff:127.0.0.1 or ::).
QSet<quint64> loopbackListeners(const QByteArray &table, quint16 port);

// True when at least one such listener exists and every one of them is a socket that `pid` holds.
bool listenerBelongsTo(qint64 pid, quint16 port);

} // namespace ListenerOwner
} // namespace nubo
