// Round trip of a 200 KB editor context through the bridge to an editor peer on loopback, as a
// ratio to a bare QWebSocket echo of the same bytes measured in the same run; and handshakes per
// second.
#include <NuboCore/EditorBridge.h>

#include <EditorPeer.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using nubo::fake::EditorPeer;
using Json = nlohmann::json;

constexpr int kRounds = 200;
constexpr int kHandshakes = 200;
// 204,800 bytes of file text. The JSON message is somewhat longer, since each newline in the text
// is escaped to two characters.
constexpr std::size_t kContextBytes = 200 * 1024;
const std::string kToken(64, 'c');

// Median of per-round times in microseconds.
double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Repeats a 65-byte line until the size is reached, then trims the rest: 3,151 lines make 204,815
// bytes and the last 15 are cut. The exact length matters because bridgeRoundTrip compares against
// it.
std::string sourceText()
{
    std::string text;
    while (text.size() < kContextBytes)
        text += "    total = total + values[index] * weight  # keep a running sum\n";
    text.resize(kContextBytes);
    return text;
}

// The baseline: a plain WebSocket server on its own thread that echoes each text message, with
// the same socket setting as the bridge (no Nagle delay).
class EchoServer : public QObject
{
public:
    // Must be called on the thread the object lives in, since the servers made here, and the
    // sockets they hand out, belong to the calling thread. Port 0 lets the system pick a free
    // port, which is returned.
    quint16 listen()
    {
        m_tcp = new QTcpServer(this);
        m_server = new QWebSocketServer(QString(), QWebSocketServer::NonSecureMode, this);
        m_tcp->listen(QHostAddress::LocalHost, 0);
        // The TCP server is kept separate from the WebSocket server so that the socket option can
        // be set on the raw connection before the WebSocket handshake begins.
        connect(m_tcp, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *tcp = m_tcp->nextPendingConnection();
            tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_server->handleConnection(tcp);
        });
        connect(m_server, &QWebSocketServer::newConnection, this, [this] {
            QWebSocket *socket = m_server->nextPendingConnection();
            // The parent makes the socket go away with the server, on the server's thread.
            socket->setParent(this);
            socket->setMaxAllowedIncomingMessageSize(1048576);
            connect(socket, &QWebSocket::textMessageReceived, socket,
                [socket](const QString &text) { socket->sendTextMessage(text); });
        });
        return m_tcp->serverPort();
    }

private:
    QTcpServer *m_tcp = nullptr;
    QWebSocketServer *m_server = nullptr;
};

double echoRoundTrip(const QString &payload)
{
    QThread thread;
    // Created without a parent because Qt does not move an object that has one to another thread.
    // It is therefore deleted by hand below.
    auto *server = new EchoServer;
    server->moveToThread(&thread);
    thread.start();
    quint16 port = 0;
    // The blocking call makes it sound to write port through a reference: this thread waits until
    // listen() has returned. The same connection type would deadlock if the server lived on the
    // calling thread.
    QMetaObject::invokeMethod(
        server, [&] { port = server->listen(); }, Qt::BlockingQueuedConnection);

    QWebSocket client;
    QEventLoop loop;
    // Both signals quit the same loop. The first exec() ends on the connection, and each later one
    // on an echo, which works because only one message is in flight at a time.
    QObject::connect(&client, &QWebSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&client, &QWebSocket::textMessageReceived, &loop, &QEventLoop::quit);
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    loop.exec();
    if (client.state() != QAbstractSocket::ConnectedState)
        return -1;
    std::vector<double> samples;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        client.sendTextMessage(payload);
        loop.exec();
        samples.push_back(clock.nsecsElapsed() / 1000.0);
    }
    client.close();
    // The server is deleted on its own thread while that thread's event loop still runs. After
    // quit() the queued call would have no loop to run it.
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    return median(samples);
}

double bridgeRoundTrip(const Json &context)
{
    nubo::EditorBridge bridge(kToken, 0);
    const auto started = QCoro::waitFor(bridge.start());
    EditorPeer peer(kToken);
    if (!started.ok() || !peer.connectAndAuthenticate(started.port))
        return -1;
    // The reply's text is made once, as the echo's is: the peer's own JSON writing is not the
    // bridge's cost.
    const QString head = QStringLiteral("{\"type\":\"editor_context\",\"request_id\":\"");
    const QString tail = QStringLiteral("\",\"context\":") + QString::fromStdString(context.dump()) + u'}';
    // The script splices the id of the current request into the ready-made text, so only the short
    // id is converted for each round and the 200 KB context is not serialised again.
    peer.setScript([&](const Json &request) {
        EditorPeer::Answer answer;
        answer.text = head + QString::fromStdString(request["request_id"].get<std::string>()) + tail;
        return answer;
    });
    std::vector<double> samples;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        const nubo::EditorReply reply = QCoro::waitFor(bridge.requestEditorContext(5s));
        // A missing or shortened context fails the whole measurement, so a quick wrong reply
        // cannot improve the median.
        if (!reply.context || reply.context->content.size() != kContextBytes)
            return -1;
        samples.push_back(clock.nsecsElapsed() / 1000.0);
    }
    return median(samples);
}

double handshakesPerSecond()
{
    nubo::EditorBridge bridge(kToken, 0);
    const auto started = QCoro::waitFor(bridge.start());
    if (!started.ok())
        return -1;
    QElapsedTimer clock;
    clock.start();
    // Each peer is destroyed at the end of its iteration, so the rate covers connecting,
    // authenticating and tearing down, one after another. 200 of them in 0.5 s would be 400 per
    // second.
    for (int i = 0; i < kHandshakes; ++i) {
        EditorPeer peer(kToken);
        if (!peer.connectAndAuthenticate(started.port))
            return -1;
    }
    return kHandshakes / (clock.nsecsElapsed() / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::string text = sourceText();
    const Json context = { { "file_path", "src/main.py" }, { "language_id", "python" }, { "content", text } };
    // The echo carries the same bytes the editor's reply carries.
    const Json reply = { { "type", "editor_context" },
        { "request_id", "00000000-0000-0000-0000-000000000000" }, { "context", context } };
    const QString payload = QString::fromStdString(reply.dump());

    // One warm-up pass of each, then the measured ones.
    echoRoundTrip(payload);
    bridgeRoundTrip(context);
    const double echo = echoRoundTrip(payload);
    const double bridge = bridgeRoundTrip(context);
    const double rate = handshakesPerSecond();
    // A failed measurement returns -1. Testing for zero as well keeps the division below valid.
    if (echo <= 0 || bridge <= 0 || rate <= 0) {
        std::fprintf(stderr, "bridge_bench: a measurement failed\n");
        return 1;
    }
    std::printf("context round trip (%zu KB, median of %d): bridge %.0f us, bare echo %.0f us, ratio %.2fx "
                "(target <= 1.5x)\n",
        kContextBytes / 1024, kRounds, bridge, echo, bridge / echo);
    std::printf("handshakes: %.0f per second (%d sequential connections)\n", rate, kHandshakes);
    return 0;
}
