/*
 * Holds the readings a view shows as plain fields and lets a test change them and look at what the
 * view asked for. Most setters go through assign(), which stores the value and emits changed();
 * the facade's operations first append their name and arguments to `calls`. Because recording
 * comes before the change, a slot run by changed() already finds the call in the list. Saving a
 * key and applying an edit are coroutines that a test can keep pending, to see the view while they
 * run.
 */
#include "FakeAppState.h"

#include "text/Strings.h"

#include <QPointer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

using namespace vantle;

FakeAppState::FakeAppState(QObject *parent)
    : AppStateFacade(parent)
{ }

// Not recorded, since it is the test that moves the phase. changed() is emitted even when the new
// value equals the old one, here and in the other setters that use assign().
void FakeAppState::setPhase(Phase phase)
{
    assign(m_phase, std::move(phase));
}
void FakeAppState::setLanguage(AppLanguage language)
{
    record(QStringLiteral("setLanguage"), { languageTag(language) });
    assign(m_language, language);
}
void FakeAppState::setSetupComplete(bool value)
{
    record(QStringLiteral("setSetupComplete"), { value });
    assign(m_setupComplete, value);
}
void FakeAppState::setNotice(std::optional<QString> notice)
{
    assign(m_notice, std::move(notice));
}
void FakeAppState::setPendingEdit(bool value)
{
    assign(m_pendingEdit, value);
}
void FakeAppState::setEditorWindows(int count)
{
    assign(m_editorWindows, count);
}
void FakeAppState::setProjectAccess(bool value)
{
    assign(m_projectAccess, value);
}
void FakeAppState::setProjectName(const QString &name)
{
    assign(m_projectName, name);
}
void FakeAppState::setInstallingExtension(bool value)
{
    assign(m_installingExtension, value);
}
void FakeAppState::setConsulting(bool value)
{
    assign(m_consulting, value);
}
void FakeAppState::setCanTalk(bool value)
{
    assign(m_canTalk, value);
}
void FakeAppState::setOrbMode(OrbMode mode)
{
    assign(m_orbMode, mode);
}
void FakeAppState::setHasBridge(bool value)
{
    assign(m_hasBridge, value);
}
void FakeAppState::setPartialText(const QString &text)
{
    assign(m_partialText, text);
}
void FakeAppState::setLevels(LevelMeter::Levels levels)
{
    assign(m_levels, levels);
}
void FakeAppState::setNuboSpeaking(bool value)
{
    assign(m_nuboSpeaking, value);
}
void FakeAppState::setCanInstallExtension(bool value)
{
    assign(m_canInstallExtension, value);
}
// Emits no changed(), so the new source shows at the next read. The pointer is kept as it is: the
// meter must outlive its use here, or be taken away again with null.
void FakeAppState::useMeter(LevelMeter *meter)
{
    m_meter = meter;
}

void FakeAppState::record(const QString &name, QVariantList arguments)
{
    calls.append({ name, std::move(arguments) });
}

// A meter overrides the set value, which stays stored and counts again after useMeter(nullptr).
LevelMeter::Levels FakeAppState::readLevels()
{
    return m_meter ? m_meter->read() : m_levels;
}

bool FakeAppState::isNuboSpeaking() const
{
    return m_meter ? m_meter->isNuboSpeaking() : m_nuboSpeaking;
}

bool FakeAppState::canInstallExtension() const
{
    return m_canInstallExtension;
}

void FakeAppState::setLevel(nubo::wire::LearnerLevel level)
{
    record(QStringLiteral("setLevel"), { static_cast<int>(level) });
    assign(m_level, level);
}

void FakeAppState::setCompact(bool compact)
{
    record(QStringLiteral("setCompact"), { compact });
    assign(m_compact, compact);
}

void FakeAppState::setShowingSettings(bool showing)
{
    record(QStringLiteral("setShowingSettings"), { showing });
    assign(m_showingSettings, showing);
}

void FakeAppState::setShareScreen(bool share)
{
    record(QStringLiteral("setShareScreen"), { share });
    assign(m_shareScreen, share);
}

