/*
 * Adapts an AppState to the facade that the views read. setSource() routes the state's many change
 * signals into the single changed(), getters read the state on demand with a fallback, and setters
 * pass their value on or drop it when there is no state. The longer operations run as free
 * coroutines that hold a QPointer to the state and nothing of the adapter, so either object may go
 * while one is suspended.
 */
#include "views/LiveAppState.h"

#include "state/AppState.h"

#include <NuboCore/EditorBridge.h>

#include <QLoggingCategory>

#include <exception>

Q_LOGGING_CATEGORY(lcLiveState, "vantle.views.state")

namespace vantle {

namespace {

// Takes an exception_ptr so that one function serves the coroutines' catch blocks. Rethrowing is
// the way to get at the type: a std::exception adds its what() text, anything else is logged by
// name alone.
void logFailure(const char *what, const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        qCWarning(lcLiveState) << what << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcLiveState) << what << "failed";
    }
}

// Runs one of the state's operations to its end without anyone waiting for it; a failure is
// logged, never thrown on. Free of the adapter, which may go before the operation ends.
QCoro::Task<void> runUnawaited(QPointer<AppState> state, QCoro::Task<void> (AppState::*operation)(), const char *what)
{
    // The QPointer is a copy in the coroutine's own frame and is tested before the one use of the
    // state. `what` is read after the wait, so it must outlive the operation, as the string
    // literals passed in do.
    if (!state)
        co_return;
    try {
        // The call stands inside the try block along with the wait, so an exception thrown on
        // either is logged. QPointer has no ->* operator, hence data().
        QCoro::Task<void> run = (state.data()->*operation)();
        co_await run;
    } catch (...) {
        logFailure(what, std::current_exception());
    }
}

// Resolves to whether the key was stored. A missing state and an exception both give false, and
// the log tells them apart: the exception leaves a warning.
QCoro::Task<bool> saveKey(QPointer<AppState> state, QString key)
{
    if (!state)
        co_return false;
    try {
        QCoro::Task<bool> run = state->saveAPIKey(std::move(key));
        const bool stored = co_await run;
        // The result is held in a local, so nothing of the state is needed after the wait, when it
        // may be gone.
        co_return stored;
    } catch (...) {
        logFailure("key save", std::current_exception());
    }
    co_return false;
}

QCoro::Task<void> applyEdit(QPointer<AppState> state)
{
    if (!state)
        co_return;
    try {
        // The learner's click: the outcome reaches the panel through the state's notice.
        QCoro::Task<AppState::EditResult> run = state->applyPendingEdit(false);
        // The EditResult is dropped on purpose; the wait is there so that the caller's task ends
        // when the edit does and a failure gets logged.
        co_await run;
    } catch (...) {
        logFailure("edit apply", std::current_exception());
    }
}

} // namespace

LiveAppState::LiveAppState(QObject *parent)
    : AppStateFacade(parent)
    , m_noLines(new TranscriptModel(this))
{ }

LiveAppState::~LiveAppState() = default;

void LiveAppState::disconnectSource()
{
    // The handles cover the listener's connection as well as the state's, which disconnecting by
    // sender would miss. One whose sender has already been destroyed is harmless to disconnect.
    for (const QMetaObject::Connection &connection : m_connections)
        disconnect(connection);
    m_connections.clear();
}

void LiveAppState::setSource(AppState *source)
{
    // Setting the same state again would otherwise repeat the two signals at the end. Once a state
    // has been destroyed m_source reads null, so setting null then also returns here.
    if (source == m_source)
        return;
    // The old connections go before m_source changes; otherwise the previous state would keep
    // triggering changed() while the getters already read the new one.
    disconnectSource();
    m_source = source;
    if (source) {
        // Takes signals of different types, since each is connected to the argument-free
        // changed(). It connects from m_source, which therefore has to be assigned first.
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
        // The partial text belongs to the listener, not the state, so it needs a connection of its
        // own. A state without a listener simply has none to follow.
        if (SpeechListener *listener = source->listener())
            m_connections.push_back(connect(listener, &SpeechListener::partialChanged, this, &AppStateFacade::changed));
    }
    // Both signals come after the new source and its connections are in place, so a handler that
    // reads back gets the new state's values. With a null source, changed() makes the views take
    // up the fallbacks.
    emit sourceChanged();
    emit changed();
}

