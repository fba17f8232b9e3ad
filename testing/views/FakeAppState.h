#pragma once

#include "TranscriptLines.h"
#include "views/AppStateFacade.h"

#include <QList>
#include <QString>
#include <QVariantList>

// A state for view tests: every reading settable (each set emits changed()), every operation
// recorded in order with its arguments. The setters among the operations also take effect, as the
// real state's do.
class FakeAppState : public vantle::AppStateFacade
{
    Q_OBJECT

public:
    struct Call
    {
        QString name;
        QVariantList arguments;
        bool operator==(const Call &) const = default;
    };

    explicit FakeAppState(QObject *parent = nullptr);

    void setPhase(vantle::Phase phase);
    void setLanguage(vantle::AppLanguage language);
    void setSetupComplete(bool value);
    void setNotice(std::optional<QString> notice);
    void setPendingEdit(bool value);
    void setEditorWindows(int count);
    void setProjectAccess(bool value);
    void setProjectName(const QString &name);
    void setInstallingExtension(bool value);
    void setConsulting(bool value);
    void setCanTalk(bool value);
    void setOrbMode(vantle::OrbMode mode);
    void setHasBridge(bool value);
    void setPartialText(const QString &text);
    void setLevels(LevelMeter::Levels levels);
    void setNuboSpeaking(bool value);
    void setCanInstallExtension(bool value);
    // Level readings come from `meter` (not owned) instead of the set values while it is not null.
    void useMeter(LevelMeter *meter);

    QList<Call> calls;

    vantle::Phase phase() const override { return m_phase; }
    vantle::AppLanguage language() const override { return m_language; }
    nubo::wire::LearnerLevel level() const override { return m_level; }
    bool setupComplete() const override { return m_setupComplete; }
    bool compact() const override { return m_compact; }
    bool showingSettings() const override { return m_showingSettings; }
    std::optional<QString> notice() const override { return m_notice; }
    bool hasPendingEdit() const override { return m_pendingEdit; }
    int editorWindows() const override { return m_editorWindows; }
    bool projectAccess() const override { return m_projectAccess; }
    QString projectName() const override { return m_projectName; }
    bool shareScreen() const override { return m_shareScreen; }
    bool installingExtension() const override { return m_installingExtension; }
    bool consulting() const override { return m_consulting; }
    bool canTalk() const override { return m_canTalk; }
    vantle::OrbMode orbMode() const override { return m_orbMode; }
    bool hasBridge() const override { return m_hasBridge; }
    QString partialText() const override { return m_partialText; }
    LevelMeter::Levels readLevels() override;
    bool isNuboSpeaking() const override;
    bool canInstallExtension() const override;
    QString extensionPackageFolder() const override { return m_extensionPackageFolder; }

    void setLevel(nubo::wire::LearnerLevel level) override;
    void setCompact(bool compact) override;
    void setShowingSettings(bool showing) override;
    void setShareScreen(bool share) override;
    void toggleListening() override;
    void installExtension() override;
    void requestWorkspaceAccess() override;

    // --- Conversation area: transcript, pending-edit bar, composer ---
    // The lines the transcript shows; append or replace them to drive it.
    TranscriptLines &transcript() { return m_transcript; }
    // Also sets hasPendingEdit() to whether there is one.
    void setPendingAction(std::optional<nubo::wire::EditorAction> action);
    // An Apply waits this long before it ends (0: it ends at once); it takes the edit first.
    void setApplyDelay(int milliseconds);

    QAbstractItemModel *lines() const override;
    std::optional<nubo::wire::EditorAction> pendingAction() const override { return m_pendingAction; }
    QString draft() const override { return m_draft; }
    void setDraft(const QString &draft) override;
    void sendDraft() override;
    void clearPendingEdit() override;
    void showDiff(const nubo::wire::EditorAction &action) override;
    void clearEditors() override;
    QCoro::Task<> applyPendingEdit() override;

    // Settings sheet. `setLanguage` and `setSetupComplete` above are its operations too (recorded).
    void setHasAPIKey(bool value);
    void setKeyStoreBackend(nubo::KeyStore::Backend backend);
    // What the next saves answer: true stores the key (a key, the sheet closed), false fails the
    // phase with the store's message. While held, saves wait for `releaseSaves`.
    void setSaveKeyResult(bool stored);
    void holdSaves();
    void releaseSaves();
    bool hasAPIKey() const override { return m_hasAPIKey; }
    bool saveTranscript() const override { return m_saveTranscript; }
    QString transcriptFolder() const override { return m_transcriptFolder; }
    nubo::KeyStore::Backend keyStoreBackend() const override { return m_keyStoreBackend; }
    void setSaveTranscript(bool save) override;
    QCoro::Task<bool> saveAPIKey(QString key) override;

    // --- Setup wizard ---
    // setLanguage and setSetupComplete (above) are the facade's operations too, and recorded.
    void setPreviewSetupStep(int step);

    int previewSetupStep() const override { return m_previewSetupStep; }

signals:
    void savesReleased();

private:
    template<class T> void assign(T &field, T value)
    {
        field = std::move(value);
        emit changed();
    }
    void record(const QString &name, QVariantList arguments = {});

    vantle::Phase m_phase = vantle::Phase::of(vantle::PhaseKind::Idle);
    vantle::AppLanguage m_language = vantle::AppLanguage::english;
    nubo::wire::LearnerLevel m_level = nubo::wire::LearnerLevel::Beginner;
    bool m_setupComplete = true;
    bool m_compact = false;
    bool m_showingSettings = false;
    std::optional<QString> m_notice;
    bool m_pendingEdit = false;
    int m_editorWindows = 0;
    bool m_projectAccess = false;
    QString m_projectName;
    bool m_shareScreen = false;
    bool m_installingExtension = false;
    bool m_consulting = false;
    bool m_canTalk = true;
    vantle::OrbMode m_orbMode = vantle::OrbMode::Idle;
    bool m_hasBridge = true;
    QString m_partialText;
    LevelMeter::Levels m_levels;
    bool m_nuboSpeaking = false;
    bool m_canInstallExtension = true;
    QString m_extensionPackageFolder = QStringLiteral("/usr/share/vantle");
    LevelMeter *m_meter = nullptr;

    // Settings sheet.
    bool m_hasAPIKey = false;
    bool m_saveTranscript = false;
    QString m_transcriptFolder = QStringLiteral("/home/learner/.local/share/Vantle/transcripts");
    nubo::KeyStore::Backend m_keyStoreBackend = nubo::KeyStore::Backend::Keyring;
    bool m_saveKeyResult = true;
    bool m_holdSaves = false;

    // Conversation area
    mutable TranscriptLines m_transcript;
    std::optional<nubo::wire::EditorAction> m_pendingAction;
    QString m_draft;
    int m_applyDelay = 0;

    // Setup wizard
    int m_previewSetupStep = 0;
};
