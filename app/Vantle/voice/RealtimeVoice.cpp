#include "voice/RealtimeVoice.h"

#include "audio/AudioIO.h"
#include "audio/LevelMeter.h"
#include "text/L10n.h"
#include "voice/RealtimeVoiceError.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include <cmath>
#include <utility>

Q_LOGGING_CATEGORY(lcVoice, "vantle.voice")

namespace {

// The provider's fixed marker for passing a key in the WebSocket subprotocol list.
const QString kKeyProtocolPrefix = QStringLiteral("openai-insecure-api-key.");
const QString kRealtimeProtocol = QStringLiteral("realtime");

double steadyMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

RealtimeVoice::RealtimeVoice(QObject *parent)
    : RealtimeVoice(AudioFactory {}, Options {}, parent)
{ }

RealtimeVoice::RealtimeVoice(std::unique_ptr<VoiceAudio> audio, Options options, QObject *parent)
    : RealtimeVoice(AudioFactory {}, std::move(options), parent)
{
    m_audio = std::move(audio);
}

RealtimeVoice::RealtimeVoice(AudioFactory makeAudio, Options options, QObject *parent)
    : QObject(parent)
    , m_makeAudio(std::move(makeAudio))
    , m_options(std::move(options))
{
    m_handshakeTimer.setSingleShot(true);
    connect(&m_handshakeTimer, &QTimer::timeout, this, [this] {
        // A handshake that never finishes is a failed connection, and bounds the early sends.
        if (m_socket && m_socket->state() != QAbstractSocket::ConnectedState)
            dropped(m_socket);
    });
}

RealtimeVoice::~RealtimeVoice()
{
    onEnded = nullptr;
    stop();
}

double RealtimeVoice::now() const
{
    return m_options.clock ? m_options.clock() : steadyMs();
}

VoiceAudio &RealtimeVoice::device()
{
    // The client holds the devices itself, so every member of VoiceAudio reaches them as it is.
    if (!m_audio)
        m_audio = m_makeAudio ? m_makeAudio() : makeDeviceVoiceAudio();
    return *m_audio;
}

bool RealtimeVoice::isAcceptableUrl(const QString &rawUrl)
{
    const bool secure = rawUrl.startsWith(QLatin1String("wss://"));
    const bool plain = rawUrl.startsWith(QLatin1String("ws://"));
    if (!secure && !plain)
        return false;
    const QUrl url(rawUrl, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.scheme() != (secure ? "wss" : "ws"))
        return false;
    return secure || isLoopbackHost(url.host());
}

bool RealtimeVoice::isAcceptableSecret(const QString &secret)
{
    if (secret.isEmpty())
        return false;
    // An RFC 7230 token: anything else could break or extend the subprotocol header.
    for (QChar c : secret) {
        const char16_t u = c.unicode();
        const bool alnum = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (!alnum && !QStringView(u"!#$%&'*+-.^_`|~").contains(c))
            return false;
    }
    return true;
}

QCoro::Task<RealtimeVoice::StartOutcome> RealtimeVoice::start(nubo::wire::RealtimeCredentials credentials)
{
    stop();
    const quint64 generation = ++m_startGeneration;
    m_latestStart = generation;
    QPointer<RealtimeVoice> self(this);

    bool allowed = MicrophoneAccess::granted();
    if (m_options.requestMicrophone)
        allowed = co_await m_options.requestMicrophone();
    if (!self || generation != m_startGeneration)
        co_return StartOutcome::Superseded;
    if (!allowed)
        throw RealtimeVoiceError::microphoneDenied();

    const QString rawUrl = QString::fromStdString(credentials.url);
    const QString secret = QString::fromStdString(credentials.clientSecret);
    if (!isAcceptableUrl(rawUrl) || !isAcceptableSecret(secret))
        throw RealtimeVoiceError::badCredentials();

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    m_socket = socket;
    const quint64 conversation = ++m_conversation;
    m_pending.clear();

    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &message) {
        if (socket == m_socket)
            handle(RealtimeProtocol::parse(message));
    });
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket != m_socket)
            return;
        m_handshakeTimer.stop();
        flushPending();
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { dropped(socket); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this, socket](QAbstractSocket::SocketError) { dropped(socket); });
    // TLS errors are never ignored: the connection fails and counts as a drop.

    QWebSocketHandshakeOptions handshake;
    handshake.setSubprotocols({ kRealtimeProtocol, kKeyProtocolPrefix + secret });
    m_handshakeTimer.start(m_options.handshakeTimeout);
    socket->open(QNetworkRequest(QUrl(rawUrl, QUrl::StrictMode)), handshake);
    // Qt can report a failure before open returns (a request it cannot write, TLS missing): the
    // drop has ended this conversation already, and nothing is to be captured for it.
    if (!self)
        co_return StartOutcome::Superseded;
    if (socket != m_socket) {
        // Whatever the drop's handlers did, the socket's failure ended it; only a start made
        // meanwhile takes over.
        const bool byTheDrop = m_droppedConversation == conversation && m_latestStart == generation;
        co_return byTheDrop ? StartOutcome::Dropped : StartOutcome::Superseded;
    }

    VoiceAudio::PcmHandler onPCM = [this, meter = m_meter, conversation](const QByteArray &chunk) {
        // Audio thread: the meter has its own lock; the socket is only touched on its own thread.
        if (meter)
            meter->setInputLevel(LevelMeter::level(chunk));
        QMetaObject::invokeMethod(
            this,
            [this, conversation, event = RealtimeProtocol::appendAudio(chunk)] {
                if (conversation == m_conversation && m_socket)
                    send(event);
            },
            Qt::QueuedConnection);
    };
    // A device lost later ends this conversation, once; the report comes from the audio thread.
    VoiceAudio &audio = device();
    audio.setLostHandler([this, conversation](const QString &detail) {
        QMetaObject::invokeMethod(
            this, [this, conversation, detail] { audioLost(conversation, detail); }, Qt::QueuedConnection);
    });
    try {
        audio.start(std::move(onPCM));
    } catch (const AudioIO::Failure &failure) {
        stop();
        throw RealtimeVoiceError::audioUnavailable(failure.localizedDescription());
    }
    m_live = true;
    if (!audio.echoCancelled() && onNotice)
        onNotice(vantle::L10n::current().noEchoCancellation);
    co_return StartOutcome::Live;
}

