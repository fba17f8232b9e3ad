#pragma once
// A plain TCP client for what a WebSocket client will not send: upgrades with chosen headers,
// stalled or oversized upgrades, and hand-made frames.

#include <QByteArray>
#include <QTcpSocket>

#include <chrono>
#include <string>

namespace nubo::fake {

using namespace std::chrono_literals;

class RawClient
{
public:
    bool connectTo(quint16 port, std::chrono::milliseconds timeout = 3s);
    void send(const QByteArray &bytes);
    // Waits until at least `bytes` bytes arrived or the connection closed; gives all received.
    QByteArray waitForData(std::size_t bytes = 1, std::chrono::milliseconds timeout = 3s);
    bool waitForClosed(std::chrono::milliseconds timeout = 3s);
    bool isClosed() const;
    // The first line of the server's answer ("HTTP/1.1 101 Switching Protocols"), after waiting.
    QByteArray statusLine(std::chrono::milliseconds timeout = 3s);

    // A version-13 upgrade request for "/" with the given extra header lines (each ending in \r\n).
    static QByteArray upgradeRequest(const QByteArray &extraHeaders = {});
    // One masked client frame.
    static QByteArray frame(quint8 opcode, const QByteArray &payload, bool final = true);

private:
    QTcpSocket m_socket;
    QByteArray m_data;
};

} // namespace nubo::fake
