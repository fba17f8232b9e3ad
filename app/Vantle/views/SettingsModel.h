#pragma once

#include "text/Strings.h"
#include "views/ViewModel.h"

#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace vantle {

// The settings sheet: its texts, the language and transcript settings, and the provider key being
// typed. One per showing of the sheet, so the typed key and the problem line start empty each time.
//
// The typed key comes in only through `setTypedKey`: no property shows it, nothing logs it, and the
// model wipes its copy when the sheet closes and when it goes. Typing notifies only when `canSave`
// flips, so a keystroke re-evaluates nothing else.
// (The base is named in full so that the QML tooling finds it.)
class SettingsModel : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString languageTitle READ languageTitle NOTIFY changed)
    Q_PROPERTY(QString languageNote READ languageNote NOTIFY changed)
    Q_PROPERTY(QStringList languageNames READ languageNames CONSTANT)
    Q_PROPERTY(int languageIndex READ languageIndex NOTIFY changed)
    Q_PROPERTY(QString transcriptTitle READ transcriptTitle NOTIFY changed)
    Q_PROPERTY(QString transcriptToggle READ transcriptToggle NOTIFY changed)
    Q_PROPERTY(QString transcriptNote READ transcriptNote NOTIFY changed)
    Q_PROPERTY(bool saveTranscript READ saveTranscript NOTIFY changed)
    Q_PROPERTY(QString keysTitle READ keysTitle NOTIFY changed)
    Q_PROPERTY(QString storageNote READ storageNote NOTIFY changed)
    Q_PROPERTY(QString keyTitle READ keyTitle NOTIFY changed)
    Q_PROPERTY(QString keyPlaceholder READ keyPlaceholder NOTIFY changed)
    Q_PROPERTY(bool hasKeyProblem READ hasKeyProblem NOTIFY changed)
    Q_PROPERTY(QString keyProblem READ keyProblem NOTIFY changed)
    Q_PROPERTY(QString closingNote READ closingNote NOTIFY changed)
    Q_PROPERTY(QString runSetupTitle READ runSetupTitle NOTIFY changed)
    Q_PROPERTY(QString closeTitle READ closeTitle NOTIFY changed)
    Q_PROPERTY(QString saveTitle READ saveTitle NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY canSaveChanged)

public:
    explicit SettingsModel(QObject *parent = nullptr);
    ~SettingsModel() override;

    QString languageTitle() const { return m_view.strings->settingsLanguage; }
    QString languageNote() const { return m_view.strings->settingsLanguageNote; }
    QStringList languageNames() const;
    int languageIndex() const { return m_view.languageIndex; }
    QString transcriptTitle() const { return m_view.strings->settingsTranscript; }
    QString transcriptToggle() const { return m_view.strings->settingsTranscriptToggle; }
    // Names the folder the state writes to, home as "~".
    QString transcriptNote() const;
    bool saveTranscript() const { return m_view.saveTranscript; }
    QString keysTitle() const { return m_view.strings->settingsKeys; }
    QString storageNote() const;
    QString keyTitle() const { return m_view.strings->openAIKeyTitle; }
    QString keyPlaceholder() const;
    bool hasKeyProblem() const { return m_problem.has_value(); }
    // In the language of the moment Save refused the key.
    QString keyProblem() const { return m_problem.value_or(QString()); }
    QString closingNote() const { return m_view.strings->setupKeyOnlyOpenAI; }
    QString runSetupTitle() const { return m_view.strings->settingsRunSetup; }
    QString closeTitle() const { return m_view.strings->close; }
    QString saveTitle() const { return m_view.strings->save; }
    // Something besides spaces and tabs is typed, and no save is under way.
    bool canSave() const;
    // From a save's start until the state has answered it.
    bool saving() const { return m_saving; }

    // From the key field's edits, as typed.
    Q_INVOKABLE void setTypedKey(const QString &typed);
    // Save and Return. Checks the key's shape; a good one goes to the state, once at a time.
    Q_INVOKABLE void save();
    Q_INVOKABLE void close();
    Q_INVOKABLE void runSetupAgain();
    // An index into `languageNames`; picking the language already in use changes nothing.
    Q_INVOKABLE void chooseLanguage(int index);
    Q_INVOKABLE void setSaveTranscript(bool save);

signals:
    void canSaveChanged();

protected:
    bool refresh(AppStateFacade &state) override;

private:
    struct View
    {
        const Strings *strings = nullptr;
        int languageIndex = 0;
        bool saveTranscript = false;
        QString transcriptFolder;
        bool hasAPIKey = false;
        bool operator==(const View &) const = default;
    };

    QCoro::Task<> store(QString key);
    void setProblem(std::optional<QString> problem);
    void setSaving(bool saving);
    void forgetTypedKey();
    void updateCanSave(bool before);

    View m_view;
    std::optional<nubo::KeyStore::Backend> m_backend;
    QString m_typed;
    bool m_typedEnablesSave = false;
    std::optional<QString> m_problem;
    bool m_saving = false;
};

} // namespace vantle