void FakeAppState::toggleListening()
{
    record(QStringLiteral("toggleListening"));
}
void FakeAppState::installExtension()
{
    record(QStringLiteral("installExtension"));
}
void FakeAppState::requestWorkspaceAccess()
{
    record(QStringLiteral("requestWorkspaceAccess"));
}

// --- Setup wizard ---

void FakeAppState::setPreviewSetupStep(int step)
{
    assign(m_previewSetupStep, step);
}

// Settings sheet.

void FakeAppState::setHasAPIKey(bool value)
{
    assign(m_hasAPIKey, value);
}
void FakeAppState::setKeyStoreBackend(nubo::KeyStore::Backend backend)
{
    assign(m_keyStoreBackend, backend);
}
// Read by saveAPIKey only after its wait, so the answer can still be changed while a save is held.
void FakeAppState::setSaveKeyResult(bool stored)
{
    m_saveKeyResult = stored;
}
void FakeAppState::holdSaves()
{
    m_holdSaves = true;
}
// The flag falls before the signal, so a save started by code that the signal resumes does not
// wait for a release that has already happened.
void FakeAppState::releaseSaves()
{
    m_holdSaves = false;
    emit savesReleased();
}

void FakeAppState::setSaveTranscript(bool save)
{
    record(QStringLiteral("setSaveTranscript"), { save });
    assign(m_saveTranscript, save);
}

QCoro::Task<bool> FakeAppState::saveAPIKey(QString key)
{
    record(QStringLiteral("saveAPIKey"), { key });
    // The state can be destroyed while the save is held. The guard is a local of the coroutine, so
    // it can be checked after the wait without touching members.
    QPointer<FakeAppState> self(this);
    if (m_holdSaves)
        co_await qCoro(this, &FakeAppState::savesReleased);
    if (!self)
        co_return false;
    // On failure the sheet stays as it was and hasAPIKey() keeps its value; only the phase
    // changes, with the message in the language set at that moment.
    if (!m_saveKeyResult) {
        assign(m_phase, Phase::failed(Strings::forLanguage(m_language).saveKeysFailed));
        co_return false;
    }
    // Written directly rather than with assign(), so that the single changed() below finds both
    // the key present and the sheet closed.
    m_hasAPIKey = true;
    assign(m_showingSettings, false);
    co_return true;
}

// --- Conversation area: transcript, pending-edit bar, composer ---

void FakeAppState::setPendingAction(std::optional<nubo::wire::EditorAction> action)
{
    // Set without a signal and before the move: a slot run by the changed() below then sees
    // hasPendingEdit() and pendingAction() agree.
    m_pendingEdit = action.has_value();
    assign(m_pendingAction, std::move(action));
}

void FakeAppState::setApplyDelay(int milliseconds)
{
    m_applyDelay = milliseconds;
}

// The model is handed out non-const from a const method, which is why the member is mutable. It
// belongs to this object, so callers must not delete it.
QAbstractItemModel *FakeAppState::lines() const
{
    return &m_transcript;
}

void FakeAppState::setDraft(const QString &draft)
{
    record(QStringLiteral("setDraft"), { draft });
    assign(m_draft, draft);
}

void FakeAppState::sendDraft()
{
    record(QStringLiteral("sendDraft"));
}

void FakeAppState::clearPendingEdit()
{
    record(QStringLiteral("clearPendingEdit"));
    setPendingAction(std::nullopt);
}

void FakeAppState::showDiff(const nubo::wire::EditorAction &action)
{
    record(QStringLiteral("showDiff"), { QString::fromStdString(action.filePath) });
}

void FakeAppState::clearEditors()
{
    record(QStringLiteral("clearEditors"));
}

QCoro::Task<> FakeAppState::applyPendingEdit()
{
    // The argument tells whether there was an edit to take: two Applies in a row on one edit
    // record true, then false.
    record(QStringLiteral("applyPendingEdit"), { m_pendingAction.has_value() });
    // As the real state does: the edit is taken before the wait, so a second Apply finds none.
    setPendingAction(std::nullopt);
    // Without a delay nothing more is recorded; the "ended" entry appears only after a real wait.
    if (m_applyDelay <= 0)
        co_return;
    QPointer<FakeAppState> self(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(m_applyDelay));
    if (self)
        self->record(QStringLiteral("applyPendingEdit ended"));
}
