// test-label: qt
// The fake provider standing at the realtime address the backend hands out: WebSocket upgrades
// there reach the realtime stand-in unchanged, both ways, and are recorded.
#include "fake_provider.h"

#include <FakeRealtimeServer.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include <gtest/gtest.h>

#include <memory>

using nubo::testing::FakeProvider;
using nubo::testing::Route;

namespace {

const QString kSecretProtocol = QStringLiteral("openai-insecure-api-key.ek_relay_secret");

// Polls `pred` while running this thread's event loop, so the Qt sockets and servers created by
// the tests make progress during the wait. A plain sleep would stall them. Returns false when `ms`
// runs out with the predicate still false.
template<class Pred> bool waitUntil(Pred pred, int ms = 3000)
{
    return QTest::qWaitFor(pred, ms);
}

// The provider's prefix is left out on purpose of the address: the relay answers at /v1/realtime
// even when the provider was built with "/openai".
QUrl realtimeUrl(const FakeProvider &provider)
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/realtime?model=gpt-realtime-2.1").arg(provider.port()));
}

// A client connected through the relay to `server`.
struct RelayedClient
{
    QWebSocket socket;
    QList<QString> texts;
    QList<QByteArray> binaries;
    bool disconnected = false;

    // The handlers store into this object through `this`, so it has to stay where it was built for
    // as long as the socket can deliver messages.
    RelayedClient()
    {
        QObject::connect(
            &socket, &QWebSocket::textMessageReceived, [this](const QString &t) { texts.append(t); });
        QObject::connect(
            &socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray &b) { binaries.append(b); });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { disconnected = true; });
    }

    // Returns before the handshake has finished, so callers wait for ConnectedState or for the
    // server's connection count. The order of the two subprotocols matters, because the raw header
    // is later compared as "realtime, " followed by the secret one.
    void open(const FakeProvider &provider)
    {
        QWebSocketHandshakeOptions handshake;
        handshake.setSubprotocols({ QStringLiteral("realtime"), kSecretProtocol });
        socket.open(realtimeUrl(provider), handshake);
    }
};

// What a plain TCP client gets back for these bytes: everything up to the peer's close.
QByteArray exchange(quint16 port, const QByteArray &bytes)
{
    // The request is written before the connection is up, and the socket holds it until then. The
    // wait ends at the peer's close, so a request whose connection stays open costs the full 3000
    // ms and then yields whatever has arrived so far.
    QTcpSocket client;
    QByteArray answer;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { answer += client.readAll(); });
    bool closed = false;
    QObject::connect(&client, &QTcpSocket::disconnected, [&] { closed = true; });
    client.connectToHost(QHostAddress::LocalHost, port);
    client.write(bytes);
    waitUntil([&] { return closed; });
    return answer;
}

} // namespace

