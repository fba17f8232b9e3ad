/*
 * Accepts loopback connections from editor windows, has them prove the shared token, and carries
 * requests, commands and reports between them and EditorBridge's callers. BridgeCore holds the
 * connection state on the bridge thread; EditorBridge reaches it by queued calls, through CoreCall
 * for awaited results and post for commands. A connection goes from onTcpConnection through
 * inspectUpgrade, the WebSocket server and onWebSocket to handle, which makes it Ready and enters
 * it in m_focusOrder, whose last id is the active window. A request waits in m_pending until a
 * reply, its timeout or the stop ends it, whichever comes first.
 */
#include "EditorBridge.h"

#include "BridgeMessages.h"
#include "Handshake.h"
#include "SocketDiagnostics.h"
#include "UpgradeGate.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <climits>
#include <coroutine>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include <unistd.h>

// Connection events only; never message bodies, nonces, proofs or the token.
Q_LOGGING_CATEGORY(lcBridge, "vantle.editor-bridge", QtWarningMsg)

namespace nubo {

namespace BM = BridgeMessages;
using Json = nlohmann::json;

namespace {

// 1024 * 1024 bytes, applied to incoming messages and frames as soon as a connection is upgraded,
// so it already holds before the window has proved itself.
constexpr qint64 kMaxMessageBytes = 1048576;
// Connections of our own user that are still proving themselves; past this the oldest goes, so a
// program that opens connections and never speaks cannot hold the app's descriptors.
constexpr std::size_t kMaxUnfinishedHandshakes = 32;

// Asks the kernel who holds the other end of a loopback connection; one it cannot name is not
// taken for ours.
bool peerIsOurUser(const QTcpSocket &tcp, const EditorBridge::PeerOwner &lookup)
{
    const std::optional<uid_t> owner = lookup(tcp.peerAddress().toIPv4Address(), tcp.peerPort(),
        tcp.localAddress().toIPv4Address(), tcp.localPort());
    return owner && *owner == ::geteuid();
}

// Keeps a timeout within what an int of milliseconds can hold: -5 becomes 0 and ends the wait on a
// coming pass of the event loop, and 3000000000 becomes 2147483647, about 24.8 days.
std::chrono::milliseconds clampTimeout(std::chrono::milliseconds timeout)
{
    return std::clamp(timeout, std::chrono::milliseconds(0), std::chrono::milliseconds(INT_MAX));
}

} // namespace

namespace detail {

using ReplyHandler = std::function<void(std::optional<Json>)>;

// Uses no locks: listen, stopAll, requests, socket signals and timers all run on the one bridge
// thread, so a method is interrupted only by signals its own calls raise. Those can remove peers,
// which is why ids rather than Peer pointers are kept across events.
class BridgeCore : public QObject
{
public:
    BridgeCore(std::string token, quint16 port, std::chrono::milliseconds deadline, EditorBridge *owner)
        : m_token(std::move(token))
        , m_port(port)
        , m_deadline(deadline)
        , m_owner(owner)
    { }

    EditorBridge::StartResult listen();
    void stopAll();
    // `handler` is called exactly once: with the reply, or with nothing on timeout, stop, or when
    // there is no active window.
    void request(Json message, std::chrono::milliseconds timeout, ReplyHandler handler);
    bool activeGranted() const;
    bool hasActiveWindow() const { return activePeer() != nullptr; }
    void sendToActive(const Json &message);
    void sendToAll(const Json &message);
    void setLanguageTag(std::string tag);

private:
    // A peer moves only forward through these, one step at a time. Whatever is not yet Ready
    // counts towards the handshake limit and is closed at the deadline.
    enum class State { Upgrading, AwaitingHello, AwaitingAuth, Ready };
    using Endpoint = std::pair<quint32, quint16>; // IPv4 address and port of the editor's side
    struct Peer
    {
        Endpoint endpoint; // kept: a closed socket forgets its peer's address
        // Set from accept on, while `socket` stays null until the upgrade is done; closePeer uses
        // that to choose which of the two to abort. As QPointers both turn null when Qt deletes
        // the object.
        QPointer<QTcpSocket> tcp;
        QPointer<QWebSocket> socket;
        // The readyRead link to inspectUpgrade, kept so that it can be cut once a verdict is
        // reached.
        QMetaObject::Connection upgradeReads;
        State state = State::Upgrading;
        // The challenge this peer must answer; filled when the welcome is sent and cleared once
        // the proof has matched.
        std::string appNonce;
        std::string workspace;
        // The window's own last report, kept per peer so that a change of active window can be
        // announced without asking the new one.
        bool workspaceGranted = false;
        std::string workspaceName;
    };
    using PeerId = quint64;