Phase LiveAppState::phase() const
{
    // The getters below share this pattern: the source is tested on each call because the QPointer
    // can become null at any time between calls, and the fallback is a plain default.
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
    // Two things can be absent here, the state and its listener, and either gives an empty text.
    // readLevels() and isNuboSpeaking() treat the meter in the same way.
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
    // Asks the installer anew on every call; nothing is cached here, so the answer can change
    // without a changed().
    return m_source && m_source->installer().canInstall();
}
QString LiveAppState::extensionPackageFolder() const
{
    return m_source ? m_source->installer().packageFolder() : QString();
}

void LiveAppState::setLevel(nubo::wire::LearnerLevel level)
{
    // Nothing is stored in the adapter: without a state the value is lost, and setting a source
    // later does not replay it. This goes for the other setters too.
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
    // Unlike the operations started through runUnawaited(), this is a plain call, so it needs its
    // own handlers. An exception must not travel on into Qt's event handling, which does not
    // support it.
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
    runUnawaited(m_source, &AppState::installExtension, "extension install");
}

void LiveAppState::requestWorkspaceAccess()
{
    // Access is requested through the editor bridge, which a state may lack; then nothing happens,
    // and hasBridge() lets a view find that out beforehand.
    if (m_source) {
        if (nubo::EditorBridge *bridge = m_source->bridge())
            bridge->setWorkspaceAccess(true);
    }
}

bool LiveAppState::hasAPIKey() const
{
    return m_source && m_source->hasAPIKey();
}
bool LiveAppState::saveTranscript() const
{
    return m_source && m_source->saveTranscript();
}
QString LiveAppState::transcriptFolder() const
{
    return m_source ? m_source->transcriptFolder() : QString();
}
nubo::KeyStore::Backend LiveAppState::keyStoreBackend() const
{
    // Keyring is the answer without a state, so a reader always gets a valid backend.
    return m_source ? m_source->keyStoreBackend() : nubo::KeyStore::Backend::Keyring;
}
void LiveAppState::setLanguage(AppLanguage language)
{
    if (m_source)
        m_source->setLanguage(language);
}
void LiveAppState::setSaveTranscript(bool save)
{
    if (m_source)
        m_source->setSaveTranscript(save);
}
void LiveAppState::setSetupComplete(bool complete)
{
    if (m_source)
        m_source->setSetupComplete(complete);
}
QCoro::Task<bool> LiveAppState::saveAPIKey(QString key)
{
    // Passes a copy of the pointer instead of `this`, so the returned task remains usable after
    // the adapter is gone.
    return saveKey(m_source, std::move(key));
}

QAbstractItemModel *LiveAppState::lines() const
{
    // Never returns a null model: with no state, or a state that has no lines model, views get the
    // empty one owned by this object. The model can therefore change with the source, and views
    // should read it again on changed().
    if (m_source && m_source->lines())
        return m_source->lines();
    return m_noLines;
}
std::optional<nubo::wire::EditorAction> LiveAppState::pendingAction() const
{
    // Returns a copy of the action, which stays valid after the state's pending edit is cleared or
    // replaced.
    if (!m_source || !m_source->pendingEdit())
        return std::nullopt;
    return m_source->pendingEdit()->action;
}
QString LiveAppState::draft() const
{
    return m_source ? m_source->draft() : QString();
}
void LiveAppState::setDraft(const QString &draft)
{
    if (m_source)
        m_source->setDraft(draft);
}
void LiveAppState::sendDraft()
{
    // Returns as soon as the send first suspends; a failure is seen in the log, not by the caller.
    runUnawaited(m_source, &AppState::sendDraft, "draft send");
}
void LiveAppState::clearPendingEdit()
{
    // An empty optional means no pending edit, so this drops the proposal without applying it.
    if (m_source)
        m_source->setPendingEdit(std::nullopt);
}
void LiveAppState::showDiff(const nubo::wire::EditorAction &action)
{
    // The conditional covers a missing state and the if a missing bridge, so the action is dropped
    // in both cases.
    if (nubo::EditorBridge *bridge = m_source ? m_source->bridge() : nullptr)
        bridge->showDiff(action);
}
void LiveAppState::clearEditors()
{
    if (nubo::EditorBridge *bridge = m_source ? m_source->bridge() : nullptr)
        bridge->clear();
}
QCoro::Task<> LiveAppState::applyPendingEdit()
{
    // In contrast to sendDraft() the task goes back to the caller, who can await the end of the
    // edit. It carries no result and does not throw on failure.
    return applyEdit(m_source);
}

int LiveAppState::previewSetupStep() const
{
    // Step 0 is also what a missing state gives.
    return m_source ? m_source->previewSetupStep() : 0;
}

} // namespace vantle
