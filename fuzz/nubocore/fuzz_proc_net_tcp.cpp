// The /proc/net/tcp readers must take any table without crashing; the listener reader only ever
// names listeners on the asked port.
#include <NuboCore/ListenerOwner.h>
#include <NuboCore/SocketDiagnostics.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const quint16 port = quint16(data[0] << 8 | data[1]);
    const QByteArray table(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const QSet<quint64> inodes = nubo::ListenerOwner::loopbackListeners(table, port);
    if (inodes.contains(0))
        __builtin_trap();
    // The peer-owner lookup of the editor bridge reads the same tables.
    (void)nubo::SocketDiagnostics::tcp4OwnerInTable(table, 0x7f000001, port, 0x7f000001, quint16(port + 1));
    return 0;
}