    void onTcpConnection();
    void closeOldestUnfinishedPastTheLimit();
    void inspectUpgrade(PeerId id);
    void onWebSocket();
    void onText(PeerId id, const QString &text);
    void handle(PeerId id, Peer &peer, const Json &message);
    void closePeer(PeerId id);
    void drop(PeerId id);
    void send(Peer &peer, const Json &message);
    Peer *activePeer();
    const Peer *activePeer() const;
    void notifyPeerCount();
    void notifyWorkspace();

    const std::string m_token;
    const quint16 m_port;
    const std::chrono::milliseconds m_deadline;
    EditorBridge *const m_owner;

    QTcpServer *m_server = nullptr;
    QWebSocketServer *m_upgrader = nullptr;
    bool m_started = false;
    std::map<PeerId, Peer> m_peers;
    // Finds the peer behind a freshly upgraded WebSocket, which arrives without our id. An entry
    // lives from accept until onWebSocket claims it or the peer is dropped.
    std::map<Endpoint, PeerId> m_upgrading;
    // Ids of Ready peers, each at most once, least recently focused first. Its size is the
    // reported window count and its last element the active window.
    std::vector<PeerId> m_focusOrder;
    // Open requests by request_id. Whoever ends one takes the handler out of the map before
    // calling it, which is what keeps the call to exactly one.
    std::unordered_map<std::string, ReplyHandler> m_pending;
    // Empty until a language is first set; after that, windows that become ready later are told it
    // as well.
    std::optional<std::string> m_languageTag;
    PeerId m_nextId = 1;
};

// Runs on the bridge thread, so both servers are created there and can be children of this object.
EditorBridge::StartResult BridgeCore::listen()
{
    if (m_started)
        return { 0, QStringLiteral("The editor bridge was already started."), false };
    // Set before the attempt, so after a failed listen a second call is refused too.
    m_started = true;
    m_server = new QTcpServer(this);
    // The WebSocket layer only ever sees connections that passed the Origin check.
    m_upgrader = new QWebSocketServer(QString(), QWebSocketServer::NonSecureMode, this);
    m_upgrader->setHandshakeTimeout(m_deadline);
    // The queue limit of the WebSocket layer is lifted because closeOldestUnfinishedPastTheLimit
    // does the limiting here.
    m_upgrader->setMaxPendingConnections(INT_MAX);
    connect(m_upgrader, &QWebSocketServer::newConnection, this, &BridgeCore::onWebSocket);
    connect(m_server, &QTcpServer::newConnection, this, &BridgeCore::onTcpConnection);
    if (!m_server->listen(QHostAddress::LocalHost, m_port)) {
        EditorBridge::StartResult result { 0, m_server->errorString(),
            m_server->serverError() == QAbstractSocket::AddressInUseError };
        // StartResult::ok() tests only for an empty error text, so a failure without a text would
        // pass for success.
        if (result.error.isEmpty())
            result.error = QStringLiteral("The editor bridge could not listen.");
        // With m_server null, stopAll has no listener left to close.
        delete m_server;
        m_server = nullptr;
        qCWarning(lcBridge) << "listen failed:" << result.error;
        return result;
    }
    qCInfo(lcBridge) << "listening on port" << m_server->serverPort();
    // The port is read back from the server because a requested port of 0 lets the system choose
    // one.
    return { m_server->serverPort(), QString(), false };
}

void BridgeCore::onTcpConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *tcp = m_server->nextPendingConnection();
        // Only the learner's own programs may speak to the bridge; another user's connection
        // holds nothing of ours for longer than it takes to ask the kernel whose it is.
        if (!peerIsOurUser(*tcp, m_owner->peerOwner)) {
            qCInfo(lcBridge) << "connection from another user closed";
            tcp->abort();
            delete tcp;
            continue;
        }
        // Ids are never reused. Signals and timers capture the id, so one that arrives after its
        // peer is gone finds no entry and does nothing.
        const PeerId id = m_nextId++;
        Peer &peer = m_peers[id];
        peer.tcp = tcp;
        // Requests and replies are single messages waited on; Nagle would hold them back.
        tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        peer.upgradeReads = connect(tcp, &QTcpSocket::readyRead, this, [this, id] { inspectUpgrade(id); });
        connect(tcp, &QTcpSocket::disconnected, this, [this, id] { drop(id); });
        // Refused, stalled and closed connections are freed; the WebSocket layer does the same
        // for the ones it upgraded.
        connect(tcp, &QTcpSocket::disconnected, tcp, &QObject::deleteLater);
        peer.endpoint = { tcp->peerAddress().toIPv4Address(), tcp->peerPort() };
        m_upgrading[peer.endpoint] = id;
        // One timer covers the whole way from accept to Ready and is not cancelled. With a
        // deadline of 5000 ms, a peer that is Ready after 1200 ms is left alone when it fires,
        // while one still in AwaitingAuth is closed.
        QTimer::singleShot(m_deadline, Qt::PreciseTimer, this, [this, id] {
            auto it = m_peers.find(id);
            if (it != m_peers.end() && it->second.state != State::Ready) {
                qCInfo(lcBridge) << "connection" << id << "did not authenticate in time";
                closePeer(id);
            }
        });
        // Bytes that came before readyRead was connected may raise no further signal, so they are
        // looked at now. This can drop the peer, so `peer` must not be used after this point.
        if (tcp->bytesAvailable() > 0)
            inspectUpgrade(id);
        closeOldestUnfinishedPastTheLimit();
    }
}

