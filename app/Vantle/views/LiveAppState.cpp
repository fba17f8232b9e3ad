#include "views/LiveAppState.h"

#include "state/AppState.h"

#include <NuboCore/EditorBridge.h>

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcLiveState, "vantle.views.state")

namespace vantle {

namespace {

// Runs one install to its end without anyone waiting for it; a failure is logged, never thrown on.
QCoro::Task<void> installUnawaited(QPointer<AppState> state)
{
    if (!state)
        co_return;
    try {
        QCoro::Task<void> run = state->installExtension();
        co_await run;
    } catch (const std::exception &error) {
        qCWarning(lcLiveState) << "extension install failed:" << error.what();
    } catch (...) {
        qCWarning(lcLiveState) << "extension install failed";
    }
}

} // namespace

LiveAppState::LiveAppState(QObject *parent)
    : AppStateFacade(parent)
{ }

LiveAppState::~LiveAppState() = default;

void LiveAppState::disconnectSource()
{
    for (const QMetaObject::Connection &connection : m_connections)
        disconnect(connection);
    m_connections.clear();
}

void LiveAppState::setSource(AppState *source)
{
    if (source == m_source)
        return;
    disconnectSource();
    m_source = source;
    if (source) {
        const auto forward = [this](auto signal) {
            m_connections.push_back(connect(m_source.data(), signal, this, &AppStateFacade::changed));
        };
        // Every published property the views read; canTalk follows the phase and the client.
        forward(&AppState::phaseChanged);
        forward(&AppState::orbModeChanged);
        forward(&AppState::noticeChanged);
        forward(&AppState::pendingEditChanged);
        forward(&AppState::editorWindowsChanged);
        forward(&AppState::projectAccessChanged);
        forward(&AppState::projectNameChanged);
        forward(&AppState::installingExtensionChanged);
        forward(&AppState::hasAPIKeyChanged);
        forward(&AppState::consultingChanged);
        forward(&AppState::setupCompleteChanged);
        forward(&AppState::showingSettingsChanged);
        forward(&AppState::shareScreenChanged);
        forward(&AppState::saveTranscriptChanged);
        forward(&AppState::compactChanged);
        forward(&AppState::draftChanged);
        forward(&AppState::levelChanged);
        forward(&AppState::languageChanged);
        forward(&AppState::clientChanged);
        forward(&AppState::canTalkChanged);
        // The readings fall back to a fresh state's once the state is gone.
        forward(&QObject::destroyed);
        if (SpeechListener *listener = source->listener())
            m_connections.push_back(connect(listener, &SpeechListener::partialChanged, this, &AppStateFacade::changed));
    }
    emit sourceChanged();
    emit changed();
}

Phase LiveAppState::phase() const
{
    return m_source ? m_source->phase() : Phase {};
}
AppLanguage LiveAppState::language() const
{
    return m_source ? m_source->language() : AppLanguage::english;
}
nubo::wire::LearnerLevel LiveAppState::level() const
{
    return m_source ? m_source->level() : nubo::wire::LearnerLevel::Beginner;
}
bool LiveAppState::setupComplete() const
{
    return m_source && m_source->setupComplete();
}
bool LiveAppState::compact() const
{
    return m_source && m_source->compact();
}
bool LiveAppState::showingSettings() const
{
    return m_source && m_source->showingSettings();
}
std::optional<QString> LiveAppState::notice() const
{
    return m_source ? m_source->notice() : std::nullopt;
}
bool LiveAppState::hasPendingEdit() const
{
    return m_source && m_source->hasPendingEdit();
}
int LiveAppState::editorWindows() const
{
    return m_source ? m_source->editorWindows() : 0;
}
bool LiveAppState::projectAccess() const
{
    return m_source && m_source->projectAccess();
}
QString LiveAppState::projectName() const
{
    return m_source ? m_source->projectName() : QString();
}
bool LiveAppState::shareScreen() const
{
    return m_source && m_source->shareScreen();
}
bool LiveAppState::installingExtension() const
{
    return m_source && m_source->installingExtension();
}
bool LiveAppState::consulting() const
{
    return m_source && m_source->consulting();
}
bool LiveAppState::canTalk() const
{
    return m_source && m_source->canTalk();
}
OrbMode LiveAppState::orbMode() const
{
    return m_source ? m_source->orbMode() : OrbMode::Booting;
}
bool LiveAppState::hasBridge() const
{
    return m_source && m_source->bridge() != nullptr;
}
QString LiveAppState::partialText() const
{
    SpeechListener *listener = m_source ? m_source->listener() : nullptr;
    return listener ? listener->partial() : QString();
}
LevelMeter::Levels LiveAppState::readLevels()
{
    LevelMeter *meter = m_source ? m_source->meter() : nullptr;
    return meter ? meter->read() : LevelMeter::Levels {};
}
bool LiveAppState::isNuboSpeaking() const
{
    LevelMeter *meter = m_source ? m_source->meter() : nullptr;
    return meter && meter->isNuboSpeaking();
}
bool LiveAppState::canInstallExtension() const
{
    return m_source && m_source->installer().canInstall();
}

void LiveAppState::setLevel(nubo::wire::LearnerLevel level)
{
    if (m_source)
        m_source->setLevel(level);
}
void LiveAppState::setCompact(bool compact)
{
    if (m_source)
        m_source->setCompact(compact);
}
void LiveAppState::setShowingSettings(bool showing)
{
    if (m_source)
        m_source->setShowingSettings(showing);
}
void LiveAppState::setShareScreen(bool share)
{
    if (m_source)
        m_source->setShareScreen(share);
}

void LiveAppState::toggleListening()
{
    if (!m_source)
        return;
    try {
        m_source->toggleListening();
    } catch (const std::exception &error) {
        qCWarning(lcLiveState) << "talk toggle failed:" << error.what();
    } catch (...) {
        qCWarning(lcLiveState) << "talk toggle failed";
    }
}

void LiveAppState::installExtension()
{
    // Started here and left running: the state reports its progress and outcome itself.
    installUnawaited(m_source);
}

void LiveAppState::requestWorkspaceAccess()
{
    if (m_source) {
        if (nubo::EditorBridge *bridge = m_source->bridge())
            bridge->setWorkspaceAccess(true);
    }
}

} // namespace vantle
