#pragma once

#include "BackendError.h"

#include <nubo/wire/Records.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nubo {

// The app's HTTP client of the local backend's API at http://127.0.0.1:<port>/api/v1. Every call
// but the health check carries the device token as a bearer credential; every failure is a
// BackendError. Copies share one connection pool; use them on the thread that made the first.
class BackendClient
{
public:
    // Inactivity limits: a request fails when nothing arrives for this long.
    struct Timeouts
    {
        std::chrono::milliseconds health = std::chrono::seconds(1);
        std::chrono::milliseconds post = std::chrono::seconds(60);
    };

    BackendClient(quint16 port, QString token);
    BackendClient(quint16 port, QString token, Timeouts timeouts);

    // Before the first request that carries the token, the client checks that the socket
    // listening on the port is held by `childPid` (the backend this app started). Without this
    // call no check is made.
    void expectListenerOwnedBy(qint64 childPid);
    // Runs that check now (once it has passed it is not repeated): false when another process
    // holds the port, in which case no request with the token is ever sent and the start must be
    // treated as failed.
    bool confirmListener();

    // For a client made for one backend child, once that child stopped or exited: from now on every
    // call that carries the token fails at once with `unreachable` and sends nothing, in this copy and
    // every other; a request still waiting is abandoned the same way. Whatever holds the port next
    // never sees the token. Cannot be undone.
    void revoke();
    bool isRevoked() const;

    // True exactly when GET /health answers 200; never fails.
    QCoro::Task<bool> isHealthy() const;

    QCoro::Task<wire::Session> createSession(wire::LearnerLevel level, std::string spokenLanguage);
    QCoro::Task<wire::Turn> createTurn(std::string sessionId, std::string utterance,
        std::optional<wire::Screenshot> screenshot, std::optional<wire::EditorContext> editorContext,
        bool workspaceAccess, bool editorConnected);
    QCoro::Task<wire::Turn> submitToolResults(
        std::string sessionId, std::string turnId, std::vector<wire::ToolResult> results);
    QCoro::Task<wire::RealtimeCredentials> createRealtimeCredentials(std::string sessionId);

    QUrl baseUrl() const;
    // 8-4-4-4-12 hexadecimal digits: the only ids that are put into a request path.
    static bool isCanonicalUuid(std::string_view id);

private:
    struct Shared;
    // `wellFormed`, when given, checks a decoded answer beyond its shape; one it refuses is a bad
    // response.
    template<class Answer>
    QCoro::Task<Answer> post(QString path, QByteArray body, bool (*wellFormed)(const Answer &) = nullptr);
    void requireLive() const;

    std::shared_ptr<Shared> shared_;
};

} // namespace nubo