// Called after a new peer was added: with 33 unfinished and a limit of 32, the excess is 1 and the
// lowest id is closed. The ids are collected first because closePeer erases from m_peers, which
// would break a loop running over it.
void BridgeCore::closeOldestUnfinishedPastTheLimit()
{
    std::vector<PeerId> unfinished; // oldest first: ids grow with every connection
    for (const auto &[id, peer] : m_peers) {
        if (peer.state != State::Ready)
            unfinished.push_back(id);
    }
    if (unfinished.size() <= kMaxUnfinishedHandshakes)
        return;
    const std::size_t excess = unfinished.size() - kMaxUnfinishedHandshakes;
    qCInfo(lcBridge) << "too many unfinished handshakes; closing the oldest" << excess;
    for (std::size_t i = 0; i < excess; ++i)
        closePeer(unfinished[i]);
}

// Runs again whenever bytes arrive while the peer is in Upgrading. It only peeks, so each run
// judges the request from its first byte, and on Accept the WebSocket server still finds all of it
// unread.
void BridgeCore::inspectUpgrade(PeerId id)
{
    auto it = m_peers.find(id);
    if (it == m_peers.end() || it->second.state != State::Upgrading || !it->second.tcp)
        return;
    Peer &peer = it->second;
    QTcpSocket *tcp = peer.tcp;
    const QByteArray peeked = tcp->peek(UpgradeGate::kMaxHeaderBytes);
    const auto verdict = UpgradeGate::inspect(std::string_view(peeked.constData(), peeked.size()));
    switch (verdict) {
    case UpgradeGate::Verdict::NeedMore:
        return;
    case UpgradeGate::Verdict::RefuseOrigin:
    case UpgradeGate::Verdict::TooLarge: {
        qCInfo(lcBridge) << "upgrade refused:"
                         << (verdict == UpgradeGate::Verdict::RefuseOrigin ? "Origin header"
                                                                           : "headers too large");
        const std::string_view answer = verdict == UpgradeGate::Verdict::RefuseOrigin
            ? UpgradeGate::kForbiddenResponse
            : UpgradeGate::kTooLargeResponse;
        // Later bytes from a refused client must not be judged again.
        disconnect(peer.upgradeReads);
        tcp->write(answer.data(), static_cast<qint64>(answer.size()));
        // Forgetting the peer first frees its place under the handshake limit, but also means the
        // handshake deadline no longer covers this socket.
        drop(id);
        // Let the answer go out, then end the connection; it is forgotten already.
        connect(tcp, &QTcpSocket::bytesWritten, tcp, [tcp] {
            if (tcp->bytesToWrite() == 0)
                tcp->disconnectFromHost();
        });
        // Bounds how long a client that does not read its answer can hold the socket. With `tcp`
        // as context, the timer goes away if the socket is deleted sooner.
        QTimer::singleShot(1000, tcp, [tcp] { tcp->abort(); });
        return;
    }
    case UpgradeGate::Verdict::Accept:
        // The state stays Upgrading until onWebSocket runs, so without this the bytes meant for
        // the WebSocket layer would bring the peer back into inspectUpgrade.
        disconnect(peer.upgradeReads);
        m_upgrader->handleConnection(tcp);
        return;
    }
}

