#pragma once
// An editor window as the extension would be one: connects to the bridge, proves itself with the
// device token, records every message it gets, and answers requests by a script. Several can run
// at once. Lives on the thread that runs the test's event loop.

#include <nlohmann/json.hpp>

#include <QObject>
#include <QWebSocket>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nubo::fake {

using Json = nlohmann::json;
using namespace std::chrono_literals;

class EditorPeer : public QObject
{
    Q_OBJECT
public:
    // What to do with one request: the reply to send (none: stay silent), after `delay`.
    struct Answer
    {
        std::optional<Json> reply;
        std::chrono::milliseconds delay { 0 };
        std::optional<QString> text; // sent as it is instead of `reply` (benchmarks, malformed replies)
    };
    using Script = std::function<Answer(const Json &request)>;

    explicit EditorPeer(std::string token, QObject *parent = nullptr);

    // Opens the WebSocket; true once connected.
    bool open(quint16 port, std::chrono::milliseconds timeout = 3s);
    // open, hello, check the welcome proof, auth; true once "ready" arrived.
    bool connectAndAuthenticate(
        quint16 port, const std::string &workspace = "demo", std::chrono::milliseconds timeout = 3s);

    void sendJson(const Json &message);
    void sendText(const QString &text);
    void sendBinary(const QByteArray &bytes);
    // The handshake in steps, for tests that break it on purpose.
    void sendHello(const std::string &nonce, const Json &protocol = 1);
    void sendAuth(const std::string &proof, const std::string &workspace = "demo");
    // The proof that the bridge expects for the nonce of the last welcome.
    std::string expectedAuthProof() const;
    // Whether the last welcome's proof was the app's proof over our nonce.
    bool welcomeProofValid() const { return m_welcomeValid; }

    void focus(bool focused);
    void reportWorkspace(bool granted, const std::string &name);
    void setScript(Script script) { m_script = std::move(script); }

    // Waits for the first message of `type` not yet taken by an earlier wait.
    std::optional<Json> waitFor(const std::string &type, std::chrono::milliseconds timeout = 3s);
    bool waitForClosed(std::chrono::milliseconds timeout = 3s);
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Every message received, in order; and those of one type.
    const std::vector<Json> &received() const { return m_received; }
    std::vector<Json> receivedOfType(const std::string &type) const;
    int closeCode() const { return m_closeCode; }

    // Ready-made scripts.
    static Script silent();
    static Script replyWith(
        Json fields, std::chrono::milliseconds delay = 0ms); // fields merged into the reply
    static Script rawReply(
        std::function<Json(const Json &request)> make, std::chrono::milliseconds delay = 0ms);

signals:
    // Something arrived or the connection changed state.
    void changed();

private:
    void onMessage(const QString &text);
    // Runs the event loop until `done` holds (checked on every change) or the time is up.
    bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout);

    std::string m_token;
    QWebSocket m_socket;
    std::vector<Json> m_received;
    std::size_t m_taken = 0;
    std::vector<bool> m_takenFlags;
    std::string m_nonce;
    std::string m_appNonce;
    bool m_welcomeValid = false;
    bool m_closed = false;
    int m_closeCode = -1;
    Script m_script;
};

// The reply type that answers each request type ("get_editor_context" -> "editor_context", ...).
std::string replyTypeFor(const std::string &requestType);

} // namespace nubo::fake
