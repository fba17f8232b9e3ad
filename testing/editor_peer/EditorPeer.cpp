/*
 * Plays the client side of the bridge's handshake over a loopback WebSocket and then answers
 * requests through a script. Incoming text passes through onMessage, which stores it, takes the
 * nonce and proof out of a welcome, emits changed() and only then asks the script for a reply. The
 * waiting methods run a nested event loop and test their condition again at each changed(), so
 * state has to be updated before that signal goes out. The handshake order is fixed: the auth
 * proof is made from the nonce that the welcome brought.
 */
#include "EditorPeer.h"

#include <NuboCore/Handshake.h>

#include <QEventLoop>
#include <QTimer>
#include <QUrl>

namespace nubo::fake {

EditorPeer::EditorPeer(std::string token, QObject *parent)
    : QObject(parent)
    , m_token(std::move(token))
{
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &EditorPeer::onMessage);
    connect(&m_socket, &QWebSocket::connected, this, &EditorPeer::changed);
    connect(&m_socket, &QWebSocket::disconnected, this, [this] {
        // Both fields are set before changed(), so a wait that wakes up on the signal already sees
        // the closed state and its code.
        m_closed = true;
        m_closeCode = m_socket.closeCode();
        emit changed();
    });
}

bool EditorPeer::open(quint16 port, std::chrono::milliseconds timeout)
{
    // Clears the mark of an earlier connection, which would otherwise end the wait below at once.
    // A close during the attempt ends the wait early, and the second isOpen() turns that into
    // false.
    m_closed = false;
    m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    return waitUntil([this] { return isOpen() || m_closed; }, timeout) && isOpen();
}

bool EditorPeer::connectAndAuthenticate(
    quint16 port, const std::string &workspace, std::chrono::milliseconds timeout)
{
    if (!open(port, timeout))
        return false;
    sendHello(Handshake::randomHex(20));
    // The welcome must be in before expectedAuthProof() is called, since onMessage takes
    // m_appNonce from it. A wrong server proof stops here, and no auth is sent.
    if (!waitFor("welcome", timeout) || !m_welcomeValid)
        return false;
    sendAuth(expectedAuthProof(), workspace);
    return waitFor("ready", timeout).has_value();
}

void EditorPeer::sendJson(const Json &message)
{
    sendText(QString::fromStdString(message.dump()));
}

void EditorPeer::sendText(const QString &text)
{
    m_socket.sendTextMessage(text);
}

void EditorPeer::sendBinary(const QByteArray &bytes)
{
    m_socket.sendBinaryMessage(bytes);
}

void EditorPeer::sendHello(const std::string &nonce, const Json &protocol)
{
    // Kept because onMessage checks the proof in the welcome against this nonce.
    m_nonce = nonce;
    sendJson({ { "type", "hello" }, { "protocol", protocol }, { "nonce", nonce } });
}

void EditorPeer::sendAuth(const std::string &proof, const std::string &workspace)
{
    sendJson({ { "type", "auth" }, { "proof", proof }, { "workspace", workspace } });
}

std::string EditorPeer::expectedAuthProof() const
{
    return Handshake::clientProof(m_token, m_appNonce);
}

void EditorPeer::focus(bool focused)
{
    sendJson({ { "type", "focus" }, { "focused", focused } });
}

void EditorPeer::reportWorkspace(bool granted, const std::string &name)
{
    sendJson({ { "type", "workspace" }, { "granted", granted }, { "name", name } });
}

std::optional<Json> EditorPeer::waitFor(const std::string &type, std::chrono::milliseconds timeout)
{
    std::optional<Json> found;
    auto look = [&] {
        for (std::size_t i = 0; i < m_received.size(); ++i) {
            // The is_object() test comes before value(), which throws on JSON that is not an
            // object; unparsable messages are stored too.
            if (m_takenFlags[i] || !m_received[i].is_object() || m_received[i].value("type", "") != type)
                continue;
            m_takenFlags[i] = true;
            found = m_received[i];
            return true;
        }
        return false;
    };
    if (look())
        return found;
    waitUntil(look, timeout);
    return found;
}

bool EditorPeer::waitForClosed(std::chrono::milliseconds timeout)
{
    return waitUntil([this] { return m_closed; }, timeout);
}

bool EditorPeer::waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The local loop is the context object, so the connection ends with it and the captured
    // references cannot be used after the return.
    connect(this, &EditorPeer::changed, &loop, [&] {
        if (done())
            loop.quit();
    });
    timer.start(timeout);
    loop.exec();
    // Asked once more after the loop, so a timeout gives false unless the condition holds by then.
    return done();
}

std::vector<Json> EditorPeer::receivedOfType(const std::string &type) const
{
    // Looks at all stored messages, including those that waitFor has already taken.
    std::vector<Json> out;
    for (const auto &message : m_received) {
        if (message.is_object() && message.value("type", "") == type)
            out.push_back(message);
    }
    return out;
}

void EditorPeer::onMessage(const QString &text)
{
    // With exceptions off, malformed text becomes a discarded value that is still stored. The two
    // vectors grow together, because waitFor uses one index for both.
    Json message = Json::parse(text.toStdString(), nullptr, false);
    m_received.push_back(message);
    m_takenFlags.push_back(false);
    if (!message.is_object()) {
        emit changed();
        return;
    }
    const std::string type = message.value("type", "");
    if (type == "welcome") {
        // Nonce and verdict are stored before changed(), since connectAndAuthenticate reads them
        // as soon as its wait for the welcome ends.
        m_appNonce = message.value("nonce", "");
        m_welcomeValid = message.value("proof", "") == Handshake::serverProof(m_token, m_nonce);
        emit changed();
        return;
    }
    emit changed();
    if (!message.contains("request_id") || !m_script)
        return;
    Answer answer = m_script(message);
    // Raw text wins over a reply and is sent at once, whatever the delay.
    if (answer.text) {
        sendText(*answer.text);
        return;
    }
    if (!answer.reply)
        return;
    if (answer.delay.count() <= 0) {
        sendJson(*answer.reply);
        return;
    }
    // The reply is copied into the timer's callback, and with this as context a destroyed peer
    // sends nothing.
    QTimer::singleShot(answer.delay, this, [this, reply = *answer.reply] { sendJson(reply); });
}

EditorPeer::Script EditorPeer::silent()
{
    return [](const Json &) { return Answer {}; };
}

EditorPeer::Script EditorPeer::replyWith(Json fields, std::chrono::milliseconds delay)
{
    return [fields = std::move(fields), delay](const Json &request) {
        // The const lookup needs request_id to exist, which onMessage checks before it calls a
        // script. Since update() overwrites, fields can also replace the type or the id.
        Json reply = { { "type", replyTypeFor(request.value("type", "")) },
            { "request_id", request["request_id"] } };
        reply.update(fields);
        return Answer { reply, delay, std::nullopt };
    };
}

EditorPeer::Script EditorPeer::rawReply(
    std::function<Json(const Json &request)> make, std::chrono::milliseconds delay)
{
    return [make = std::move(make), delay](const Json &request) {
        // Nothing is added to what make returns, so a matching type and request_id are up to make.
        return Answer { make(request), delay, std::nullopt };
    };
}

std::string replyTypeFor(const std::string &requestType)
{
    if (requestType == "get_editor_context")
        return "editor_context";
    if (requestType == "workspace_request")
        return "workspace_response";
    if (requestType == "apply_edit")
        return "edit_result";
    if (requestType == "open_file")
        return "open_result";
    return "unknown";
}

} // namespace nubo::fake
