#pragma once
// The app's one application state: everything the panel's views read (phase, transcript, notice,
// pending edit, readouts, settings), the services it owns, and the operations that bring the app
// up and down. Main thread only.
//
// Members are split by concern across files, all of this one class:
//   AppState.cpp          creation, published properties, voice callbacks, orb mode
//   AppStateSettings.cpp  setters of the learner's settings and their change handlers, language
//   AppStateBoot.cpp      boot, backend start and readiness wait, restart after a loss, key saving,
//                         install, shutdown
//   AppStatePreview.cpp   sample scenes
//   AppStateSession.cpp   transcript recording and the session reset
//   AppStateVoiceTools.cpp  answers to the voice model's function calls
// The consultation and live-voice paths add their own AppState*.cpp files and their members in
// the marked sections below.

#include "state/PendingEdit.h"
#include "state/Phase.h"
#include "state/SerialGate.h"
#include "state/SettingsStore.h"
#include "state/TranscriptModel.h"

#include "install/ExtensionInstaller.h"
#include "screen/ScreenCapture.h"
#include "speech/SpeechBounds.h"
#include "speech/SpeechListener.h"
#include "text/AppLanguage.h"
#include "text/Strings.h"
#include "voice/RealtimeVoice.h"

#include <NuboCore/BackendClient.h>
#include <NuboCore/BackendProcess.h>
#include <NuboCore/KeyStore.h>
#include <NuboCore/RealtimeProtocol.h>
#include <nubo/wire/Records.h>

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class LevelMeter;
class ScreenOverlay;
class Speaker;
class VoiceAudio;

namespace nubo {
class EditorBridge;
}

namespace vantle {

class AppState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application state is made by the application shell.")

