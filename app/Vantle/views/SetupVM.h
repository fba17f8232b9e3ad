#pragma once

#include "audio/MicAccess.h"
#include "views/ViewModel.h"
#include "views/rules/SetupStep.h"

#include <nubo/wire/Records.h>

#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The first-run setup wizard's own state and rules. Made when the wizard appears and gone with it,
// so each appearance starts afresh: at the step a sample scene asks for, else the language step,
// with no key typed, no key problem, no save running and the microphone not read yet.
//
// The view state (step, key, keyProblem, saving, mic) changes at once; its texts and rules are
// taken again at every change of it or of the state, always from the table of the state's own
// language. Notifications come one event-loop turn later, so a step change made inside a handler of
// the step's own content never destroys that content mid-handler.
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
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY changed)
    // Empty while there is none.
    Q_PROPERTY(QString keyProblem READ keyProblem NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(vantle::MicTypes::MicStatus mic READ mic NOTIFY changed)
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

    // Where the microphone permission is read; not owned. The system's unless a test sets another
    // before the state is set.
    void setMicAccess(const MicAccess *access);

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
    QString key() const { return m_key; }
    void setKey(const QString &key);
    QString keyProblem() const { return m_keyProblem; }
    bool saving() const { return m_saving; }
    MicStatus mic() const { return m_mic; }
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

    // The key as it would be saved; empty means nothing to save.
    static QString keyForSave(const QString &typed);

protected:
    bool refresh(AppStateFacade &state) override;
    // Runs one event-loop turn after next() on the key step. With nothing typed and a key stored it
    // moves on and stores nothing; a typed key is left where it is.
    virtual void saveKey();

    // For the key saving: view-state writes that notify like the rest.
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
        bool operator==(const View &) const = default;
    };
    View viewOf(AppStateFacade &state) const;
    bool skippable(AppStateFacade &state) const;
    bool advanceable(AppStateFacade &state) const;
    // After a view-state change: recomputes at once, notifies one turn later.
    void viewStateChanged();
    void notify();

    const MicAccess *m_micAccess;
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
