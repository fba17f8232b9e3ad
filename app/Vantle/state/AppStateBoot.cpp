// Bringing the app up and down: boot, the backend start with its readiness wait, the restart of a
// backend that ended by itself, key saving, the extension install and the shutdown. After every
// wait a task finds out whether it still may write: the state may be gone, shutting down, or
// (backend start) overtaken by a newer start.
#include "state/AppState.h"

#include "screen/ScreenOverlay.h"
#include "speech/Speaker.h"

#include <NuboCore/DeviceToken.h>
#include <NuboCore/EditorBridge.h>

#include <QLoggingCategory>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <exception>

namespace vantle {

namespace {

Q_LOGGING_CATEGORY(lcState, "vantle.state")

// How long after a child's unexpected end the state decides what to do about it.
constexpr std::chrono::milliseconds kLossSettle { 250 };

// How a child ended, for the log: its exit status or the signal that ended it.
QByteArray howItEnded(int exitCode, QProcess::ExitStatus status)
{
    return status == QProcess::CrashExit ? "was ended by signal " + QByteArray::number(exitCode)
                                         : "exited with status " + QByteArray::number(exitCode);
}

} // namespace

QCoro::Task<void> AppState::boot()
{
    if (booted_ || shuttingDown_)
        co_return;
    booted_ = true;
    QPointer<AppState> self(this);

    try {
        deviceToken_ = nubo::DeviceToken::loadOrCreate(supportDirectory() + QStringLiteral("/device-token"));
    } catch (const std::exception &error) {
        // The cause is not shown: the learner can do nothing with it beyond what the text says.
        qCWarning(lcState, "%s", error.what());
        setPhase(Phase::failed(texts().tokenFailed));
        co_return;
    }

    bridge_ = std::make_unique<nubo::EditorBridge>(deviceToken_.toStdString(), options_.bridgePort);
    bridge_->onPeerCountChanged = [self](int count) {
        if (self)
            self->setEditorWindows(count);
    };
    bridge_->onWorkspaceChanged = [self](bool granted, const QString &name) {
        if (self)
            self->setProjectAccess(granted);
        if (self)
            self->setProjectName(name);
    };
    bridge_->setLanguage(languageTag(language_));
    const nubo::EditorBridge::StartResult started = co_await bridge_->start();
    if (!self || !self->stillWanted())
        co_return;
    if (!started.ok())
        setNotice(texts().portBusy);

    const quint64 keysBefore = keysGeneration_;
    nubo::KeyStore &store = keyStore();
    const nubo::APIKeys loaded = co_await store.load();
    if (!self || !self->stillWanted())
        co_return;
    // A key saved while the load ran is newer than what the load found.
    if (keysGeneration_ == keysBefore)
        keys_ = loaded;
    setHasAPIKey(keys_.hasKey());

    if (hasAPIKey_ && !settings_->contains(SettingKeys::setupComplete))
        setSetupComplete(true);
    if (!setupComplete_)
        setCompact(false);

    co_await startBackend();
}

QCoro::Task<void> AppState::startBackend(bool afterLoss)
{
    QPointer<AppState> self(this);
    const quint64 generation = ++startGeneration_;
    const auto current = [&] { return self && self->stillWanted() && generation == self->startGeneration_; };
    backendGivenUp_ = false;

    voice_->stop();
    if (!keys_.hasKey()) {
        setPhase(Phase::of(PhaseKind::NeedsAPIKey));
        co_return;
    }
    const QString program = options_.locateProgram ? options_.locateProgram() : nubo::BackendProcess::locateBinary();
    if (program.isEmpty()) {
        setPhase(Phase::failed(texts().backendMissing));
        co_return;
    }
    // A question's failure or a dictation stays on show while a lost backend is replaced.
    const bool showsStart
        = !afterLoss || (phase_.kind != PhaseKind::Failed && phase_.kind != PhaseKind::Listening);
    if (showsStart)
        setPhase(Phase::of(PhaseKind::Starting));
    // Nothing may talk to a backend that is being replaced: not even a consultation's copy.
    revokeClient();
    clientPid_ = 0;
    setClient(std::nullopt);
    session_.reset();
    ++sessionEpoch_;
    if (!backend_) {
        backend_ = std::make_unique<nubo::BackendProcess>(program, supportDirectory(), options_.backendTiming);
        watchBackend();
        connect(backend_.get(), &nubo::BackendProcess::exitedUnexpectedly, this,
            [this](qint64 pid, int exitCode, QProcess::ExitStatus status) {
                // A logout or a closed terminal signals the app and the backend together, and the
                // backend's end may be noticed first: the app's own shutdown gets a moment to come.
                QTimer::singleShot(
                    kLossSettle, this, [this, pid, exitCode, status] { backendLost(pid, exitCode, status); });
            });
    }

    const QString token = deviceToken_;
    const QString key = *keys_.openAI;
    bool launched = true;
    try {
        co_await backend_->start(token, key);
    } catch (const std::exception &) {
        launched = false;
    }
    if (!current())
        co_return;
    if (!launched) {
        setPhase(Phase::failed(texts().backendStartFailed));
        co_return;
    }

    const qint64 pid = backend_->pid();
    nubo::BackendClient client(backend_->port(), token, options_.backendTimeouts);
    healthWait_ = {};
    for (int attempt = 0; attempt < options_.healthAttempts; ++attempt) {
        ++healthWait_.checks;
        const bool healthy = co_await client.isHealthy();
        if (!current())
            co_return;
        if (healthy) {
            // Whatever answered must be our child before it is ever sent the token.
            client.expectListenerOwnedBy(pid);
            if (pid == 0 || !client.confirmListener()) {
                co_await backend_->stop();
                if (!current())
                    co_return;
                setPhase(Phase::failed(texts().backendStartFailed));
                co_return;
            }
            // It may have ended while the check ran; its exit is reported for the current child only.
            if (!backend_->isRunning() || backend_->pid() != pid)
                client.revoke();
            clientPid_ = pid;
            setClient(std::move(client));
            // After a loss, what came on show meanwhile (a question's failure) is not covered.
            if (!afterLoss || phase_.kind == PhaseKind::Starting)
                setPhase(Phase::of(PhaseKind::Idle));
            co_return;
        }
        if (!backend_->isRunning()) {
            setPhase(Phase::failed(backendNoResponse()));
            co_return;
        }
        ++healthWait_.pauses;
        co_await QCoro::sleepFor(options_.healthPause);
        if (!current())
            co_return;
    }
    setPhase(Phase::failed(backendNoResponse()));
}

void AppState::backendLost(qint64 pid, int exitCode, QProcess::ExitStatus status)
{
    if (!stillWanted() || pid == 0 || pid != clientPid_)
        return;
    const Options::BackendRestarts &restarts = options_.backendRestarts;
    const auto now = restarts.clock ? restarts.clock() : std::chrono::steady_clock::now();
    while (!backendLosses_.empty()
        && (now - backendLosses_.front() >= restarts.window || int(backendLosses_.size()) > restarts.limit))
        backendLosses_.pop_front();
    const bool giveUp = int(backendLosses_.size()) >= restarts.limit;
    backendLosses_.push_back(now);

    const QByteArray how = howItEnded(exitCode, status);
    if (giveUp) {
        qCWarning(lcState,
            "the backend (pid %lld) %s; it ended %d times within %lld s and is not started again", pid,
            how.constData(), int(backendLosses_.size()),
            qint64(std::chrono::duration_cast<std::chrono::seconds>(restarts.window).count()));
    } else {
        qCWarning(lcState, "the backend (pid %lld) %s; starting it again", pid, how.constData());
    }
    dropLiveConversation();
    if (!giveUp) {
        // Runs on by itself and catches everything.
        startBackend(/*afterLoss=*/true);
        return;
    }
    ++startGeneration_; // a live start under way writes nothing any more
    backendGivenUp_ = true;
    revokeClient();
    clientPid_ = 0;
    setClient(std::nullopt);
    session_.reset();
    ++sessionEpoch_;
    setPhase(Phase::failed(backendNoResponse()));
}

QCoro::Task<bool> AppState::saveAPIKey(QString key)
{
    // QString::trimmed drops exactly the White_Space characters; a zero-width space stays.
    const QString trimmed = key.trimmed();
    if (trimmed.isEmpty())
        co_return hasAPIKey_;
    if (shuttingDown_)
        co_return false;
    QPointer<AppState> self(this);

    // One write at a time, in call order: the store ends with the newest key.
    co_await keyWrites_.enter();
    if (!self)
        co_return false;
    if (shuttingDown_) {
        keyWrites_.leave();
        co_return false;
    }
    const nubo::APIKeys keys { trimmed };
    nubo::KeyStore &store = keyStore();
    const bool stored = co_await store.save(keys);
    if (!self)
        co_return false;
    keyWrites_.leave();
    if (shuttingDown_)
        co_return stored;
    if (!stored) {
        setPhase(Phase::failed(texts().saveKeysFailed));
        co_return false;
    }
    keys_ = keys;
    ++keysGeneration_;
    setHasAPIKey(keys_.hasKey());
    setShowingSettings(false);
    // A start the learner asked for (the failure text tells them to save a key) gets a fresh
    // budget; a restart after a loss never does.
    backendLosses_.clear();
    co_await startBackend();
    co_return true;
}

QCoro::Task<void> AppState::installExtension()
{
    // The installer itself would refuse a second run with a failure and drop the flag meanwhile.
    if (installingExtension_ || shuttingDown_)
        co_return;
    QPointer<AppState> self(this);
    setInstallingExtension(true);
    // A copy in this task: the run may outlive the state.
    const ExtensionInstaller installer = installer_;
    const ExtensionInstaller::Outcome outcome = co_await installer.install();
    if (!self || !self->stillWanted())
        co_return;
    setNotice(outcome.installed ? texts().extensionInstalled(outcome.names) : outcome.message);
    setInstallingExtension(false);
}

void AppState::shutdown()
{
    shuttingDown_ = true;
    revokeClient();
    overlay_->clear();
    voice_->stop();
    if (speaker_)
        speaker_->shutdown();
    if (bridge_) {
        bridge_->clear();
        if (bridge_)
            bridge_->stop();
    }
    if (backend_)
        backend_->stopBlocking();
}

void AppState::stopBackendBlocking()
{
    shuttingDown_ = true;
    if (backend_)
        backend_->stopBlocking();
}

} // namespace vantle