void BridgeCore::onWebSocket()
{
    while (m_upgrader->hasPendingConnections()) {
        QWebSocket *socket = m_upgrader->nextPendingConnection();
        socket->setParent(this);
        const Endpoint endpoint { socket->peerAddress().toIPv4Address(), socket->peerPort() };
        auto found = m_upgrading.find(endpoint);
        auto it = found == m_upgrading.end() ? m_peers.end() : m_peers.find(found->second);
        // The peer may have been closed by the deadline or the limit while its upgrade was under
        // way; the socket then belongs to nobody and is ended here.
        if (it == m_peers.end()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const PeerId id = it->first;
        // `found` is valid here, since a missing entry would have made `it` the end iterator. The
        // endpoint is free again from now on.
        m_upgrading.erase(found);
        Peer &peer = it->second;
        peer.socket = socket;
        peer.state = State::AwaitingHello;
        // Both limits are needed because one message may be split over several frames.
        socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        connect(socket, &QWebSocket::textMessageReceived, this,
            [this, id](const QString &text) { onText(id, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, id] { drop(id); });
        connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, id](QAbstractSocket::SocketError) { closePeer(id); });
        qCInfo(lcBridge) << "connection" << id << "upgraded";
    }
}

// Text that does not parse as an object is ignored in any state; before Ready, the deadline still
// runs against a peer that sends nothing else.
void BridgeCore::onText(PeerId id, const QString &text)
{
    auto it = m_peers.find(id);
    if (it == m_peers.end())
        return;
    const QByteArray bytes = text.toUtf8();
    auto message = BM::parseObject(std::string_view(bytes.constData(), bytes.size()));
    if (!message)
        return;
    handle(id, it->second, *message);
}

// Both sides prove the token: the hello's nonce is answered with the server's proof and a fresh
// appNonce, and the next message must carry the client's proof over that nonce. A wrong message
// during these steps closes the connection without an answer. closePeer destroys `peer`, so it
// must be followed by a return.
void BridgeCore::handle(PeerId id, Peer &peer, const Json &message)
{
    switch (peer.state) {
    case State::Upgrading:
        return;
    case State::AwaitingHello: {
        auto nonce = BM::helloNonce(message);
        if (!nonce) {
            closePeer(id);
            return;
        }
        peer.appNonce = Handshake::newNonce();
        peer.state = State::AwaitingAuth;
        send(peer, BM::welcome(Handshake::serverProof(m_token, *nonce), peer.appNonce));
        return;
    }
    case State::AwaitingAuth: {
        auto proof = BM::authProof(message);
        if (!proof || !Handshake::proofsMatch(*proof, Handshake::clientProof(m_token, peer.appNonce))) {
            closePeer(id);
            return;
        }
        peer.state = State::Ready;
        peer.appNonce.clear();
        peer.workspace = BM::authWorkspace(message);
        // A window that has just become ready counts as the most recently used one, so it is the
        // active window at once.
        m_focusOrder.push_back(id);
        send(peer, BM::ready());
        if (m_languageTag)
            send(peer, BM::language(*m_languageTag));
        qCInfo(lcBridge) << "connection" << id << "ready";
        notifyPeerCount();
        return;
    }
    case State::Ready:
        break;
    }

    const auto type = BM::typeOf(message);
    if (!type)
        return;
    if (*type == "focus") {
        // Losing focus changes nothing, so the window last used stays active while the learner is
        // in another program.
        if (!BM::focusGained(message))
            return;
        // Removed before it is added again, so the id stays unique. With the order 3, 5, 8, focus
        // on 3 gives 5, 8, 3; if 3 then disconnects, 8 is active.
        std::erase(m_focusOrder, id);
        m_focusOrder.push_back(id);
        notifyWorkspace();
    } else if (*type == "workspace") {
        auto report = BM::workspaceReport(message);
        peer.workspaceGranted = report.granted;
        peer.workspaceName = std::move(report.name);
        // Reports the active window, which need not be the one that sent this message, so the
        // owner can be told the same values twice.
        notifyWorkspace();
    } else if (BM::isReplyType(*type)) {
        auto requestId = BM::requestId(message);
        if (!requestId)
            return;
        auto pending = m_pending.find(*requestId);
        // A reply that comes after its timeout no longer has an entry and is ignored.
        if (pending == m_pending.end())
            return;
        // Taken out before the call, so the timeout timer finds nothing later and a handler that
        // starts a new request can change m_pending freely.
        ReplyHandler handler = std::move(pending->second);
        m_pending.erase(pending);
        handler(message);
    }
}

