#pragma once
// The app's local endpoint for the editor extension: a WebSocket server on 127.0.0.1 that lets
// each editor window prove it knows the device token, tracks which window the learner used last,
// and carries the app's requests and commands to it. Only the learner's own programs are heard: a
// connection whose other end belongs to another user is closed as it comes, and of our own user's
// connections at most 32 may be still in their handshake (the oldest goes first).
//
// All bridge state lives on a thread of its own. Every public call may be made from any thread
// that runs a Qt event loop; a request's result comes back on the thread that awaited it, and the
// two callbacks are called on the thread that made the bridge, in the order the bridge made them.
// Requests never fail: without an answer they give their fixed fallback.

#include "EditorReply.h"

#include <nubo/wire/Records.h>

#include <QObject>
#include <QString>
#include <QThread>

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace nubo {

namespace detail {
class BridgeCore;
}

class EditorBridge : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 7338;
    static constexpr std::chrono::milliseconds kHandshakeDeadline { 5000 };

    struct StartResult
    {
        quint16 port = 0; // the port actually bound, when ok
        QString error; // the listener's error text, when not ok
        bool addressInUse = false;
        bool ok() const { return error.isEmpty(); }
    };

    // `handshakeDeadline`: the time from TCP accept to "ready" after which a connection is closed.
    EditorBridge(std::string token, quint16 port,
        std::chrono::milliseconds handshakeDeadline = kHandshakeDeadline, QObject *parent = nullptr);
    // Stops (if not yet stopped), lets the stop finish on the bridge thread, then joins it.
    ~EditorBridge() override;

    // Set before `start`, from the thread that made the bridge.
    std::function<void(int)> onPeerCountChanged;
    std::function<void(bool granted, const QString &workspaceName)> onWorkspaceChanged;
    // The user holding the editor's end (address, port) of a connection to us (peerAddress,
    // peerPort); nothing when unknown. The kernel's socket tables unless replaced.
    using PeerOwner = std::function<std::optional<uid_t>(
        quint32 address, quint16 port, quint32 peerAddress, quint16 peerPort)>;
    PeerOwner peerOwner;

    // Opens the listener; called once.
    QCoro::Task<StartResult> start();
    // Closes the listener and every connection and ends every waiting request with its fallback.
    // Returns at once; no callback fires afterwards.
    void stop();

    // Requests to the active window.
    // The reply's outcome: NoWindow when no window is connected (at once), NoAnswer when the window
    // stayed silent for `timeout` or the bridge stopped, else Answered (even without a readable
    // context).
    QCoro::Task<EditorReply> requestEditorContext(std::chrono::milliseconds timeout);
    QCoro::Task<wire::ToolResult> runTool(wire::ToolRequest tool, std::chrono::milliseconds timeout);
    QCoro::Task<EditResult> applyEdit(wire::EditorAction action, std::chrono::milliseconds timeout);
    QCoro::Task<OpenResult> openFile(wire::EditorAction action, std::chrono::milliseconds timeout);
    // What the active window last reported; false without one. Nothing is sent.
    QCoro::Task<bool> workspaceAccessGranted();

    // Commands; they return at once.
    void setWorkspaceAccess(bool granted);
    void setLanguage(const QString &tag);
    void showDiff(const wire::EditorAction &action);
    void apply(const std::vector<wire::EditorAction> &actions);
    void clear();

private:
    friend class detail::BridgeCore;
    void deliverPeerCount(int count);
    void deliverWorkspace(bool granted, const QString &name);

    QThread m_thread;
    detail::BridgeCore *m_core = nullptr; // lives on m_thread; deleted there
    std::atomic<bool> m_stopped { false }; // stop may come from any thread; read where callbacks run
};

} // namespace nubo
