#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>

// Stands in for the provider's realtime speech service on 127.0.0.1: records each connection's
// handshake (request headers, offered subprotocols) and every client event, and lets a test play
// server events, garbage, closes and resets on the current or an older connection.
class FakeRealtimeServer : public QObject
{
    Q_OBJECT
public:
    enum class Upgrade {
        Accept, // a normal WebSocket upgrade, choosing "realtime"
        Refuse, // answers the upgrade with 401
        Stall, // accepts the TCP connection and never answers
    };

    explicit FakeRealtimeServer(Upgrade upgrade = Upgrade::Accept, QObject *parent = nullptr);
    ~FakeRealtimeServer() override;

    bool listen();
    quint16 port() const;
    // "ws://127.0.0.1:<port>/v1/realtime?model=<model>"
    QString url(const QString &model = QStringLiteral("gpt-realtime")) const;

    struct Connection
    {
        QPointer<QWebSocket> socket;
        QList<QByteArray> headerNames; // as the client sent them
        QByteArray protocolHeader; // Sec-WebSocket-Protocol, raw
        QList<QJsonObject> events; // every client text message that parsed as an object
        QList<QString> rawMessages; // every client text message
        int binaryMessages = 0;
        bool closed = false;
        int closeCode = -1;
    };

    int connectionCount() const { return m_connections.size(); }
    const Connection &connection(int index) const { return m_connections.at(index); }
    const Connection &current() const { return m_connections.last(); }
    int rawConnectionCount() const { return m_rawConnections; }
    // Events of the current connection with this "type".
    QList<QJsonObject> eventsOfType(const QString &type) const;

    // To the current connection (or connection `index`).
    void send(const QString &text, int index = -1);
    void sendEvent(const QJsonObject &event, int index = -1);
    void sendBinary(const QByteArray &bytes, int index = -1);
    void close(int code, int index = -1);
    // Drops the TCP connection without a close frame.
    void reset(int index = -1);

    // Ready-made server events.
    static QJsonObject sessionCreated();
    static QJsonObject audioDelta(const QString &itemID, int contentIndex, const QByteArray &pcm);
    static QJsonObject speechStarted();
    static QJsonObject assistantTranscript(const QString &text);
    static QJsonObject userTranscript(const QString &text);
    static QJsonObject errorEvent(const QString &message);
    // A completed response whose output holds these function calls ({call_id, name, arguments}).
    static QJsonObject responseDone(const QList<QJsonObject> &calls, const QString &status = "completed");

signals:
    void clientConnected();
    void eventReceived(const QJsonObject &event);
    void clientClosed();

private:
    Connection *at(int index);
    void onNewConnection();

    Upgrade m_upgrade;
    QWebSocketServer m_server;
    QTcpServer m_raw;
    QList<Connection> m_connections;
    QList<QPointer<QTcpSocket>> m_stalled;
    int m_rawConnections = 0;
};