void RealtimeVoice::stop()
{
    ++m_startGeneration; // a start still waiting gives way
    const bool capturing = m_audio && m_audio->isRunning();
    if (!m_socket && !capturing)
        return;
    if (m_audio)
        m_audio->stop();
    if (m_meter) {
        m_meter->clearSchedule();
        m_meter->setInputLevel(0);
    }
    if (m_socket) {
        QWebSocket *socket = m_socket;
        m_socket = nullptr;
        disconnect(socket, nullptr, this, nullptr);
        socket->close(QWebSocketProtocol::CloseCodeNormal);
        socket->deleteLater();
    }
    m_handshakeTimer.stop();
    m_pending.clear();
    ++m_conversation;
    m_playingItemID.reset();
    m_queuedMs = 0;
    m_live = false;
}

void RealtimeVoice::dropped(QWebSocket *socket)
{
    if (socket != m_socket)
        return; // a stopped or replaced conversation
    qCInfo(lcVoice) << "voice connection dropped, close code" << socket->closeCode();
    m_droppedConversation = m_conversation;
    stop();
    if (onEnded)
        onEnded(vantle::L10n::current().callDropped);
}

void RealtimeVoice::audioLost(quint64 conversation, const QString &detail)
{
    if (conversation != m_conversation || !m_live)
        return; // a stopped or replaced conversation
    qCWarning(lcVoice) << "voice audio lost:" << detail;
    stop();
    if (onEnded)
        onEnded(RealtimeVoiceError::audioUnavailable(detail).localizedDescription());
}

void RealtimeVoice::send(const QString &text)
{
    if (!m_socket)
        return;
    // Qt drops messages sent before the handshake is done; keep them for when it is.
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        m_pending.append(text);
        return;
    }
    m_socket->sendTextMessage(text);
}

void RealtimeVoice::flushPending()
{
    const QStringList pending = std::exchange(m_pending, {});
    for (const QString &text : pending)
        m_socket->sendTextMessage(text);
}

