#pragma once

#include "views/AppStateFacade.h"

#include <QMetaObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <vector>

class SpeechListener;

namespace vantle {

class AppState;

// The facade over the application's one state, made by the panel root: each published change of
// the state, and of its speech listener's partial text, reaches changed() at once; inputs that never
// notify (levels, the nubo's voice, the install check) are read from the state on every call. Tasks
// are started and left to run, or awaited by the caller; what they throw stays here, and after each
// wait they touch nothing of a state that went meanwhile. Without a source (or once it is gone) the
// readings are those of a fresh state's and the operations do nothing.
class LiveAppState : public vantle::AppStateFacade
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantle::AppState *source READ source WRITE setSource NOTIFY sourceChanged)

public:
    explicit LiveAppState(QObject *parent = nullptr);
    ~LiveAppState() override;

    AppState *source() const { return m_source; }
    void setSource(AppState *source);

    Phase phase() const override;
    AppLanguage language() const override;
    nubo::wire::LearnerLevel level() const override;
    bool setupComplete() const override;
    bool compact() const override;
    bool showingSettings() const override;
    std::optional<QString> notice() const override;
    bool hasPendingEdit() const override;
    int editorWindows() const override;
    bool projectAccess() const override;
    QString projectName() const override;
    bool shareScreen() const override;
    bool installingExtension() const override;
    bool consulting() const override;
    bool canTalk() const override;
    OrbMode orbMode() const override;
    bool hasBridge() const override;
    QString partialText() const override;
    LevelMeter::Levels readLevels() override;
    bool isNuboSpeaking() const override;
    bool canInstallExtension() const override;
    QString extensionPackageFolder() const override;

    void setLevel(nubo::wire::LearnerLevel level) override;
    void setCompact(bool compact) override;
    void setShowingSettings(bool showing) override;
    void setShareScreen(bool share) override;
    void toggleListening() override;
    void installExtension() override;
    void requestWorkspaceAccess() override;

    bool hasAPIKey() const override;
    bool saveTranscript() const override;
    QString transcriptFolder() const override;
    nubo::KeyStore::Backend keyStoreBackend() const override;
    void setLanguage(AppLanguage language) override;
    void setSaveTranscript(bool save) override;
    void setSetupComplete(bool complete) override;
    QCoro::Task<bool> saveAPIKey(QString key) override;

    QAbstractItemModel *lines() const override;
    std::optional<nubo::wire::EditorAction> pendingAction() const override;
    QString draft() const override;
    void setDraft(const QString &draft) override;
    void sendDraft() override;
    void clearPendingEdit() override;
    void showDiff(const nubo::wire::EditorAction &action) override;
    void clearEditors() override;
    QCoro::Task<> applyPendingEdit() override;

    int previewSetupStep() const override;

signals:
    void sourceChanged();

private:
    void disconnectSource();

    QPointer<AppState> m_source;
    // What the transcript reads without a state: no lines.
    QAbstractItemModel *m_noLines;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace vantle
