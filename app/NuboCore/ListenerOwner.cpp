#include "ListenerOwner.h"

#include "SocketDiagnostics.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <optional>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

namespace nubo::ListenerOwner {
namespace {

constexpr char kListenState[] = "0A";

bool answersLoopback(const QByteArray &address)
{
    // The kernel prints each 32-bit word of the address in host order (little-endian here).
    static const QByteArray kV4Loopback = "0100007F";
    static const QByteArray kV4Any = "00000000";
    static const QByteArray kV6Any(32, '0');
    static const QByteArray kV6MappedLoopback = "0000000000000000FFFF00000100007F";
    const QByteArray upper = address.toUpper();
    return upper == kV4Loopback || upper == kV4Any || upper == kV6Any || upper == kV6MappedLoopback;
}

// The same addresses as answersLoopback, as the kernel's socket diagnostics give them.
bool answersLoopback(int family, const __be32 *address)
{
    const __be32 loopback = htonl(INADDR_LOOPBACK);
    if (family == AF_INET)
        return address[0] == loopback || address[0] == 0;
    const bool anyPrefix = address[0] == 0 && address[1] == 0;
    if (!anyPrefix)
        return false;
    if (address[2] == 0 && address[3] == 0)
        return true;
    return address[2] == htonl(0xffff) && address[3] == loopback;
}

// The listeners on `port` of one address family from the kernel's socket diagnostics, which list
// only sockets that listen; reading /proc/net/tcp walks every socket of the system and takes
// milliseconds where many are open. None when the kernel does not answer the query.
std::optional<QSet<quint64>> diagnosedListeners(int family, quint16 port)
{
    inet_diag_req_v2 request {};
    request.sdiag_family = static_cast<__u8>(family);
    request.sdiag_protocol = IPPROTO_TCP;
    request.idiag_states = 1u << TCP_LISTEN;
    QSet<quint64> inodes;
    const SocketDiagnostics::Answer answer
        = SocketDiagnostics::query(request, true, [&](const inet_diag_msg &socket) {
              if (socket.idiag_state == TCP_LISTEN && ntohs(socket.id.idiag_sport) == port
                  && answersLoopback(family, socket.id.idiag_src) && socket.idiag_inode != 0)
                  inodes.insert(socket.idiag_inode);
          });
    if (answer != SocketDiagnostics::Answer::Answered)
        return std::nullopt;
    return inodes;
}

// Every listener on `port` that answers 127.0.0.1, from the kernel's diagnostics when it gives
// them, else from the /proc tables.
QSet<quint64> listenersOn(quint16 port)
{
    const std::optional<QSet<quint64>> v4 = diagnosedListeners(AF_INET, port);
    const std::optional<QSet<quint64>> v6 = v4 ? diagnosedListeners(AF_INET6, port) : std::nullopt;
    if (v4 && v6)
        return *v4 + *v6;
    QSet<quint64> listeners
        = loopbackListeners(SocketDiagnostics::readProcTable(QStringLiteral("/proc/net/tcp")), port);
    listeners.unite(
        loopbackListeners(SocketDiagnostics::readProcTable(QStringLiteral("/proc/net/tcp6")), port));
    return listeners;
}

} // namespace

QSet<quint64> loopbackListeners(const QByteArray &table, quint16 port)
{
    QSet<quint64> inodes;
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // the first line is the header
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
        if (fields.size() < 10 || fields[3] != kListenState)
            continue;
        const QByteArray &local = fields[1];
        const qsizetype colon = local.indexOf(':');
        if (colon < 0)
            continue;
        bool portOk = false;
        const uint localPort = local.mid(colon + 1).toUInt(&portOk, 16);
        if (!portOk || localPort != port || !answersLoopback(local.left(colon)))
            continue;
        bool inodeOk = false;
        const quint64 inode = fields[9].toULongLong(&inodeOk);
        if (inodeOk && inode != 0)
            inodes.insert(inode);
    }
    return inodes;
}

bool listenerBelongsTo(qint64 pid, quint16 port)
{
    if (pid <= 0)
        return false;
    const QSet<quint64> listeners = listenersOn(port);
    if (listeners.isEmpty())
        return false;
    const QString fdFolder = QStringLiteral("/proc/%1/fd").arg(pid);
    QSet<quint64> held;
    const QStringList entries
        = QDir(fdFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QByteArray link = QFile::encodeName(fdFolder + QLatin1Char('/') + entry);
        char buffer[64];
        const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer)
            continue;
        const QByteArray target(buffer, n);
        if (!target.startsWith("socket:[") || !target.endsWith(']'))
            continue;
        bool ok = false;
        const quint64 inode = target.mid(8, target.size() - 9).toULongLong(&ok);
        if (ok)
            held.insert(inode);
    }
    return held.contains(listeners);
}

} // namespace nubo::ListenerOwner
