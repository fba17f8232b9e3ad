/*
 * Accepts TCP connections itself and, depending on the upgrade mode, passes each one to a
 * QWebSocketServer, answers it with 401 or leaves it hanging. Every finished upgrade becomes a
 * record in m_connections, and the socket's signals fill that record through its index. The
 * sending and closing methods look up the same records, with a negative index meaning the newest
 * one. Everything is driven by Qt signals, so the owning thread must run its event loop, and
 * listen() has to succeed before port() or url() is of use.
 */
#include "FakeRealtimeServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

// m_server never listens; it only performs handshakes on sockets accepted by m_raw. That split is
// what allows a connection to be counted, refused or stalled before any WebSocket code sees it.
FakeRealtimeServer::FakeRealtimeServer(Upgrade upgrade, QObject *parent)
    : QObject(parent)
    , m_upgrade(upgrade)
    , m_server(QStringLiteral("fake-realtime"), QWebSocketServer::NonSecureMode)
{
    m_server.setSupportedSubprotocols({ QStringLiteral("realtime") });
    m_server.setMaxPendingConnections(16);
    connect(&m_server, &QWebSocketServer::newConnection, this, &FakeRealtimeServer::onNewConnection);
    connect(&m_raw, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is drained until it
        // returns null.
        while (QTcpSocket *socket = m_raw.nextPendingConnection()) {
            ++m_rawConnections;
            if (m_upgrade == Upgrade::Accept) {
                // As a real service does: no Nagle delay on small events after large ones.
                socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                m_server.handleConnection(socket);
                continue;
            }
            if (m_upgrade == Upgrade::Refuse) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write(
                        "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    // Closes only after the pending answer has been written, so the client gets
                    // the whole 401; abort() here could cut it off.
                    socket->disconnectFromHost();
                });
            }
            // Reached by refused and stalled sockets alike. A stalled one gets no handler, so its
            // client waits until it gives up or this server goes away.
            m_stalled.append(socket);
        }
    });
}

// Aborting here, while m_connections still exists, means that a disconnected handler set off by it
// can still index its record.
FakeRealtimeServer::~FakeRealtimeServer()
{
    for (Connection &c : m_connections) {
        if (c.socket)
            c.socket->abort();
    }
}

// Port 0 lets the system pick a free port, so several servers can run side by side; false means
// that listening failed.
bool FakeRealtimeServer::listen()
{
    return m_raw.listen(QHostAddress::LocalHost, 0);
}

quint16 FakeRealtimeServer::port() const
{
    return m_raw.serverPort();
}

QString FakeRealtimeServer::url(const QString &model) const
{
    return QStringLiteral("ws://127.0.0.1:%1/v1/realtime?model=%2").arg(port()).arg(model);
}

void FakeRealtimeServer::onNewConnection()
{
    while (QWebSocket *socket = m_server.nextPendingConnection()) {
        // Ties the socket to this object's lifetime. It is not deleted on disconnect, so its close
        // code can still be read then.
        socket->setParent(this);
        socket->setMaxAllowedIncomingMessageSize(64 * 1024 * 1024);
        Connection connection;
        connection.socket = socket;
        const QNetworkRequest request = socket->request();
        connection.headerNames = request.rawHeaderList();
        connection.protocolHeader = request.rawHeader("Sec-WebSocket-Protocol");
        m_connections.append(connection);
        // The handlers keep the index, not a reference, because a later append may move the
        // records. Records are never removed, so the index stays valid: the third connection is 2
        // for good.
        const int index = m_connections.size() - 1;
        connect(socket, &QWebSocket::textMessageReceived, this, [this, index](const QString &text) {
            Connection &c = m_connections[index];
            c.rawMessages.append(text);
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
            if (document.isObject()) {
                // Stored before the signal goes out, so a slot already finds the event in
                // `events`. Text such as "[1,2]" or broken JSON ends up in rawMessages only.
                c.events.append(document.object());
                emit eventReceived(document.object());
            }
        });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, index](const QByteArray &) { ++m_connections[index].binaryMessages; });
        // Fires for closes from either side and for dropped connections, so clientClosed() does
        // not imply that the client hung up first.
        connect(socket, &QWebSocket::disconnected, this, [this, index] {
            Connection &c = m_connections[index];
            c.closed = true;
            if (c.socket)
                c.closeCode = c.socket->closeCode();
            emit clientClosed();
        });
        emit clientConnected();
    }
}