// Uses a real WebSocket client and server at the two ends, and a provider with a prefix, to show
// that the prefix has no effect on the relay address.
TEST(FakeProviderRelay, WebSocketReachesTheRealtimeStandIn)
{
    FakeRealtimeServer server;
    ASSERT_TRUE(server.listen());
    FakeProvider provider("/openai");
    provider.relayRealtimeTo(server.port());

    RelayedClient client;
    client.open(provider);
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 1; }));
    // The server can register the connection before the client has read the 101 answer, so both
    // ends are awaited separately before the negotiated subprotocol is read.
    ASSERT_TRUE(waitUntil([&] { return client.socket.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_EQ(client.socket.subprotocol(), QStringLiteral("realtime"));
    EXPECT_EQ(server.current().protocolHeader, ("realtime, " + kSecretProtocol).toUtf8());

    const auto upgrades = provider.requests(Route::Realtime);
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_EQ(upgrades[0].method, "GET");
    EXPECT_EQ(upgrades[0].target, "/v1/realtime?model=gpt-realtime-2.1");
    EXPECT_EQ(upgrades[0].header("sec-websocket-protocol"), ("realtime, " + kSecretProtocol).toStdString());
    EXPECT_TRUE(provider.requests(Route::ClientSecrets).empty());

    // Both directions, a frame larger than one copy of the relay included.
    const QString event = QStringLiteral(R"({"session":{"id":"sess_fake"},"type":"session.created"})");
    server.send(event);
    // Neighbouring bytes differ and the values wrap at 256 (index 37 gives 259, stored as 3), so
    // zero and high bytes are covered and reordered or altered data shows up in the comparison.
    QByteArray big(300000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    server.sendBinary(big);
    client.socket.sendTextMessage(QStringLiteral(R"({"type":"response.create"})"));
    // Waiting for the binary frame also covers the text event: it was sent first on the same
    // connection, and WebSocket messages arrive in order. The second half of the condition covers
    // the opposite direction.
    ASSERT_TRUE(
        waitUntil([&] { return client.binaries.size() == 1 && server.current().rawMessages.size() == 1; }));
    EXPECT_EQ(client.texts, QList<QString> { event });
    EXPECT_TRUE(client.binaries[0] == big);
    EXPECT_EQ(server.current().rawMessages[0], QStringLiteral(R"({"type":"response.create"})"));

    // 1011 is the numeric value of CloseCodeBadOperation, so the client must see the very code the
    // server sent rather than one made up on the way.
    server.close(1011);
    ASSERT_TRUE(waitUntil([&] { return client.disconnected; }));
    EXPECT_EQ(client.socket.closeCode(), QWebSocketProtocol::CloseCodeBadOperation);
}

// One provider serves all three endings, so counts build up: the second client waits for
// connectionCount() == 2, and current() then refers to that newer connection.
TEST(FakeProviderRelay, EndsOfTheConnectionPassThrough)
{
    FakeRealtimeServer server;
    ASSERT_TRUE(server.listen());
    FakeProvider provider;
    provider.relayRealtimeTo(server.port());

    // The client hangs up: the stand-in sees its close code.
    {
        RelayedClient client;
        client.open(provider);
        ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 1; }));
        client.socket.close(QWebSocketProtocol::CloseCodeGoingAway);
        ASSERT_TRUE(waitUntil([&] { return server.current().closed; }));
        EXPECT_EQ(server.current().closeCode, QWebSocketProtocol::CloseCodeGoingAway);
    }
    // The stand-in drops the TCP connection without a close frame: so does the relay.
    {
        RelayedClient client;
        client.open(provider);
        ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 2; }));
        ASSERT_TRUE(waitUntil([&] { return client.socket.state() == QAbstractSocket::ConnectedState; }));
        // The client must be fully connected before this, otherwise the drop would test a failed
        // handshake instead of the loss of an open connection.
        server.reset();
        EXPECT_TRUE(waitUntil([&] { return client.disconnected; }));
    }
    // A refused upgrade reaches the client as the stand-in's answer.
    FakeRealtimeServer refusing(FakeRealtimeServer::Upgrade::Refuse);
    ASSERT_TRUE(refusing.listen());
    // Repoints the running provider; the next upgrade goes to the refusing server while the
    // earlier recordings are kept.
    provider.relayRealtimeTo(refusing.port());
    const QByteArray answer = exchange(provider.port(),
        "GET /v1/realtime?model=m HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n\r\n");
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 401 Unauthorized\r\n")) << answer.toStdString();
    // Two WebSocket clients plus the plain request make three: an upgrade is recorded even when
    // the far end refuses it.
    EXPECT_EQ(provider.requests(Route::Realtime).size(), 3u);
}

// Plain TCP sockets stand at both ends here, since a WebSocket library would parse and rebuild the
// traffic and hide a changed byte.
TEST(FakeProviderRelay, BytesPassUnchanged)
{
    QTcpServer upstream;
    ASSERT_TRUE(upstream.listen(QHostAddress::LocalHost, 0));
    QByteArray received;
    bool upstreamSawEnd = false;
    // The accepted socket belongs to `upstream`; the QPointer only observes it and turns null if
    // it is deleted.
    QPointer<QTcpSocket> accepted;
    QObject::connect(&upstream, &QTcpServer::newConnection, [&] {
        accepted = upstream.nextPendingConnection();
        QObject::connect(accepted, &QTcpSocket::readyRead, [&] { received += accepted->readAll(); });
        QObject::connect(accepted, &QTcpSocket::disconnected, [&] { upstreamSawEnd = true; });
    });
    FakeProvider provider;
    provider.relayRealtimeTo(upstream.serverPort());

    // Odd spacing and bytes sent right behind the header block arrive as they were written.
    const QByteArray request = "GET /v1/realtime?model=gpt%20x&b=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "sec-websocket-protocol:  realtime ,openai-insecure-api-key.ek_1 \r\n"
                               "X-Odd:a\r\nUpgrade: websocket\r\n\r\n";
    const QByteArray early("\x81\x05\x00early\r\n\r\n", 12);
    QTcpSocket client;
    QByteArray back;
    bool clientSawEnd = false;
    QObject::connect(&client, &QTcpSocket::readyRead, [&] { back += client.readAll(); });
    QObject::connect(&client, &QTcpSocket::disconnected, [&] { clientSawEnd = true; });
    client.connectToHost(QHostAddress::LocalHost, provider.port());
    // Sending both parts in one write lets the extra bytes reach the relay in the same read as the
    // header block, where they must be passed on and not dropped with the parsed request.
    client.write(request + early);
    ASSERT_TRUE(waitUntil([&] { return received.size() >= request.size() + early.size(); }));
    EXPECT_TRUE(received == request + early);

    const auto upgrades = provider.requests(Route::Realtime);
    ASSERT_EQ(upgrades.size(), 1u);
    EXPECT_EQ(upgrades[0].target, "/v1/realtime?model=gpt%20x&b=1");
    // The recorded value loses the blanks around it but keeps the one before the comma, while the
    // forwarded bytes checked above keep both. The target likewise stays undecoded, with %20
    // intact.
    EXPECT_EQ(upgrades[0].header("sec-websocket-protocol"), "realtime ,openai-insecure-api-key.ek_1");

    // The body repeats every 251 bytes, which does not line up with power-of-two buffers: losing a
    // 4096-byte block would shift the pattern by 80 (4096 - 16 * 251), so the comparison would
    // fail from there on.
    QByteArray reply = "HTTP/1.1 101 Switching Protocols\r\n\r\n";
    for (int i = 0; i < 200000; ++i)
        reply += char(i % 251);
    accepted->write(reply);
    ASSERT_TRUE(waitUntil([&] { return back.size() >= reply.size(); }));
    EXPECT_TRUE(back == reply);

    // The stand-in hangs up: the client sees the end, and its own end goes back.
    accepted->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return clientSawEnd; }));
    client.disconnectFromHost();
    EXPECT_TRUE(waitUntil([&] { return upstreamSawEnd; }));
}

