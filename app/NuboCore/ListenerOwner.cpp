#include "ListenerOwner.h"

#include <QDir>
#include <QFile>
#include <QList>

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

QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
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
    QSet<quint64> listeners = loopbackListeners(readProcFile(QStringLiteral("/proc/net/tcp")), port);
    listeners.unite(loopbackListeners(readProcFile(QStringLiteral("/proc/net/tcp6")), port));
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
