#pragma once

#include "speech/MicrophoneAccess.h"
#include "voice/VoiceAudio.h"

#include <NuboCore/RealtimeProtocol.h>
#include <nubo/wire/Records.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LevelMeter;
class QWebSocket;

// The live voice conversation with the provider's realtime speech service: one WebSocket per
// conversation, the microphone streamed into it, the model's speech played with barge-in, both
// transcripts and the model's function calls handed to the owner. Main thread only.
class RealtimeVoice : public QObject
{
    Q_OBJECT
public:
    enum class StartOutcome {
        Live,
        Superseded, // a stop or a newer start came first; nothing is left open
        Dropped, // the socket failed while it opened; onEnded has said so and nothing is left open
    };

    struct Options
    {
        // Asks for microphone access and waits for the answer; empty: the platform check.
        std::function<QCoro::Task<bool>()> requestMicrophone;
        std::chrono::milliseconds handshakeTimeout { 60000 };
        // Milliseconds on a steady clock.
        std::function<double()> clock;
    };

    static constexpr qint64 kMaxMessageBytes = 16 * 1024 * 1024;

    // Makes the microphone and speaker; asked once, at the first start that opens them.
    using AudioFactory = std::function<std::unique_ptr<VoiceAudio>()>;

    // The desktop's devices.
    explicit RealtimeVoice(QObject *parent = nullptr);
    // Devices from `makeAudio` (empty: the desktop's), made only when a conversation first needs them.
    RealtimeVoice(AudioFactory makeAudio, Options options, QObject *parent = nullptr);
    // These devices from the start.
    RealtimeVoice(std::unique_ptr<VoiceAudio> audio, Options options, QObject *parent = nullptr);
    ~RealtimeVoice() override;

    // Ends any conversation and opens a new one. Throws RealtimeVoiceError.
    QCoro::Task<StartOutcome> start(nubo::wire::RealtimeCredentials credentials);
    // Ends the conversation silently. Safe at any time.
    void stop();
    // Puts the learner's typed text into the conversation, interrupting the model first.
    void sendText(const QString &text);

    bool isLive() const { return m_live; }
    // The devices, once made; null before the first start that needed them.
    VoiceAudio *audio() const { return m_audio.get(); }
    // The owner's meter, shared with the orb; may be null.
    void setMeter(LevelMeter *meter) { m_meter = meter; }

    std::function<void(const QString &)> onUserTranscript;
    std::function<void(const QString &)> onAssistantTranscript;
    std::function<void()> onSpeechStarted;
    std::function<QCoro::Task<QString>(RealtimeProtocol::FunctionCall)> onToolCall;
    std::function<void(const QString &)> onNotice;
    std::function<void(std::optional<QString>)> onEnded;

    // The credential checks made before anything opens.
    static bool isAcceptableUrl(const QString &rawUrl);
    static bool isAcceptableSecret(const QString &secret);

private:
    void handle(const RealtimeProtocol::ServerEvent &event);
    void play(const RealtimeProtocol::AudioDelta &delta);
    void interruptPlayback();
    QCoro::Task<> relay(std::vector<RealtimeProtocol::FunctionCall> calls, quint64 conversation);
    void send(const QString &text);
    void flushPending();
    void dropped(QWebSocket *socket);
    void audioLost(quint64 conversation, const QString &detail);
    double now() const;
    VoiceAudio &device();

    AudioFactory m_makeAudio;
    std::unique_ptr<VoiceAudio> m_audio;
    Options m_options;
    LevelMeter *m_meter = nullptr;

    QWebSocket *m_socket = nullptr;
    QStringList m_pending; // sends made before the socket connected, in order
    QTimer m_handshakeTimer;
    quint64 m_conversation = 0; // the current conversation; chunks and relays of older ones are dropped
    quint64 m_startGeneration = 0; // the latest start or stop; an earlier start yields to it
    quint64 m_latestStart = 0; // the generation the latest start took
    quint64 m_droppedConversation = 0; // the latest conversation its own socket's failure ended
    bool m_live = false;

    // Barge-in reckoning for the item being played.
    std::optional<QString> m_playingItemID;
    qint64 m_playingContentIndex = 0;
    double m_playingSince = 0;
    double m_scheduledMs = 0;
    double m_itemQueueStart = 0; // queued milliseconds ahead of the item's first chunk
    double m_queuedMs = 0; // all speech handed to the speaker since it last restarted
};
