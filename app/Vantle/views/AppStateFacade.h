#pragma once

#include "audio/LevelMeter.h"
#include "state/Phase.h"
#include "text/AppLanguage.h"
#include "views/orb/OrbLevels.h"

#include <NuboCore/KeyStore.h>
#include <nubo/wire/Records.h>

#include <QCoro/QCoroTask>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>


#include <optional>

class QAbstractItemModel;

namespace vantle {

// What the views read of the application state and what they ask of it. View models hold one and
// recompute from it after `changed()`; tests hand them a FakeAppState instead of the real state.
// QML only passes it on to a view model (`StatusModel { state: root.state }`), never reads it.
// It is also the orb's level source (`levelSource: root.state`), through the same readLevels().
class AppStateFacade : public QObject, public OrbLevelSource
{
    Q_OBJECT
    Q_INTERFACES(vantle::OrbLevelSource)
    QML_ELEMENT
    QML_UNCREATABLE("The panel root creates the state's adapter; views receive it.")

public:
    explicit AppStateFacade(QObject *parent = nullptr);
    ~AppStateFacade() override;

    virtual Phase phase() const = 0;
    virtual AppLanguage language() const = 0;
    virtual nubo::wire::LearnerLevel level() const = 0;
    virtual bool setupComplete() const = 0;
    virtual bool compact() const = 0;
    virtual bool showingSettings() const = 0;
    virtual std::optional<QString> notice() const = 0;
    virtual bool hasPendingEdit() const = 0;
    virtual int editorWindows() const = 0;
    virtual bool projectAccess() const = 0;
    virtual QString projectName() const = 0;
    virtual bool shareScreen() const = 0;
    virtual bool installingExtension() const = 0;
    virtual bool consulting() const = 0;
    virtual bool canTalk() const = 0;
    virtual OrbMode orbMode() const = 0;
    virtual bool hasBridge() const = 0;
    // What on-device dictation has recognised so far.
    virtual QString partialText() const = 0;

    // Inputs that never notify; read when asked. Reading the levels advances their smoothing.
    LevelMeter::Levels readLevels() override = 0;
    virtual bool isNuboSpeaking() const = 0;
    // Looks at the disk on every call.
    virtual bool canInstallExtension() const = 0;
    // Where the installer looks for the extension's package (vantle.vsix).
    virtual QString extensionPackageFolder() const = 0;

    // Started, not awaited; what they change comes back through `changed()`.
    virtual void setLevel(nubo::wire::LearnerLevel level) = 0;
    virtual void setCompact(bool compact) = 0;
    virtual void setShowingSettings(bool showing) = 0;
    virtual void setShareScreen(bool share) = 0;
    virtual void toggleListening() = 0;
    virtual void installExtension() = 0;
    // Grants the editor's workspace to the tutor; nothing without a bridge.
    virtual void requestWorkspaceAccess() = 0;

    // Settings sheet.
    virtual bool hasAPIKey() const = 0;
    virtual bool saveTranscript() const = 0;
    // Where saved conversations are written.
    virtual QString transcriptFolder() const = 0;
    // Where the provider key is kept; settled by the time the views run.
    virtual nubo::KeyStore::Backend keyStoreBackend() const = 0;
    virtual void setLanguage(AppLanguage language) = 0;
    virtual void setSaveTranscript(bool save) = 0;
    virtual void setSetupComplete(bool complete) = 0;
    // Trims and stores the key; true when stored (the state then closes the sheet and restarts the
    // backend before it finishes), false when the store refused it (the phase then says so).
    virtual QCoro::Task<bool> saveAPIKey(QString key) = 0;

    // --- Conversation area: transcript, pending-edit bar, composer ---
    // The transcript, oldest line first: roles lineId, fromNubo and text. The same model for the
    // state's whole life; one appended line is one inserted row.
    virtual QAbstractItemModel *lines() const = 0;
    // The edit waiting for the learner's consent; none while nothing is pending.
    virtual std::optional<nubo::wire::EditorAction> pendingAction() const = 0;
    // The question being typed in the composer.
    virtual QString draft() const = 0;
    virtual void setDraft(const QString &draft) = 0;
    // Started, not awaited: the state trims the draft and sends it or leaves it.
    virtual void sendDraft() = 0;
    // Drops the pending edit (the panel may go back to its compact form).
    virtual void clearPendingEdit() = 0;
    // The editor bridge's; nothing without a bridge.
    virtual void showDiff(const nubo::wire::EditorAction &action) = 0;
    virtual void clearEditors() = 0;
    // The learner's consent to the pending edit; the outcome shows through the state's notice.
    virtual QCoro::Task<> applyPendingEdit() = 0;

    // --- Setup wizard ---
    // The step a sample scene opens the wizard at (0 in an ordinary run); read once per wizard.
    virtual int previewSetupStep() const = 0;
    // hasAPIKey, setLanguage and setSetupComplete (settings sheet) serve the wizard too; each
    // setLanguage call runs the state's change handling in full, also for the value it holds.

signals:
    // Any of the readings above may have changed.
    void changed();
};

} // namespace vantle
