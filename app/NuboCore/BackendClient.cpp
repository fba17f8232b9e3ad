#include "BackendClient.h"

#include "ListenerOwner.h"

#include <nubo/wire/Json.h>

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <stdexcept>

namespace nubo {

namespace {
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};
} // namespace

struct BackendClient::Shared
{
    quint16 port = 0;
    QByteArray authorization;
    Timeouts timeouts;
    // Deleted from the event loop: a health check's abort resumes its task inside the reply's own
    // signal, and when that task holds the last copy the manager must outlive the signal.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> network { new QNetworkAccessManager };
    qint64 expectedListenerPid = 0;
    bool listenerConfirmed = false;
    bool revoked = false;
};

namespace {

constexpr qint64 kMaxAnswerBytes = 64 * 1024 * 1024;

using ReplyHandle = std::unique_ptr<QNetworkReply, DeleteLater>;

QNetworkRequest makeRequest(const QUrl &url, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    // A redirect is an unexpected answer, never followed; nothing is cached or kept as a cookie.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    return request;
}

// Errors below the HTTP layer: no answer was read.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ConnectionRefusedError && error <= QNetworkReply::UnknownNetworkError)
        || (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError);
}

std::string_view view(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QByteArray encodeBody(const auto &record)
{
    const wire::EncodeResult encoded = wire::encode(record, wire::Side::App);
    if (!encoded)
        throw std::invalid_argument(encoded.error().message());
    return QByteArray::fromStdString(encoded.value());
}

void requireCanonical(const std::string &id)
{
    if (!BackendClient::isCanonicalUuid(id))
        throw BackendError::badResponse(0);
}

bool hasCanonicalId(const wire::Session &session)
{
    return BackendClient::isCanonicalUuid(session.id);
}

QString pathPart(const std::string &id)
{
    return QString::fromStdString(id);
}

} // namespace

BackendClient::BackendClient(quint16 port, QString token)
    : BackendClient(port, std::move(token), Timeouts {})
{ }

BackendClient::BackendClient(quint16 port, QString token, Timeouts timeouts)
    : shared_(std::make_shared<Shared>())
{
    shared_->port = port;
    shared_->authorization = "Bearer " + token.toUtf8();
    shared_->timeouts = timeouts;
    shared_->network->setProxy(QNetworkProxy::NoProxy);
    shared_->network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    shared_->network->setAutoDeleteReplies(false);
}

void BackendClient::expectListenerOwnedBy(qint64 childPid)
{
    shared_->expectedListenerPid = childPid;
    shared_->listenerConfirmed = false;
}

bool BackendClient::confirmListener()
{
    if (shared_->expectedListenerPid == 0 || shared_->listenerConfirmed)
        return true;
    shared_->listenerConfirmed
        = ListenerOwner::listenerBelongsTo(shared_->expectedListenerPid, shared_->port);
    return shared_->listenerConfirmed;
}

void BackendClient::revoke()
{
    if (shared_->revoked)
        return;
    shared_->revoked = true;
    // Requests under way end too, from the event loop: their tasks resume and see the revocation
    // there, not inside this call, so the caller is not re-entered by them.
    const auto replies = shared_->network->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    for (QNetworkReply *reply : replies)
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

bool BackendClient::isRevoked() const
{
    return shared_->revoked;
}

void BackendClient::requireLive() const
{
    if (shared_->revoked)
        throw BackendError::unreachable();
}

QUrl BackendClient::baseUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(shared_->port);
    url.setPath(QStringLiteral("/api/v1"));
    return url;
}

bool BackendClient::isCanonicalUuid(std::string_view id)
{
    if (id.size() != 36)
        return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

QCoro::Task<bool> BackendClient::isHealthy() const
{
    const std::shared_ptr<Shared> shared = shared_;
    QUrl url = baseUrl();
    url.setPath(url.path() + QStringLiteral("/health"));
    ReplyHandle reply(shared->network->get(makeRequest(url, shared->timeouts.health)));
    // The status alone is the answer. The body is never waited for, so whatever holds the port
    // cannot keep the check open or fill memory with an endless one.
    int status = 0;
    const QMetaObject::Connection watch = QObject::connect(
        reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&status, raw = reply.get()] {
            const QVariant code = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status == 0 && code.isValid()) {
                status = code.toInt();
                // From the event loop: Qt reports an error answer right after this signal, and an
                // abort inside it makes Qt report the reply's end twice.
                QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
            }
        });
    co_await reply.get();
    QObject::disconnect(watch);
    if (status == 0 && reply->error() == QNetworkReply::NoError)
        status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    co_return status == 200;
}