// Forgets the peer first and aborts its socket afterwards: the abort raises disconnected, whose
// call to drop then finds no entry. The pointers are copied because drop destroys the Peer that
// holds them.
void BridgeCore::closePeer(PeerId id)
{
    auto it = m_peers.find(id);
    if (it == m_peers.end())
        return;
    QPointer<QTcpSocket> tcp = it->second.tcp;
    QPointer<QWebSocket> socket = it->second.socket;
    drop(id);
    if (socket) {
        socket->abort();
        socket->deleteLater();
    } else if (tcp) {
        tcp->abort();
    }
}

// Forgets a peer without aborting its connection, and does nothing for an unknown id, since the
// TCP socket and the WebSocket may both report the same end.
void BridgeCore::drop(PeerId id)
{
    auto it = m_peers.find(id);
    if (it == m_peers.end())
        return;
    QPointer<QWebSocket> socket = it->second.socket;
    // The id is compared because a later connection can come from the same port. If id 4 is
    // dropped after id 9 has taken over its endpoint, the entry names 9 and must stay.
    if (auto upgrading = m_upgrading.find(it->second.endpoint);
        upgrading != m_upgrading.end() && upgrading->second == id)
        m_upgrading.erase(upgrading);
    m_peers.erase(it);
    if (socket)
        socket->deleteLater();
    // Requests sent to this window stay pending and end by their own timeouts.
    if (std::erase(m_focusOrder, id) > 0) {
        qCInfo(lcBridge) << "connection" << id << "gone";
        // Only a peer that had reached Ready is in the focus order, so connections that fail their
        // handshake cause no report.
        notifyPeerCount();
    }
}