void RealtimeVoice::handle(const RealtimeProtocol::ServerEvent &event)
{
    using namespace RealtimeProtocol;
    if (const auto *delta = std::get_if<AudioDelta>(&event)) {
        play(*delta);
    } else if (const auto *assistant = std::get_if<AssistantTranscript>(&event)) {
        if (onAssistantTranscript)
            onAssistantTranscript(assistant->text);
    } else if (const auto *user = std::get_if<UserTranscript>(&event)) {
        if (onUserTranscript)
            onUserTranscript(user->text);
    } else if (const auto *calls = std::get_if<FunctionCalls>(&event)) {
        relay(calls->calls, m_conversation); // runs on; later events keep being handled
    } else if (const auto *error = std::get_if<Error>(&event)) {
        if (onNotice)
            onNotice(vantle::L10n::current().voicePrefix(error->message));
    } else if (std::holds_alternative<SpeechStarted>(event)) {
        interruptPlayback();
        if (onSpeechStarted)
            onSpeechStarted();
    }
}

void RealtimeVoice::play(const RealtimeProtocol::AudioDelta &delta)
{
    if (!m_playingItemID || *m_playingItemID != delta.itemID) {
        m_playingItemID = delta.itemID;
        m_playingContentIndex = delta.contentIndex;
        m_playingSince = now();
        m_scheduledMs = 0;
        m_itemQueueStart = m_queuedMs;
    }
    const double ms = device().play(delta.pcm);
    m_scheduledMs += ms;
    m_queuedMs += ms;
    if (m_meter)
        m_meter->scheduleOutput(delta.pcm, RealtimeProtocol::sampleRate);
}

void RealtimeVoice::interruptPlayback()
{
    if (!m_playingItemID)
        return;
    const QString itemID = *m_playingItemID;
    m_playingItemID.reset();
    VoiceAudio &audio = device();
    // What the learner heard of this item: what the speaker took beyond the speech queued ahead of
    // it, never more than the item itself. Network gaps, when the speaker idled, do not count.
    const double heard = std::clamp(audio.playedMs() - m_itemQueueStart, 0.0, m_scheduledMs);
    if (heard >= m_scheduledMs)
        return; // all of it has been played out
    // The played count can stop short of an item's end (speech held in the speaker's converters
    // counts only once more speech pushes it out). All of it handed over and its playing time
    // gone by: heard to the end.
    const double handed = audio.handedMs() - m_itemQueueStart;
    if (handed >= m_scheduledMs && now() - m_playingSince >= m_scheduledMs)
        return;
    audio.restartPlayback();
    m_queuedMs = audio.playedMs();
    if (m_meter)
        m_meter->clearSchedule();
    if (m_socket)
        send(RealtimeProtocol::truncate(
            itemID, m_playingContentIndex, static_cast<qint64>(std::trunc(heard))));
}

void RealtimeVoice::sendText(const QString &text)
{
    interruptPlayback();
    if (m_socket)
        send(RealtimeProtocol::userText(text));
    if (m_socket)
        send(RealtimeProtocol::createResponse());
}

QCoro::Task<> RealtimeVoice::relay(std::vector<RealtimeProtocol::FunctionCall> calls, quint64 conversation)
{
    QPointer<RealtimeVoice> self(this);
    // The conversation that asked is still the one going on.
    const auto asking = [&] { return self && self->m_socket && self->m_conversation == conversation; };
    for (const RealtimeProtocol::FunctionCall &call : calls) {
        // Once the learner hung up, nothing more runs for that conversation: no screenshot or
        // marks nobody asked for any more.
        if (!asking())
            co_return;
        QString output;
        if (self->onToolCall) {
            try {
                // A named task: g++ 12 mishandles temporaries inside a co_await expression.
                auto answering = self->onToolCall(call);
                output = co_await answering;
            } catch (...) {
                // The model waits for an answer to every call; a failed one still gets one.
                qCWarning(lcVoice) << "a function call failed:" << call.name;
                output = RealtimeProtocol::json({ { QStringLiteral("error"), QStringLiteral("tool failed") } });
            }
        } else {
            output = RealtimeProtocol::json({ { QStringLiteral("error"), QStringLiteral("tool unavailable") } });
        }
        // An answer belongs to the conversation that asked; after a stop or restart it is dropped.
        if (asking())
            self->send(RealtimeProtocol::functionOutput(call.callID, output));
    }
    if (asking())
        self->send(RealtimeProtocol::createResponse());
}
