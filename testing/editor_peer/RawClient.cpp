/*
 * Talks to a server over a bare TCP socket, with request and frame bytes built by hand. Received
 * bytes gather in m_data and are not removed by reading, so every wait looks at the whole stream
 * since the object was made. The waits process events through QTest::qWaitFor, and those for data
 * also end when the socket closes.
 */
#include "RawClient.h"

#include <QHostAddress>
#include <QTest>

namespace nubo::fake {

bool RawClient::connectTo(quint16 port, std::chrono::milliseconds timeout)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; },
        static_cast<int>(timeout.count()));
}

void RawClient::send(const QByteArray &bytes)
{
    m_socket.write(bytes);
    // Hands the bytes to the system now instead of at the next turn of the event loop.
    m_socket.flush();
}

QByteArray RawClient::waitForData(std::size_t bytes, std::chrono::milliseconds timeout)
{
    (void)QTest::qWaitFor(
        [&] {
            m_data += m_socket.readAll();
            // Counts from the start of the stream: after 100 bytes have come in, waiting for 1
            // returns at once and waiting for 101 needs one more.
            return static_cast<std::size_t>(m_data.size()) >= bytes || isClosed();
        },
        static_cast<int>(timeout.count()));
    m_data += m_socket.readAll();
    return m_data;
}

bool RawClient::isClosed() const
{
    return m_socket.state() == QAbstractSocket::UnconnectedState;
}

bool RawClient::waitForClosed(std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor(
        [this] {
            // Reads while waiting, so an answer sent just before the close is kept for later
            // calls.
            m_data += m_socket.readAll();
            return isClosed();
        },
        static_cast<int>(timeout.count()));
}

QByteArray RawClient::statusLine(std::chrono::milliseconds timeout)
{
    (void)QTest::qWaitFor(
        [&] {
            m_data += m_socket.readAll();
            return m_data.contains("\r\n") || isClosed();
        },
        static_cast<int>(timeout.count()));
    const qsizetype end = m_data.indexOf("\r\n");
    // Without a line end, after a timeout or an early close, all that arrived is returned.
    return end < 0 ? m_data : m_data.left(end);
}

QByteArray RawClient::upgradeRequest(const QByteArray &extraHeaders)
{
    return QByteArray("GET / HTTP/1.1\r\n"
                      "Host: 127.0.0.1\r\n"
                      "Upgrade: websocket\r\n"
                      "Connection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                      "Sec-WebSocket-Version: 13\r\n")
        + extraHeaders + "\r\n";
}

QByteArray RawClient::frame(quint8 opcode, const QByteArray &payload, bool final)
{
    QByteArray out;
    // The top bit marks the last fragment, the low four bits carry the opcode.
    out.append(static_cast<char>((final ? 0x80 : 0x00) | (opcode & 0x0f)));
    const quint64 size = static_cast<quint64>(payload.size());
    // The length takes the shortest form, big-endian, with the mask bit set in its first byte: 125
    // gives FD, 300 gives FE 01 2C, and 65536 gives FF and eight bytes.
    if (size < 126) {
        out.append(static_cast<char>(0x80 | size));
    } else if (size <= 0xffff) {
        out.append(static_cast<char>(0x80 | 126));
        out.append(static_cast<char>(size >> 8));
        out.append(static_cast<char>(size & 0xff));
    } else {
        out.append(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.append(static_cast<char>((size >> shift) & 0xff));
    }
    // Client frames must be masked; a fixed mask keeps the bytes the same in each run.
    const char mask[4] = { 0x12, 0x34, 0x56, 0x78 };
    out.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        out.append(static_cast<char>(payload[i] ^ mask[i % 4]));
    return out;
}

} // namespace nubo::fake