// Each row sends one request to a fresh provider, so `recorded` counts that row alone. The 404
// rows leave no recording, whereas the unreachable port leaves one, because that request did match
// the relay address.
TEST(FakeProviderRelay, WhatIsNotRelayed)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Binding an ephemeral port and closing it again gives a number on which nothing is listening,
    // so connecting there fails and leads to the 502 row.
    const quint16 nobody = closed.serverPort();
    closed.close();
    FakeRealtimeServer server;
    ASSERT_TRUE(server.listen());

    const QByteArray upgrade
        = "GET /v1/realtime?model=m HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
          "Connection: close\r\n\r\n";
    const struct
    {
        const char *name;
        std::string prefix;
        quint16 relayPort; // 0: no relay, 1: the stand-in
        QByteArray request;
        QByteArray status;
        std::size_t recorded;
    } rows[] = {
        { "relay off", "", 0, upgrade, "HTTP/1.1 404", 0 },
        { "POST", "", 1,
            "POST /v1/realtime HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\nConnection: "
            "close\r\n\r\n{}",
            "HTTP/1.1 404", 0 },
        { "under the prefix", "/openai", 1,
            "GET /openai/v1/realtime?model=m HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
            "HTTP/1.1 404", 0 },
        { "longer path", "", 1, "GET /v1/realtime/x HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
            "HTTP/1.1 404", 0 },
        { "stand-in unreachable", "", nobody, upgrade, "HTTP/1.1 502", 1 },
    };
    for (const auto &row : rows) {
        FakeProvider provider(row.prefix);
        // The real port is known only at run time, so 1 in the table is swapped for it here; 0 and
        // `nobody` pass through as they are.
        provider.relayRealtimeTo(row.relayPort == 1 ? server.port() : row.relayPort);
        const QByteArray answer = exchange(provider.port(), row.request);
        EXPECT_TRUE(answer.startsWith(row.status)) << row.name << ": " << answer.toStdString();
        EXPECT_EQ(provider.requests(Route::Realtime).size(), row.recorded) << row.name;
    }
    // Counts accepted TCP connections, not finished upgrades, so it would also catch a relay that
    // connected and then gave up.
    EXPECT_EQ(server.rawConnectionCount(), 0);
}

// The provider is held by pointer so that it can be destroyed while the client and the server are
// still alive to observe it.
TEST(FakeProviderRelay, StopEndsAnOpenRelay)
{
    FakeRealtimeServer server;
    ASSERT_TRUE(server.listen());
    auto provider = std::make_unique<FakeProvider>();
    provider->relayRealtimeTo(server.port());
    RelayedClient client;
    client.open(*provider);
    ASSERT_TRUE(waitUntil([&] { return client.socket.state() == QAbstractSocket::ConnectedState; }));

    // Runs the destructor with no prior stop() call, so destruction alone has to end the relay on
    // both sides. The ends are noticed only in the waits below, where the event loop runs again.
    provider.reset();
    EXPECT_TRUE(waitUntil([&] { return client.disconnected; }));
    EXPECT_TRUE(waitUntil([&] { return server.current().closed; }));
}