template<class Answer>
QCoro::Task<Answer> BackendClient::post(QString path, QByteArray body, bool (*wellFormed)(const Answer &))
{
    const std::shared_ptr<Shared> shared = shared_;
    requireLive();
    if (!confirmListener())
        throw BackendError::unreachable();
    QUrl url = baseUrl();
    url.setPath(url.path() + QLatin1Char('/') + path);
    QNetworkRequest request = makeRequest(url, shared->timeouts.post);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Authorization", shared->authorization);
    ReplyHandle reply(shared->network->post(request, body));
    // No answer of the API comes near this; a backend gone wrong must not fill the app's memory.
    bool tooLarge = false;
    const QMetaObject::Connection watch = QObject::connect(reply.get(), &QNetworkReply::downloadProgress,
        reply.get(), [&tooLarge, raw = reply.get()](qint64 received, qint64) {
            if (received > kMaxAnswerBytes && !tooLarge) {
                tooLarge = true;
                raw->abort();
            }
        });
    co_await reply.get();
    QObject::disconnect(watch);
    if (shared->revoked)
        throw BackendError::unreachable();

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
    if (tooLarge)
        throw BackendError::badResponse(status);
    if (isTransportError(reply->error()))
        throw BackendError::unreachable();
    const QByteArray answer = reply->readAll();
    if (status >= 200 && status <= 299) {
        wire::Result<Answer> decoded = wire::decode<Answer>(view(answer), wire::Mode::Lenient);
        if (!decoded || (wellFormed && !wellFormed(decoded.value())))
            throw BackendError::badResponse(status);
        co_return std::move(decoded).value();
    }
    const wire::Result<wire::APIErrorBody> envelope
        = wire::decode<wire::APIErrorBody>(view(answer), wire::Mode::Lenient);
    if (!envelope)
        throw BackendError::badResponse(status);
    throw BackendError::api(status, envelope->code, envelope->message);
}

QCoro::Task<wire::Session> BackendClient::createSession(wire::LearnerLevel level, std::string spokenLanguage)
{
    const wire::CreateSessionRequest request { std::string(wire::toText(level)), std::move(spokenLanguage) };
    // Every later call puts the id into its path; one that could not go there would make each of
    // them fail on its own, so the session is refused here, where the retry and failure paths are.
    co_return co_await post<wire::Session>(QStringLiteral("sessions"), encodeBody(request), &hasCanonicalId);
}

QCoro::Task<wire::Turn> BackendClient::createTurn(std::string sessionId, std::string utterance,
    std::optional<wire::Screenshot> screenshot, std::optional<wire::EditorContext> editorContext,
    bool workspaceAccess, bool editorConnected)
{
    requireLive();
    requireCanonical(sessionId);
    const wire::CreateTurnRequest request { std::move(utterance), std::move(screenshot),
        std::move(editorContext), workspaceAccess, editorConnected };
    co_return co_await post<wire::Turn>(
        QStringLiteral("sessions/%1/turns").arg(pathPart(sessionId)), encodeBody(request));
}

QCoro::Task<wire::Turn> BackendClient::submitToolResults(
    std::string sessionId, std::string turnId, std::vector<wire::ToolResult> results)
{
    requireLive();
    requireCanonical(sessionId);
    requireCanonical(turnId);
    const wire::SubmitToolResultsRequest request { std::move(results) };
    co_return co_await post<wire::Turn>(
        QStringLiteral("sessions/%1/turns/%2/tool-results").arg(pathPart(sessionId), pathPart(turnId)),
        encodeBody(request));
}

QCoro::Task<wire::RealtimeCredentials> BackendClient::createRealtimeCredentials(std::string sessionId)
{
    requireLive();
    requireCanonical(sessionId);
    co_return co_await post<wire::RealtimeCredentials>(
        QStringLiteral("sessions/%1/realtime").arg(pathPart(sessionId)), QByteArrayLiteral("{}"));
}

} // namespace nubo