// The early return is needed because current() takes the last element, which an empty list does
// not have.
QList<QJsonObject> FakeRealtimeServer::eventsOfType(const QString &type) const
{
    QList<QJsonObject> out;
    if (m_connections.isEmpty())
        return out;
    for (const QJsonObject &event : current().events) {
        if (event.value("type").toString() == type)
            out.append(event);
    }
    return out;
}

// With three connections, -1 gives index 2, 1 gives index 1 and 3 gives null. The pointer refers
// into the list, so it must not be kept across a new connection.
FakeRealtimeServer::Connection *FakeRealtimeServer::at(int index)
{
    if (m_connections.isEmpty())
        return nullptr;
    if (index < 0)
        index = m_connections.size() - 1;
    return index < m_connections.size() ? &m_connections[index] : nullptr;
}

// Does nothing when the connection does not exist, so a test should wait for the connection before
// sending.
void FakeRealtimeServer::send(const QString &text, int index)
{
    if (Connection *c = at(index); c && c->socket)
        c->socket->sendTextMessage(text);
}

// QJsonObject orders its keys, so sessionCreated() goes out with "session" before "type", whatever
// order the initializer has.
void FakeRealtimeServer::sendEvent(const QJsonObject &event, int index)
{
    send(QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)), index);
}

void FakeRealtimeServer::sendBinary(const QByteArray &bytes, int index)
{
    if (Connection *c = at(index); c && c->socket)
        c->socket->sendBinaryMessage(bytes);
}

void FakeRealtimeServer::close(int code, int index)
{
    if (Connection *c = at(index); c && c->socket)
        c->socket->close(static_cast<QWebSocketProtocol::CloseCode>(code));
}

void FakeRealtimeServer::reset(int index)
{
    if (Connection *c = at(index); c && c->socket)
        c->socket->abort();
}

QJsonObject FakeRealtimeServer::sessionCreated()
{
    return { { "type", "session.created" }, { "session", QJsonObject { { "id", "sess_fake" } } } };
}

// The audio travels as base64 text: the bytes 00 01 02 become "AAEC".
QJsonObject FakeRealtimeServer::audioDelta(const QString &itemID, int contentIndex, const QByteArray &pcm)
{
    return { { "type", "response.output_audio.delta" }, { "item_id", itemID },
        { "content_index", contentIndex }, { "delta", QString::fromLatin1(pcm.toBase64()) } };
}

QJsonObject FakeRealtimeServer::speechStarted()
{
    return { { "type", "input_audio_buffer.speech_started" } };
}

QJsonObject FakeRealtimeServer::assistantTranscript(const QString &text)
{
    return { { "type", "response.output_audio_transcript.done" }, { "transcript", text } };
}

QJsonObject FakeRealtimeServer::userTranscript(const QString &text)
{
    return { { "type", "conversation.item.input_audio_transcription.completed" }, { "transcript", text } };
}

QJsonObject FakeRealtimeServer::errorEvent(const QString &message)
{
    return { { "type", "error" }, { "error", QJsonObject { { "message", message } } } };
}

// A message item always comes first, so function calls start at output index 1, and an empty list
// still yields one item. The loop copies each call, which leaves the caller's objects without the
// added "type".
QJsonObject FakeRealtimeServer::responseDone(const QList<QJsonObject> &calls, const QString &status)
{
    QJsonArray output;
    output.append(QJsonObject { { "type", "message" } });
    for (QJsonObject call : calls) {
        call.insert("type", "function_call");
        output.append(call);
    }
    return { { "type", "response.done" },
        { "response", QJsonObject { { "status", status }, { "output", output } } } };
}