void BridgeCore::send(Peer &peer, const Json &message)
{
    // Without a live socket the message is discarded silently; a request sent this way then ends
    // by its timeout.
    if (!peer.socket)
        return;
    const std::string text = BM::serialize(message);
    peer.socket->sendTextMessage(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

BridgeCore::Peer *BridgeCore::activePeer()
{
    if (m_focusOrder.empty())
        return nullptr;
    auto it = m_peers.find(m_focusOrder.back());
    return it == m_peers.end() ? nullptr : &it->second;
}

const BridgeCore::Peer *BridgeCore::activePeer() const
{
    return const_cast<BridgeCore *>(this)->activePeer();
}

// The count is taken here and carried by value to the owner's thread. `owner` stays valid because
// its destructor waits for this thread to end. The workspace report follows since a window coming
// or going can change which one is active.
void BridgeCore::notifyPeerCount()
{
    const int count = static_cast<int>(m_focusOrder.size());
    EditorBridge *owner = m_owner;
    QMetaObject::invokeMethod(
        owner, [owner, count] { owner->deliverPeerCount(count); }, Qt::QueuedConnection);
    notifyWorkspace();
}

void BridgeCore::notifyWorkspace()
{
    const Peer *active = activePeer();
    const bool granted = active && active->workspaceGranted;
    // Without an active window the owner gets false and an empty name, which clears what an
    // earlier window reported.
    const QString name = active ? QString::fromStdString(active->workspaceName) : QString();
    EditorBridge *owner = m_owner;
    QMetaObject::invokeMethod(
        owner, [owner, granted, name] { owner->deliverWorkspace(granted, name); }, Qt::QueuedConnection);
}

// Stores the handler before sending, so a reply cannot arrive ahead of its entry. The request is
// tied to the window active now and is not sent again if another one takes over.
void BridgeCore::request(Json message, std::chrono::milliseconds timeout, ReplyHandler handler)
{
    Peer *peer = activePeer();
    if (!peer) {
        handler(std::nullopt);
        return;
    }
    // The id is matched as plain text, so the reply has to bring back this same upper-case form
    // without braces.
    std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    message["request_id"] = id;
    m_pending.emplace(id, std::move(handler));
    send(*peer, message);
    // Not cancelled when a reply comes; it then finds no entry and does nothing.
    QTimer::singleShot(clampTimeout(timeout), Qt::PreciseTimer, this, [this, id = std::move(id)] {
        auto it = m_pending.find(id);
        if (it == m_pending.end())
            return;
        ReplyHandler late = std::move(it->second);
        m_pending.erase(it);
        late(std::nullopt);
    });
}

bool BridgeCore::activeGranted() const
{
    const Peer *active = activePeer();
    return active && active->workspaceGranted;
}

void BridgeCore::sendToActive(const Json &message)
{
    if (Peer *peer = activePeer())
        send(*peer, message);
}

void BridgeCore::sendToAll(const Json &message)
{
    // A copy, so a window dropped during the loop cannot disturb the iteration; its id is then
    // simply not found.
    const std::vector<PeerId> order = m_focusOrder;
    for (PeerId id : order) {
        auto it = m_peers.find(id);
        if (it != m_peers.end())
            send(it->second, message);
    }
}

void BridgeCore::setLanguageTag(std::string tag)
{
    m_languageTag = tag;
    sendToAll(BM::language(tag));
}

void BridgeCore::stopAll()
{
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    // The maps are emptied before the sockets are aborted, so the disconnected signals raised
    // below find no peer and report no counts.
    std::map<PeerId, Peer> peers = std::move(m_peers);
    m_peers.clear();
    m_focusOrder.clear();
    m_upgrading.clear();
    for (auto &[id, peer] : peers) {
        if (peer.socket) {
            // What was queued before the stop (a shutdown's "clear_actions") goes out first.
            peer.socket->flush();
            peer.socket->abort();
            peer.socket->deleteLater();
        } else if (peer.tcp) {
            peer.tcp->abort();
        }
    }
    // Handlers run from a local map, so none of them meets a half-emptied m_pending. Timeout
    // timers still running find nothing, and a later request ends at once because no window is
    // active.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto &[id, handler] : pending)
        handler(std::nullopt);
}

// Suspends the awaiting coroutine, runs `work` on the bridge thread, and resumes the coroutine on
// its own thread with the value that `work` hands to its callback (which it calls exactly once).
// Copies share one state, so it does not matter how often the coroutine machinery copies it.
template<class T> class CoreCall
{
public:
    using Deliver = std::function<void(T)>;
    using Work = std::function<void(BridgeCore &, Deliver)>;

    // Nothing runs yet; the work is queued only when the object is awaited.
    CoreCall(BridgeCore *core, Work work)
        : m_state(std::make_shared<State>())
    {
        m_state->core = core;
        m_state->work = std::move(work);
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // The context lives on the awaiting thread, so the resumption is queued there.
        m_state->context = new QObject();
        std::shared_ptr<State> state = m_state;
        // The callback below holds `state`, which keeps the value and the context alive until the
        // coroutine has been resumed.
        QObject *context = state->context;
        Deliver deliver = [state, handle, context](T value) {
            QMetaObject::invokeMethod(
                context,
                [state, handle, value = std::move(value)]() mutable {
                    // Stored before the resume, because await_resume reads the value at once.
                    state->value.emplace(std::move(value));
                    handle.resume();
                },
                Qt::QueuedConnection);
        };
        BridgeCore *core = state->core;
        // The work is moved out of the shared state, so a CoreCall can be awaited only once,
        // whichever copy is used.
        Work work = std::move(state->work);
        QMetaObject::invokeMethod(
            core, [core, work = std::move(work), deliver = std::move(deliver)] { work(*core, deliver); },
            Qt::QueuedConnection);
    }
    T await_resume() { return std::move(*m_state->value); }

private:
    struct State
    {
        ~State()
        {
            // The last copy may be released on either thread; deleteLater has the context deleted
            // on the thread it lives on. It is null when the call was never awaited.
            if (context)
                context->deleteLater();
        }
        BridgeCore *core = nullptr;
        Work work;
        QObject *context = nullptr;
        std::optional<T> value;
    };
    std::shared_ptr<State> m_state;
};

} // namespace detail

using detail::BridgeCore;
using detail::CoreCall;

EditorBridge::EditorBridge(
    std::string token, quint16 port, std::chrono::milliseconds handshakeDeadline, QObject *parent)
    : QObject(parent)
    , peerOwner(SocketDiagnostics::tcp4Owner)
    , m_core(new BridgeCore(std::move(token), port, handshakeDeadline, this))
{
    m_thread.setObjectName(QStringLiteral("vantle.editor-bridge"));
    // The core is created without a parent because Qt does not move an object that has one to
    // another thread.
    m_core->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_core, &QObject::deleteLater);
    m_thread.start();
}

