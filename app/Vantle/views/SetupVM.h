#pragma once

#include "audio/MicAccess.h"
#include "views/ViewModel.h"
#include "views/rules/SetupStep.h"

#include <nubo/wire/Records.h>

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vantle {

class LinkOpener;

// The first-run setup wizard's own state and rules. Made when the wizard appears and gone with it,
// so each appearance starts afresh: at the step a sample scene asks for, else the language step,
// with no key typed, no key problem, no save running and the microphone not read yet.
//
// The view state (step, key, keyProblem, saving, mic) changes at once; its texts and rules are
// taken again at every change of it or of the state, always from the table of the state's own
// language. Notifications come one event-loop turn later, so a step change made inside a handler of
// the step's own content never destroys that content mid-handler.
//
// The typed key comes in only through `setTypedKey`: no property shows it, nothing logs or stores
// it, and it is wiped when replaced and when the model goes.
// The base is named with its namespace so that QML tooling finds it (and with it `state`).
class SetupVM : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantle::SetupTypes::Step step READ step NOTIFY changed)
    Q_PROPERTY(QString counter READ counter NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(bool showBack READ showBack NOTIFY changed)
    Q_PROPERTY(bool canSkip READ canSkip NOTIFY changed)
    Q_PROPERTY(bool canAdvance READ canAdvance NOTIFY changed)
    Q_PROPERTY(QString backText READ backText NOTIFY changed)
    Q_PROPERTY(QString skipText READ skipText NOTIFY changed)
    // "Next", or "Start" on the last step.
    Q_PROPERTY(QString nextText READ nextText NOTIFY changed)
    // Empty while there is none.
    Q_PROPERTY(QString keyProblem READ keyProblem NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(vantle::MicTypes::MicStatus mic READ mic NOTIFY changed)
    // The key step: the field's prompt (the stored-key line, or the key's prefix and "…"), the two
    // notes and the link button.
    Q_PROPERTY(QString keyPrompt READ keyPrompt NOTIFY changed)
    Q_PROPERTY(QString keyOnlyNote READ keyOnlyNote NOTIFY changed)
    Q_PROPERTY(QString keyLinkText READ keyLinkText NOTIFY changed)
    Q_PROPERTY(QString keyBillingNote READ keyBillingNote NOTIFY changed)
    // The microphone step; the settings button only where a sound settings tool is installed.
    Q_PROPERTY(QString micAllowText READ micAllowText NOTIFY changed)
    Q_PROPERTY(QString micGrantedText READ micGrantedText NOTIFY changed)
    Q_PROPERTY(QString micDeniedText READ micDeniedText NOTIFY changed)
    Q_PROPERTY(QString soundSettingsText READ soundSettingsText NOTIFY changed)
    Q_PROPERTY(bool offersSoundSettings READ offersSoundSettings NOTIFY changed)
    // The screen step.
    Q_PROPERTY(bool sharingScreen READ sharingScreen NOTIFY changed)
    Q_PROPERTY(QString shareText READ shareText NOTIFY changed)
    Q_PROPERTY(QString sharingText READ sharingText NOTIFY changed)
    Q_PROPERTY(QString sharingNote READ sharingNote NOTIFY changed)
    // The editor step. The install button reads "Installing…" exactly while it is disabled; the
    // notice shows in the install form only.
    Q_PROPERTY(vantle::SetupTypes::EditorForm editorForm READ editorForm NOTIFY changed)
    Q_PROPERTY(QString editorConnectedText READ editorConnectedText NOTIFY changed)
    Q_PROPERTY(QString noEditorText READ noEditorText NOTIFY changed)
    Q_PROPERTY(QString installText READ installText NOTIFY changed)
    Q_PROPERTY(bool installing READ installing NOTIFY changed)
    Q_PROPERTY(QString editorWaitingNote READ editorWaitingNote NOTIFY changed)
    Q_PROPERTY(bool hasEditorNotice READ hasEditorNotice NOTIFY changed)
    Q_PROPERTY(QString editorNotice READ editorNotice NOTIFY changed)
    // The language rows, in the order of allAppLanguages: own names, and the flags or, where no
    // font draws flags, the country letters.
    Q_PROPERTY(QStringList languageNames READ languageNames CONSTANT)
    Q_PROPERTY(QStringList languageFlags READ languageFlags CONSTANT)
    Q_PROPERTY(bool flagsDrawn READ flagsDrawn CONSTANT)
    Q_PROPERTY(int chosenLanguage READ chosenLanguage NOTIFY changed)
    // The level rows, beginner to advanced, in the state's language.
    Q_PROPERTY(QStringList levelNames READ levelNames NOTIFY changed)
    Q_PROPERTY(QStringList levelHelps READ levelHelps NOTIFY changed)
    Q_PROPERTY(int chosenLevel READ chosenLevel NOTIFY changed)

public:
    explicit SetupVM(QObject *parent = nullptr);
    ~SetupVM() override;

    // Where the microphone permission is read and asked; not owned. The system's unless a test
    // sets another before the state is set.
    void setMicAccess(const MicAccess *access);
    // Where links and the sound settings open; not owned. The desktop's unless a test sets another.
    void setLinkOpener(LinkOpener *opener);

    SetupStep step() const { return m_step; }
    QString counter() const { return m_view.counter; }
    QString title() const { return m_view.title; }
    QString body() const { return m_view.body; }
    bool showBack() const { return m_step != SetupStep::Language; }
    bool canSkip() const { return m_view.canSkip; }
    bool canAdvance() const { return m_view.canAdvance; }
    QString backText() const { return m_view.backText; }
    QString skipText() const { return m_view.skipText; }
    QString nextText() const { return m_view.nextText; }
    QString keyProblem() const { return m_keyProblem; }
    bool saving() const { return m_saving; }
    MicStatus mic() const { return m_mic; }
    QString keyPrompt() const { return m_view.keyPrompt; }
    QString keyOnlyNote() const { return m_view.keyOnlyNote; }
    QString keyLinkText() const { return m_view.keyLinkText; }
    QString keyBillingNote() const { return m_view.keyBillingNote; }
    QString micAllowText() const { return m_view.micAllowText; }
    QString micGrantedText() const { return m_view.micGrantedText; }
    QString micDeniedText() const { return m_view.micDeniedText; }
    QString soundSettingsText() const { return m_view.soundSettingsText; }
    bool offersSoundSettings() const { return m_view.offersSoundSettings; }
    bool sharingScreen() const { return m_view.sharingScreen; }
    QString shareText() const { return m_view.shareText; }
    QString sharingText() const { return m_view.sharingText; }
    QString sharingNote() const { return m_view.sharingNote; }
    EditorForm editorForm() const { return m_view.editorForm; }
    QString editorConnectedText() const { return m_view.editorConnectedText; }
    QString noEditorText() const { return m_view.noEditorText; }
    QString installText() const { return m_view.installText; }
    bool installing() const { return m_view.installing; }
    QString editorWaitingNote() const { return m_view.editorWaitingNote; }
    bool hasEditorNotice() const { return m_view.editorNotice.has_value(); }
    QString editorNotice() const { return m_view.editorNotice.value_or(QString()); }
    QStringList languageNames() const;
    QStringList languageFlags() const;
    bool flagsDrawn() const;
    int chosenLanguage() const { return m_view.chosenLanguage; }
    QStringList levelNames() const { return m_view.levelNames; }
    QStringList levelHelps() const { return m_view.levelHelps; }
    int chosenLevel() const { return m_view.chosenLevel; }

    // Back (-1) and Skip (+1). A move that would leave the seven steps changes nothing at all;
    // otherwise the key problem goes, the step changes and, on arriving at the microphone step
    // from either side, the permission is read again.
    Q_INVOKABLE void move(int offset);
    // The one way forward (Next, Start, Return): on the last step it completes setup, on the key
    // step it starts the key's saving, which runs after this returns; elsewhere one step on.
    Q_INVOKABLE void next();
    // A language or level row (index into its list), on every tap, also of the chosen row: the
    // state's change handling runs in full each time. The step stays.
    Q_INVOKABLE void chooseLanguage(int row);
    Q_INVOKABLE void chooseLevel(int row);
    // Reads the permission into `mic`, every time, also when it is unchanged.
    void refreshMic();

    // The key field's edits, as typed.
    Q_INVOKABLE void setTypedKey(const QString &typed);
    // Puts the typed key back into a key field made anew (the step's content goes while another
    // step shows), so what was typed is still there on coming back.
    Q_INVOKABLE void restoreTypedKey(QObject *field) const;
    // The step buttons. Each acts and returns at once; none moves the step.
    Q_INVOKABLE void openKeyPage();
    Q_INVOKABLE void openSoundSettings();
    // Listens for the microphone; its answer lands in `mic` whenever it comes, whatever step shows.
    Q_INVOKABLE void requestMic();
    Q_INVOKABLE void shareScreen();
    Q_INVOKABLE void installExtension();

protected:
    bool refresh(AppStateFacade &state) override;
    // Started by next() on the key step; runs up to its wait before next() returns. With nothing
    // typed and a key stored it moves on and stores nothing; a key of the wrong shape leaves its
    // message; a good one is saved, and the wizard moves on once the state has stored it.
    QCoro::Task<> saveKey();

    // For tests: what was typed, and view-state writes that notify like the rest.
    QString typedKey() const { return m_key; }
    void setKeyProblem(const QString &problem);
    void setSaving(bool saving);

private:
    // What the properties show besides the view state itself.
    struct View
    {
        QString counter, title, body;
        QString backText, skipText, nextText;
        bool canSkip = false;
        bool canAdvance = true;
        int chosenLanguage = 0;
        QStringList levelNames, levelHelps;
        int chosenLevel = 0;
        QString keyPrompt, keyOnlyNote, keyLinkText, keyBillingNote;
        QString micAllowText, micGrantedText, micDeniedText, soundSettingsText;
        bool offersSoundSettings = false;
        bool sharingScreen = false;
        QString shareText, sharingText, sharingNote;
        EditorForm editorForm = EditorForm::Connected;
        QString editorConnectedText, noEditorText, installText, editorWaitingNote;
        bool installing = false;
        std::optional<QString> editorNotice;
        bool operator==(const View &) const = default;
    };
    View viewOf(AppStateFacade &state) const;
    // Reads the installer only while no editor is connected, and only on the editor step.
    EditorForm editorFormOf(AppStateFacade &state) const;
    QCoro::Task<> askForMic();
    bool skippable(AppStateFacade &state) const;
    bool advanceable(AppStateFacade &state) const;
    // After a view-state change: recomputes at once, notifies one turn later.
    void viewStateChanged();
    void notify();

    const MicAccess *m_micAccess;
    LinkOpener *m_links;
    bool m_started = false;
    bool m_notifyQueued = false;
    SetupStep m_step = SetupStep::Language;
    QString m_key;
    QString m_keyProblem;
    bool m_saving = false;
    MicStatus m_mic = MicStatus::Unknown;
    View m_view;
};

} // namespace vantle
