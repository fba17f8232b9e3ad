#include "state/AppState.h"

#include "state/VoiceToolAnswer.h"

#include "audio/LevelMeter.h"
#include "screen/ScreenOverlay.h"
#include "speech/Speaker.h"
#include "text/L10n.h"
#include "views/rules/ShownPath.h"

#include <NuboCore/DeviceToken.h>
#include <NuboCore/EditorBridge.h>

namespace vantle {

namespace {

// The stored settings as creation reads them: exact strings, and a Boolean either as stored
// (shareScreen) or by the store's Boolean reading of whatever is there.
nubo::wire::LearnerLevel storedLevel(const SettingsStore &settings)
{
    const QVariant value = settings.value(SettingKeys::learnerLevel);
    if (value.typeId() != QMetaType::QString)
        return nubo::wire::LearnerLevel::Beginner;
    return nubo::wire::learnerLevelFromText(value.toString().toStdString())
        .value_or(nubo::wire::LearnerLevel::Beginner);
}

AppLanguage storedLanguage(const SettingsStore &settings)
{
    const QVariant value = settings.value(SettingKeys::spokenLanguage);
    if (value.typeId() != QMetaType::QString)
        return AppLanguage::english;
    return appLanguageFromTag(value.toString()).value_or(AppLanguage::english);
}

bool storedStrictBool(const SettingsStore &settings, const QString &key)
{
    const QVariant value = settings.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

bool storedBoolReading(const SettingsStore &settings, const QString &key)
{
    return settings.value(key).toBool();
}

} // namespace

AppState::AppState(Options options, QObject *parent)
    : QObject(parent)
    , options_(std::move(options))
    , settings_(options_.settings ? options_.settings : std::make_shared<MemorySettingsStore>())
    , installer_(options_.installerLayout)
{
    lines_ = new TranscriptModel(this);
    meter_ = std::make_unique<LevelMeter>();
    listener_ = new SpeechListener(options_.listenerOptions, this);
    // The devices are made at the first start, so making the state touches none.
    voice_ = new RealtimeVoice(options_.voiceAudio, options_.voiceOptions, this);
    overlay_ = new ScreenOverlay(this);

    level_ = storedLevel(*settings_);
    language_ = storedLanguage(*settings_);
    L10n::setCurrent(language_);
    shareScreen_ = storedStrictBool(*settings_, SettingKeys::shareScreen);
    saveTranscript_ = storedBoolReading(*settings_, SettingKeys::saveTranscript);
    compact_ = storedBoolReading(*settings_, SettingKeys::compactPanel);
    setupComplete_ = storedBoolReading(*settings_, SettingKeys::setupComplete);

    voice_->setMeter(meter_.get());
    installVoiceCallbacks();
    connect(this, &AppState::clientChanged, this, &AppState::canTalkChanged);
}

AppState::~AppState()
{
    // The bridge's callbacks and the voice's point at this object; neither may outlive it.
    if (bridge_) {
        bridge_->onPeerCountChanged = nullptr;
        bridge_->onWorkspaceChanged = nullptr;
    }
    voice_->onUserTranscript = nullptr;
    voice_->onAssistantTranscript = nullptr;
    voice_->onSpeechStarted = nullptr;
    voice_->onNotice = nullptr;
    voice_->onEnded = nullptr;
    // The voice is a child and goes after the members; its capture thread writes into the meter
    // until capture stops, so capture stops here, while the meter is still there.
    voice_->stop();
    voice_->setMeter(nullptr);
    // A child still running is ended here, bounded, with its pid file.
    if (backend_)
        backend_->stopBlocking();
}

void AppState::installVoiceCallbacks()
{
    QPointer<AppState> self(this);
    voice_->onUserTranscript = [self](const QString &text) {
        if (self)
            self->record(text, false);
    };
    voice_->onAssistantTranscript = [self](const QString &text) {
        if (self)
            self->record(text, true);
    };
    voice_->onSpeechStarted = [self] {
        // With no edit pending nothing is written: the learner speaking changes nothing then.
        if (!self || !self->pendingEdit_)
            return;
        PendingEdit edit = *self->pendingEdit_;
        edit.learnerSpokeAfter = true;
        self->setPendingEdit(std::move(edit));
    };
    voice_->onNotice = [self](const QString &text) {
        if (self)
            self->setNotice(text);
    };
    voice_->onToolCall = [self](RealtimeProtocol::FunctionCall call) { return answerToolCall(self, std::move(call)); };
    voice_->onEnded = [self](std::optional<QString> message) {
        if (!self)
            return;
        if (self->phase_.kind == PhaseKind::Live)
            self->setPhase(Phase::of(PhaseKind::Idle));
        // A handler of the phase may have ended the state.
        if (self && message)
            self->setNotice(*message);
    };
}

// A parameter, not a lambda capture: the coroutine frame owns its copy of the pointer.
QCoro::Task<QString> AppState::answerToolCall(QPointer<AppState> state, RealtimeProtocol::FunctionCall call)
{
    if (!state || state->shuttingDown_)
        co_return VoiceToolAnswer::shuttingDownAnswer();
    try {
        auto answering = state->runVoiceTool(std::move(call));
        co_return co_await answering;
    } catch (...) {
        // The model waits for an answer to every call.
        co_return VoiceToolAnswer::consultFailedAnswer(std::current_exception());
    }
}

// --- published properties ----------------------------------------------------------------------

void AppState::setPhase(const Phase &phase)
{
    phase_ = phase;
    emit phaseChanged();
    emit orbModeChanged();
    emit canTalkChanged();
}

bool AppState::canTalk() const
{
    return isPreview_ || canTalkIn(phase_.kind, client_.has_value());
}

void AppState::setNotice(std::optional<QString> notice)
{
    notice_ = std::move(notice);
    emit noticeChanged();
}

void AppState::setConsulting(bool consulting)
{
    consulting_ = consulting;
    emit consultingChanged();
    emit orbModeChanged();
}

void AppState::setEditorWindows(int count)
{
    editorWindows_ = count;
    emit editorWindowsChanged();
}

void AppState::setProjectAccess(bool granted)
{
    projectAccess_ = granted;
    emit projectAccessChanged();
}

void AppState::setProjectName(const QString &name)
{
    projectName_ = name;
    emit projectNameChanged();
}

void AppState::setHasAPIKey(bool value)
{
    hasAPIKey_ = value;
    emit hasAPIKeyChanged();
}

void AppState::setInstallingExtension(bool value)
{
    installingExtension_ = value;
    emit installingExtensionChanged();
}

void AppState::setClient(std::optional<nubo::BackendClient> client)
{
    client_ = std::move(client);
    emit clientChanged();
}

void AppState::setDraft(const QString &value)
{
    draft_ = value;
    emit draftChanged();
}

void AppState::setShowingSettings(bool value)
{
    showingSettings_ = value;
    emit showingSettingsChanged();
}

QString AppState::levelText() const
{
    return QString::fromUtf8(nubo::wire::toText(level_));
}

// --- owned services ------------------------------------------------------------------------------

Speaker &AppState::speaker()
{
    if (!speaker_)
        speaker_ = new Speaker(this, options_.speakerEngine, options_.speakerBounds);
    return *speaker_;
}

VoiceAudio *AppState::voiceAudioForTesting() const
{
    return voice_->audio();
}

const Strings &AppState::texts() const
{
    return Strings::forLanguage(language_);
}

QString AppState::supportDirectory() const
{
    return options_.supportDirectory.isEmpty() ? nubo::DeviceToken::supportDirectory() : options_.supportDirectory;
}

QString AppState::backendNoResponse() const
{
    return texts().backendNoResponse(shownPath(supportDirectory()));
}

nubo::KeyStore &AppState::keyStore() const
{
    return options_.keyStore ? *options_.keyStore : nubo::KeyStore::shared();
}

} // namespace vantle
