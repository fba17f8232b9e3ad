#pragma once

#include "audio/LevelMeter.h"
#include "state/Phase.h"
#include "text/AppLanguage.h"

#include <nubo/wire/Records.h>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vantle {

// What the views read of the application state and what they ask of it. View models hold one and
// recompute from it after `changed()`; tests hand them a FakeAppState instead of the real state.
// QML only passes it on to a view model (`StatusModel { state: root.state }`), never reads it.
class AppStateFacade : public QObject
{
    Q_OBJECT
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
    virtual LevelMeter::Levels readLevels() = 0;
    virtual bool isNuboSpeaking() const = 0;
    // Looks at the disk on every call.
    virtual bool canInstallExtension() const = 0;

    // Started, not awaited; what they change comes back through `changed()`.
    virtual void setLevel(nubo::wire::LearnerLevel level) = 0;
    virtual void setCompact(bool compact) = 0;
    virtual void setShowingSettings(bool showing) = 0;
    virtual void setShareScreen(bool share) = 0;
    virtual void toggleListening() = 0;
    virtual void installExtension() = 0;
    // Grants the editor's workspace to the tutor; nothing without a bridge.
    virtual void requestWorkspaceAccess() = 0;

    // --- Setup wizard ---
    // The step a sample scene opens the wizard at (0 in an ordinary run); read once per wizard.
    virtual int previewSetupStep() const = 0;
    // A provider key is stored.
    virtual bool hasAPIKey() const = 0;
    // Every call runs the state's change handling in full, also for the value it already holds.
    virtual void setLanguage(vantle::AppLanguage language) = 0;
    virtual void setSetupComplete(bool complete) = 0;

signals:
    // Any of the readings above may have changed.
    void changed();
};

} // namespace vantle