    Q_PROPERTY(vantle::PhaseKind phaseKind READ phaseKind NOTIFY phaseChanged)
    Q_PROPERTY(QString phaseMessage READ phaseMessage NOTIFY phaseChanged)
    Q_PROPERTY(vantle::OrbMode orbMode READ orbMode NOTIFY orbModeChanged)
    Q_PROPERTY(QString notice READ noticeText NOTIFY noticeChanged)
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY noticeChanged)
    Q_PROPERTY(vantle::PendingEdit pendingEdit READ pendingEditValue NOTIFY pendingEditChanged)
    Q_PROPERTY(bool hasPendingEdit READ hasPendingEdit NOTIFY pendingEditChanged)
    Q_PROPERTY(vantle::TranscriptModel *lines READ lines CONSTANT)
    Q_PROPERTY(int editorWindows READ editorWindows NOTIFY editorWindowsChanged)
    Q_PROPERTY(bool projectAccess READ projectAccess NOTIFY projectAccessChanged)
    Q_PROPERTY(QString projectName READ projectName NOTIFY projectNameChanged)
    Q_PROPERTY(bool installingExtension READ installingExtension NOTIFY installingExtensionChanged)
    Q_PROPERTY(bool hasAPIKey READ hasAPIKey NOTIFY hasAPIKeyChanged)
    Q_PROPERTY(bool consulting READ consulting NOTIFY consultingChanged)
    Q_PROPERTY(bool canTalk READ canTalk NOTIFY canTalkChanged)
    Q_PROPERTY(bool setupComplete READ setupComplete WRITE setSetupComplete NOTIFY setupCompleteChanged)
    Q_PROPERTY(bool showingSettings READ showingSettings WRITE setShowingSettings NOTIFY showingSettingsChanged)
    Q_PROPERTY(bool shareScreen READ shareScreen WRITE setShareScreen NOTIFY shareScreenChanged)
    Q_PROPERTY(bool saveTranscript READ saveTranscript WRITE setSaveTranscript NOTIFY saveTranscriptChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    // "beginner", "intermediate" or "advanced"; another text is ignored.
    Q_PROPERTY(QString level READ levelText WRITE setLevelText NOTIFY levelChanged)
    // "en-US", "es-ES" or "pt-BR"; another text is ignored.
    Q_PROPERTY(QString language READ languageTagText WRITE setLanguageTag NOTIFY languageChanged)

public:
    using PhaseKind = vantle::PhaseKind;
    using OrbMode = vantle::OrbMode;
    using Phase = vantle::Phase;
    using Line = vantle::Line;
    using PendingEdit = vantle::PendingEdit;

    enum class PreviewScene { liveConversation, noEditor, proposedEdit, setupLanguage, setupLevel, setupKey };
    Q_ENUM(PreviewScene)

    // The outcome of one tutor consultation.
    struct Consultation
    {
        nubo::wire::Turn turn;
        bool projectAccess = false;
        QStringList opened;
        QStringList openFailed;
        // Marks were actually drawn on the screen for this turn.
        bool drewOnScreen = false;
    };

    // What became of a request to apply the pending edit.
    struct EditResult
    {
        bool applied = false;
        std::optional<QString> reason;
    };

    // Every seam of the state. Later paths add theirs here.
    struct Options
    {
        // Null: an empty store in memory (nothing persists).
        std::shared_ptr<SettingsStore> settings;
        // Empty: the app's support folder (device token, backend files).
        QString supportDirectory;
        // Null: the process's store.
        nubo::KeyStore *keyStore = nullptr;
        quint16 bridgePort = 7338;
        ExtensionInstaller::Layout installerLayout = ExtensionInstaller::systemLayout();
        // The backend program; an empty answer means none was found. Empty function: VANTLE_BACKEND
        // or the program shipped with the app.
        std::function<QString()> locateProgram;
        nubo::BackendProcess::Timing backendTiming;
        int healthAttempts = 50;
        std::chrono::milliseconds healthPause { 100 };
        nubo::BackendClient::Timeouts backendTimeouts;
        // A backend child that ends without being asked is started again, at most `limit` times
        // within `window`; one more end in that window is given up on.
        struct BackendRestarts
        {
            int limit = 3;
            std::chrono::milliseconds window { 60000 };
            // When an end came. Empty: the steady clock.
            std::function<std::chrono::steady_clock::time_point()> clock;
        };
        BackendRestarts backendRestarts;
        // Makes the voice's audio devices at its first start. Empty: the desktop's devices.
        std::function<std::unique_ptr<VoiceAudio>()> voiceAudio;
        RealtimeVoice::Options voiceOptions;
        SpeechListener::Options listenerOptions;
        // QTextToSpeech plugin of the speaker; empty: its own choice.
        QString speakerEngine;
        SpeechBounds speakerBounds;

        // The consultation's waits on the editor.
        struct EditorTimeouts
        {
            std::chrono::milliseconds context { 1500 };
            std::chrono::milliseconds lookup { 10000 };
            std::chrono::milliseconds openFile { 6000 };
            std::chrono::milliseconds applyEdit { 5000 };
        };
        EditorTimeouts editorTimeouts;
        // The screenshot of a consultation (longest side, JPEG quality). Empty: ScreenCapture::capture.
        std::function<QCoro::Task<ScreenCapture::Result>(double maxDimension, double quality)> capture;
        // Reads a typed question's reply aloud and silences it. Either empty: the state's Speaker.
        std::function<void(const QString &text, const QString &languageTag, std::function<void()> onFinish)> speak;
        std::function<void()> stopSpeaking;
        // The transcript file's clock, time zone and locale. Empty, invalid, none: the system's.
        std::function<QDateTime()> transcriptClock;
        QTimeZone transcriptZone;
        std::optional<QLocale> transcriptLocale;
    };

    explicit AppState(Options options, QObject *parent = nullptr);
    ~AppState() override;

    // --- published state --------------------------------------------------------------------
    const Phase &phase() const { return phase_; }
    PhaseKind phaseKind() const { return phase_.kind; }
    QString phaseMessage() const { return phase_.message; }
    const std::optional<QString> &notice() const { return notice_; }
    QString noticeText() const { return notice_.value_or(QString()); }
    bool hasNotice() const { return notice_.has_value(); }
    const std::optional<PendingEdit> &pendingEdit() const { return pendingEdit_; }
    PendingEdit pendingEditValue() const { return pendingEdit_.value_or(PendingEdit {}); }
    bool hasPendingEdit() const { return pendingEdit_.has_value(); }
    TranscriptModel *lines() const { return lines_; }
    int editorWindows() const { return editorWindows_; }
    bool projectAccess() const { return projectAccess_; }
    QString projectName() const { return projectName_; }
    bool installingExtension() const { return installingExtension_; }
    bool hasAPIKey() const { return hasAPIKey_; }
    bool consulting() const { return consulting_; }
    bool setupComplete() const { return setupComplete_; }
    bool showingSettings() const { return showingSettings_; }
    bool shareScreen() const { return shareScreen_; }
    bool saveTranscript() const { return saveTranscript_; }
    bool compact() const { return compact_; }
    QString draft() const { return draft_; }
    nubo::wire::LearnerLevel level() const { return level_; }
    QString levelText() const;
    AppLanguage language() const { return language_; }
    QString languageTagText() const { return languageTag(language_); }
    OrbMode orbMode() const { return orbModeFor(phase_, consulting_); }
    // A talk action is allowed: always in a sample state; otherwise never while starting, needing
    // a key, listening or thinking, and else exactly when a backend client exists.
    bool canTalk() const;

    // Every setter stores, notifies and runs the property's handler, also for an equal value.
    void setPhase(const Phase &phase);
    void setNotice(std::optional<QString> notice);
    void setPendingEdit(std::optional<PendingEdit> edit);
    void setConsulting(bool consulting);
    void setSetupComplete(bool value);
    void setShowingSettings(bool value);
    void setShareScreen(bool value);
    void setSaveTranscript(bool value);
    void setCompact(bool value);
    void setDraft(const QString &value);
    void setLevel(nubo::wire::LearnerLevel level);
    void setLevelText(const QString &text);
    void setLanguage(AppLanguage language);
    void setLanguageTag(const QString &tag);

    // --- services the views reach -----------------------------------------------------------
    nubo::EditorBridge *bridge() const { return bridge_.get(); }
    LevelMeter *meter() const { return meter_.get(); }
    SpeechListener *listener() const { return listener_; }
    const ExtensionInstaller &installer() const { return installer_; }
    // Where the provider key is kept: the keyring or the private file, chosen at the first use.
    nubo::KeyStore::Backend keyStoreBackend() const { return keyStore().backend(); }
    // Where the saved conversations go.
    QString transcriptFolder() const;

    // --- operations -------------------------------------------------------------------------
    // Token, editor bridge, keys, setup flag, panel size, backend. Once per state; a second call
    // returns at once.
    QCoro::Task<void> boot();
    // Stores the trimmed key and restarts the backend with it. False when the store refused it;
    // for a key that is empty after trimming, hasAPIKey (nothing is written).
    QCoro::Task<bool> saveAPIKey(QString key);
    // One run of the editor-extension installer; a call while one runs returns at once.
    QCoro::Task<void> installExtension();
    // Stops overlay, voice, speech, bridge and backend child; nothing resumes afterwards.
    void shutdown();
    // For a process that ends without shutdown() (its display went away): only the backend child
    // is stopped, blocking, and its pid file removed. Touches nothing that needs the display.
    void stopBackendBlocking();
    bool isShuttingDown() const { return shuttingDown_; }
    void applyPreview(PreviewScene scene, bool compact);
    bool isPreview() const { return isPreview_; }
    int previewSetupStep() const { return previewSetupStep_; }

    // --- for tests --------------------------------------------------------------------------
    RealtimeVoice *voiceForTesting() const { return voice_; }
    nubo::BackendProcess *backendForTesting() const { return backend_.get(); }
    bool hasClientForTesting() const { return client_.has_value(); }
    bool clientRevokedForTesting() const { return client_ && client_->isRevoked(); }
    const nubo::APIKeys &keysForTesting() const { return keys_; }
    quint64 sessionEpochForTesting() const { return sessionEpoch_; }
    VoiceAudio *voiceAudioForTesting() const;
    ScreenOverlay *overlayForTesting() const { return overlay_; }
    // Null until the first reply is read aloud.
    Speaker *speakerForTesting() const { return speaker_; }
    // The health checks and pauses of the latest backend start's readiness wait.
    struct HealthWait
    {
        int checks = 0;
        int pauses = 0;
    };
    HealthWait healthWaitForTesting() const { return healthWait_; }

    // --- consultation, typed questions, transcript (AppStateConsultation.cpp) ----------------
    // One question to the tutor with the editor's context and, when shared, a screenshot; the
    // turn's actions are carried out. Throws when no backend is connected or the turn failed.
    QCoro::Task<Consultation> consultTutor(QString question);
    // The held session, or a new one at the current level and language.
    QCoro::Task<nubo::wire::Session> currentSession(nubo::BackendClient client);
    // A typed question outside a live conversation: asked, recorded, spoken.
    QCoro::Task<void> sendTyped(QString text);
    // The composer's draft: into the live conversation, or as a typed question.
    QCoro::Task<void> sendDraft();
    QCoro::Task<EditResult> applyPendingEdit(bool byVoice);
    // Appends to the day's transcript file while saving is on.
    void writeTranscript(QStringView label, const QString &text);
    void setSessionForTesting(std::optional<nubo::wire::Session> session) { session_ = std::move(session); }
    const std::optional<nubo::wire::Session> &sessionForTesting() const { return session_; }

    // --- live voice (AppStateLiveVoice.cpp) -------------------------------------------------
    // The talk action: ends a conversation or dictation, or starts one.
    Q_INVOKABLE void toggleListening();
    // The same action, awaited; and the live start alone, with its result.
    QCoro::Task<void> toggleListeningForTesting() { return runToggleListening(); }
    QCoro::Task<bool> startLiveConversationForTesting() { return startLiveConversation(); }

signals:
    void phaseChanged();
    void orbModeChanged();
    void noticeChanged();
    void pendingEditChanged();
    void editorWindowsChanged();
    void projectAccessChanged();
    void projectNameChanged();
    void installingExtensionChanged();
    void hasAPIKeyChanged();
    void consultingChanged();
    void setupCompleteChanged();
    void showingSettingsChanged();
    void shareScreenChanged();
    void saveTranscriptChanged();
    void compactChanged();
    void draftChanged();
    void levelChanged();
    void languageChanged();
    // The backend client was set or cleared: whether talking is possible may have changed.
    void clientChanged();
    // On every phase write and every clientChanged.
    void canTalkChanged();

private:
    // AppState.cpp
    void installVoiceCallbacks();
    static QCoro::Task<QString> answerToolCall(QPointer<AppState> state, RealtimeProtocol::FunctionCall call);
    void setEditorWindows(int count);
    void setProjectAccess(bool granted);
    void setProjectName(const QString &name);
    void setHasAPIKey(bool value);
    void setInstallingExtension(bool value);
    void setClient(std::optional<nubo::BackendClient> client);
    Speaker &speaker();
    const Strings &texts() const;
    QString supportDirectory() const;
    // The failure of a backend that does not answer, naming the folder its log is in.
    QString backendNoResponse() const;
    nubo::KeyStore &keyStore() const;

    // AppStateBoot.cpp
    // `afterLoss`: the start replaces a child that ended by itself, and leaves a failure or a
    // dictation the panel shows in place (the new client is set behind it).
    QCoro::Task<void> startBackend(bool afterLoss = false);
    // The current client's child ended without being asked: started again, or given up on.
    void backendLost(qint64 pid, int exitCode, QProcess::ExitStatus status);
    // False once the state must not write any more: shutting down.
    bool stillWanted() const { return !shuttingDown_; }

    // AppStateSession.cpp
    void record(const QString &text, bool fromNubo);
    void resetSession();

    // AppStateConsultation.cpp
    // A screenshot when `allowed` and sharing is on; a failed capture leaves a notice.
    QCoro::Task<std::optional<ScreenCapture::Shot>> captureScreen(bool allowed);
    // Raising counts overlapping consultations; the last one out lowers `consulting`.
    void enterConsultation();
    void leaveConsultation();
    void speakReply(const QString &text, std::function<void()> onFinish);
    void stopSpeaking();
    // Follows the backend child: a client made for a child is revoked once that child ends.
    void watchBackend();
    void revokeClient();

    // AppStateLiveVoice.cpp
    QCoro::Task<void> runToggleListening();
    QCoro::Task<bool> startLiveConversation();
    // A conversation whose backend went away ends as a dropped one, with its notice.
    void dropLiveConversation();

    // AppStateVoiceTools.cpp
    QCoro::Task<QString> runVoiceTool(RealtimeProtocol::FunctionCall call);

    Options options_;
    std::shared_ptr<SettingsStore> settings_;

    Phase phase_;
    TranscriptModel *lines_ = nullptr;
    int editorWindows_ = 0;
    std::optional<QString> notice_;
    std::optional<PendingEdit> pendingEdit_;
    bool expandedForEdit_ = false;
    bool consulting_ = false;
    bool hasAPIKey_ = false;
    bool setupComplete_ = false;
    QString draft_;
    bool showingSettings_ = false;
    nubo::wire::LearnerLevel level_ = nubo::wire::LearnerLevel::Beginner;
    AppLanguage language_ = AppLanguage::english;
    bool shareScreen_ = false;
    bool saveTranscript_ = false;
    bool installingExtension_ = false;
    bool compact_ = false;
    bool projectAccess_ = false;
    QString projectName_;

    std::unique_ptr<LevelMeter> meter_;
    SpeechListener *listener_ = nullptr;
    Speaker *speaker_ = nullptr; // made on first use
    RealtimeVoice *voice_ = nullptr;
    ScreenOverlay *overlay_ = nullptr;
    ExtensionInstaller installer_;

    std::unique_ptr<nubo::EditorBridge> bridge_;
    std::unique_ptr<nubo::BackendProcess> backend_;
    std::optional<nubo::BackendClient> client_;
    // The child that client_ was made for; 0 without one.
    qint64 clientPid_ = 0;
    // Consultations running now.
    int consultations_ = 0;
    std::optional<nubo::wire::Session> session_;
    QString deviceToken_;
    bool isPreview_ = false;
    int previewSetupStep_ = 0;
    nubo::APIKeys keys_;

    bool shuttingDown_ = false;
    bool booted_ = false;
    // Bumped by every session reset and backend start: a session created across one is not kept.
    quint64 sessionEpoch_ = 0;
    // Bumped by every backend start: an overtaken start writes nothing.
    quint64 startGeneration_ = 0;
    // Bumped by every stored key: boot's slower load does not overwrite a newer key.
    quint64 keysGeneration_ = 0;
    SerialGate keyWrites_;
    // When the latest unexpected ends of the backend came, oldest first, within the restart window.
    std::deque<std::chrono::steady_clock::time_point> backendLosses_;
    // The backend ended too often and is not started again until a key is saved: a question that
    // fails because of it keeps the phase that says so.
    bool backendGivenUp_ = false;
    HealthWait healthWait_;
    // A talk action is stopping a dictation or starting the recognizer: further ones are ignored.
    bool talkBusy_ = false;
};

} // namespace vantle