EditorBridge::~EditorBridge()
{
    stop();
    // Queued after stop's work, so the thread ends only once that work has run.
    QMetaObject::invokeMethod(
        m_core, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    // The core uses this object through m_owner, so its thread must have ended before any member
    // is destroyed.
    m_thread.wait();
}

// A report made on the bridge thread before stop's work ran may still be queued here; once stop
// has returned it is dropped, so the owner can tear down what its callbacks touch.
void EditorBridge::deliverPeerCount(int count)
{
    if (m_stopped)
        return;
    if (onPeerCountChanged)
        onPeerCountChanged(count);
}

void EditorBridge::deliverWorkspace(bool granted, const QString &name)
{
    if (m_stopped)
        return;
    if (onWorkspaceChanged)
        onWorkspaceChanged(granted, name);
}

// Each request builds its call outside the coroutine and awaits it as a named value: g++ 12
// mishandles temporaries with destructors inside a co_await expression.
namespace {

CoreCall<EditorBridge::StartResult> startCall(BridgeCore *core)
{
    return { core, [](BridgeCore &core, auto deliver) { deliver(core.listen()); } };
}

// Checks for a window itself because request gives the same empty reply for no window and for
// silence, while the caller must be able to tell NoWindow from NoAnswer.
CoreCall<EditorReply> contextCall(BridgeCore *core, std::chrono::milliseconds timeout)
{
    return { core, [timeout](BridgeCore &core, auto deliver) {
                // Asked on the bridge thread, so no window can come or go between this and the send.
                if (!core.hasActiveWindow()) {
                    deliver(EditorReply::none());
                    return;
                }
                core.request(BM::getEditorContext(), timeout, [deliver](std::optional<Json> reply) {
                    deliver(BM::readContextReply(std::move(reply)));
                });
            } };
}

// The tool's id travels with the callback, so a result can be built for the right call even when
// no reply comes.
CoreCall<wire::ToolResult> toolCall(
    BridgeCore *core, Json message, std::string id, std::chrono::milliseconds timeout)
{
    return { core,
        [timeout, message = std::move(message), id = std::move(id)](BridgeCore &core, auto deliver) {
            core.request(message, timeout,
                [deliver, id](std::optional<Json> reply) { deliver(BM::readToolReply(id, reply)); });
        } };
}

// `read` turns the optional reply into T and must accept an empty one, which stands for timeout,
// stop or no window. T cannot be deduced from the arguments, so callers name it.
template<class T, class Read>
CoreCall<T> actionCall(BridgeCore *core, Json message, std::chrono::milliseconds timeout, Read read)
{
    return { core, [timeout, message = std::move(message), read](BridgeCore &core, auto deliver) {
                core.request(
                    message, timeout, [deliver, read](std::optional<Json> reply) { deliver(read(reply)); });
            } };
}

CoreCall<bool> grantedCall(BridgeCore *core)
{
    return { core, [](BridgeCore &core, auto deliver) { deliver(core.activeGranted()); } };
}

} // namespace

QCoro::Task<EditorBridge::StartResult> EditorBridge::start()
{
    auto call = startCall(m_core);
    StartResult result = co_await call;
    co_return result;
}

void EditorBridge::stop()
{
    // Only the first call queues the work. The flag takes effect at once, before stopAll has run,
    // and commands queued earlier from the same thread still run ahead of it.
    if (m_stopped.exchange(true))
        return;
    BridgeCore *core = m_core;
    QMetaObject::invokeMethod(
        core, [core] { core->stopAll(); }, Qt::QueuedConnection);
}

QCoro::Task<EditorReply> EditorBridge::requestEditorContext(std::chrono::milliseconds timeout)
{
    // A stopped bridge no longer knows whether a window is there.
    if (m_stopped)
        co_return EditorReply::noAnswer();
    auto call = contextCall(m_core, timeout);
    EditorReply reply = co_await call;
    co_return reply;
}

QCoro::Task<wire::ToolResult> EditorBridge::runTool(wire::ToolRequest tool, std::chrono::milliseconds timeout)
{
    // Checked before anything is sent, so a tool that would leave the project gets its refusal
    // even when no window is connected.
    if (!BM::toolStaysInProject(tool))
        co_return BM::refusedTool(tool);
    auto message = BM::workspaceRequest(tool);
    // A tool that cannot be put into a message ends with the same result as one that got no
    // answer.
    if (!message)
        co_return BM::readToolReply(tool.id, std::nullopt);
    auto call = toolCall(m_core, std::move(*message), tool.id, timeout);
    wire::ToolResult result = co_await call;
    co_return result;
}

// A refused path is told apart by its reason; an action that cannot be built gives the same result
// as a missing answer.
QCoro::Task<EditResult> EditorBridge::applyEdit(wire::EditorAction action, std::chrono::milliseconds timeout)
{
    if (!BM::isProjectRelative(action.filePath))
        co_return EditResult { false, std::string(BM::kPathRefused) };
    auto message = BM::withAction("apply_edit", action);
    if (!message)
        co_return BM::readEditReply(std::nullopt);
    auto call = actionCall<EditResult>(m_core, std::move(*message), timeout, &BM::readEditReply);
    EditResult result = co_await call;
    co_return result;
}

// A refused path and an action that cannot be built both give the default result: not opened, no
// path.
QCoro::Task<OpenResult> EditorBridge::openFile(wire::EditorAction action, std::chrono::milliseconds timeout)
{
    if (!BM::isProjectRelative(action.filePath))
        co_return OpenResult {};
    auto message = BM::withAction("open_file", action);
    if (!message)
        co_return OpenResult {};
    auto call = actionCall<OpenResult>(m_core, std::move(*message), timeout, &BM::readOpenReply);
    OpenResult result = co_await call;
    co_return result;
}

QCoro::Task<bool> EditorBridge::workspaceAccessGranted()
{
    auto call = grantedCall(m_core);
    bool granted = co_await call;
    co_return granted;
}

namespace {

// Queued to the same object as the awaited calls, so calls made from one thread run in the order
// they were made. The work runs after the caller has returned and must therefore hold its data by
// value.
void post(BridgeCore *core, std::function<void(BridgeCore &)> work)
{
    QMetaObject::invokeMethod(
        core, [core, work = std::move(work)] { work(*core); }, Qt::QueuedConnection);
}

} // namespace

// Only asks the active window. The stored grant, and so workspaceAccessGranted, changes when that
// window sends its next workspace report.
void EditorBridge::setWorkspaceAccess(bool granted)
{
    post(m_core, [granted](BridgeCore &core) { core.sendToActive(BM::setWorkspaceAccess(granted)); });
}

void EditorBridge::setLanguage(const QString &tag)
{
    post(m_core, [tag = tag.toStdString()](BridgeCore &core) { core.setLanguageTag(tag); });
}

// Nobody waits for a result, so a refused path or an action that cannot be built is dropped
// silently.
void EditorBridge::showDiff(const wire::EditorAction &action)
{
    if (!BM::isProjectRelative(action.filePath))
        return;
    auto message = BM::withAction("show_diff", action);
    if (!message)
        return;
    post(m_core, [message = std::move(*message)](BridgeCore &core) { core.sendToActive(message); });
}

// The whole list travels as one message, so it goes to a single window even if the focus changes
// meanwhile.
void EditorBridge::apply(const std::vector<wire::EditorAction> &actions)
{
    auto message = BM::applyActions(actions);
    if (!message)
        return;
    post(m_core, [message = std::move(*message)](BridgeCore &core) { core.sendToActive(message); });
}

// Goes to all ready windows, since earlier actions may have been sent to one that is no longer
// active.
void EditorBridge::clear()
{
    post(m_core, [](BridgeCore &core) { core.sendToAll(BM::clearActions()); });
}

} // namespace nubo
