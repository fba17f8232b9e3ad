/*
 * Defines one value type that holds the texts of a language, together with the functions that
 * complete a text with a name, a number or a failure. Fixed texts are read straight from their
 * fields, while texts with a variable part are joined from the pieces in formats. The English
 * table fills the struct as an aggregate with named fields, so it must have no constructor and no
 * private data. The entries there must follow the order of declaration here, so moving a field
 * means moving its entry too.
 */
#pragma once

#include "text/AppLanguage.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <exception>

namespace vantle {

// Every text the app shows or speaks, one field per text, one constant table per language.
//
// The tables are built into the app and complete: there is no lookup by key and no fallback from
// one language to another. Read the current table with `L10n::current()`; a text taken from it is a
// value and keeps its language after a switch. In QML the current table is `L10n.current`, which
// notifies on a switch, so only bindings to it refresh.
struct Strings
{
    // A gadget has properties and invokable functions without being a QObject, so the struct stays
    // copyable and can be handed to QML by value. QML sees a field only through its Q_PROPERTY
    // line, so a new text needs that line, the field itself and an entry in each language table.
    // CONSTANT fits because one table does not change; a switch replaces the whole value, and the
    // notification comes from the property that holds it.
    Q_GADGET
    QML_VALUE_TYPE(strings)
    QML_UNCREATABLE("Strings are read from L10n.current.")

    // Learner level
    Q_PROPERTY(QString levelBeginner MEMBER levelBeginner CONSTANT)
    Q_PROPERTY(QString levelIntermediate MEMBER levelIntermediate CONSTANT)
    Q_PROPERTY(QString levelAdvanced MEMBER levelAdvanced CONSTANT)
    Q_PROPERTY(QString levelBeginnerHelp MEMBER levelBeginnerHelp CONSTANT)
    Q_PROPERTY(QString levelIntermediateHelp MEMBER levelIntermediateHelp CONSTANT)
    Q_PROPERTY(QString levelAdvancedHelp MEMBER levelAdvancedHelp CONSTANT)

    // Status words of the main panel
    Q_PROPERTY(QString statusStarting MEMBER statusStarting CONSTANT)
    Q_PROPERTY(QString statusNoKeys MEMBER statusNoKeys CONSTANT)
    Q_PROPERTY(QString statusReady MEMBER statusReady CONSTANT)
    Q_PROPERTY(QString statusListening MEMBER statusListening CONSTANT)
    Q_PROPERTY(QString statusThinking MEMBER statusThinking CONSTANT)
    Q_PROPERTY(QString statusSpeaking MEMBER statusSpeaking CONSTANT)
    Q_PROPERTY(QString statusLive MEMBER statusLive CONSTANT)
    Q_PROPERTY(QString statusError MEMBER statusError CONSTANT)

    // Captions under the orb
    Q_PROPERTY(QString captionStarting MEMBER captionStarting CONSTANT)
    Q_PROPERTY(QString captionNeedsKeys MEMBER captionNeedsKeys CONSTANT)
    Q_PROPERTY(QString captionIdle MEMBER captionIdle CONSTANT)
    Q_PROPERTY(QString captionListening MEMBER captionListening CONSTANT)
    Q_PROPERTY(QString captionLooking MEMBER captionLooking CONSTANT)
    Q_PROPERTY(QString captionSpeaking MEMBER captionSpeaking CONSTANT)
    Q_PROPERTY(QString captionGoAhead MEMBER captionGoAhead CONSTANT)

    // Talk button and panel controls
    Q_PROPERTY(QString talkHelp MEMBER talkHelp CONSTANT)
    Q_PROPERTY(QString endHelp MEMBER endHelp CONSTANT)
    Q_PROPERTY(QString talkLabel MEMBER talkLabel CONSTANT)
    Q_PROPERTY(QString endLabel MEMBER endLabel CONSTANT)
    Q_PROPERTY(QString settings MEMBER settings CONSTANT)
    Q_PROPERTY(QString miniMode MEMBER miniMode CONSTANT)
    Q_PROPERTY(QString fullPanel MEMBER fullPanel CONSTANT)

    // Connection readouts and status dots
    Q_PROPERTY(QString readoutEditor MEMBER readoutEditor CONSTANT)
    Q_PROPERTY(QString readoutProject MEMBER readoutProject CONSTANT)
    Q_PROPERTY(QString readoutScreen MEMBER readoutScreen CONSTANT)
    Q_PROPERTY(QString editorOnHelp MEMBER editorOnHelp CONSTANT)
    Q_PROPERTY(QString editorOffHelp MEMBER editorOffHelp CONSTANT)
    Q_PROPERTY(QString projectOnHelp MEMBER projectOnHelp CONSTANT)
    Q_PROPERTY(QString projectOffHelp MEMBER projectOffHelp CONSTANT)
    Q_PROPERTY(QString screenOnHelp MEMBER screenOnHelp CONSTANT)
    Q_PROPERTY(QString screenOffHelp MEMBER screenOffHelp CONSTANT)
    Q_PROPERTY(QString signalOn MEMBER signalOn CONSTANT)
    Q_PROPERTY(QString signalAttention MEMBER signalAttention CONSTANT)
    Q_PROPERTY(QString signalOff MEMBER signalOff CONSTANT)
    Q_PROPERTY(QString miniEditorOff MEMBER miniEditorOff CONSTANT)
    Q_PROPERTY(QString miniProjectOff MEMBER miniProjectOff CONSTANT)

    // Access prompt
    Q_PROPERTY(QString noExtension MEMBER noExtension CONSTANT)
    Q_PROPERTY(QString installExtension MEMBER installExtension CONSTANT)
    Q_PROPERTY(QString installing MEMBER installing CONSTANT)
    Q_PROPERTY(QString projectLocked MEMBER projectLocked CONSTANT)
    Q_PROPERTY(QString allowProject MEMBER allowProject CONSTANT)

    // Conversation area
    Q_PROPERTY(QString speakerYou MEMBER speakerYou CONSTANT)
    Q_PROPERTY(QString speakerNubo MEMBER speakerNubo CONSTANT)
    Q_PROPERTY(QString emptyTranscript MEMBER emptyTranscript CONSTANT)
    Q_PROPERTY(QString composerPlaceholder MEMBER composerPlaceholder CONSTANT)
    Q_PROPERTY(QString proposedChange MEMBER proposedChange CONSTANT)
    Q_PROPERTY(QString viewDiff MEMBER viewDiff CONSTANT)
    Q_PROPERTY(QString ignore MEMBER ignore CONSTANT)
    Q_PROPERTY(QString apply MEMBER apply CONSTANT)

    // Settings sheet
    Q_PROPERTY(QString settingsLanguage MEMBER settingsLanguage CONSTANT)
    Q_PROPERTY(QString settingsLanguageNote MEMBER settingsLanguageNote CONSTANT)
    Q_PROPERTY(QString settingsTranscript MEMBER settingsTranscript CONSTANT)
    Q_PROPERTY(QString settingsTranscriptToggle MEMBER settingsTranscriptToggle CONSTANT)
    Q_PROPERTY(QString settingsKeys MEMBER settingsKeys CONSTANT)
    Q_PROPERTY(QString settingsKeysKeychain MEMBER settingsKeysKeychain CONSTANT)
    Q_PROPERTY(QString settingsKeysFile MEMBER settingsKeysFile CONSTANT)
    Q_PROPERTY(QString openAIKeyTitle MEMBER openAIKeyTitle CONSTANT)
    Q_PROPERTY(QString keySavedPlaceholder MEMBER keySavedPlaceholder CONSTANT)
    Q_PROPERTY(QString close MEMBER close CONSTANT)
    Q_PROPERTY(QString save MEMBER save CONSTANT)

    // Menu-bar menu
    Q_PROPERTY(QString menuTogglePanel MEMBER menuTogglePanel CONSTANT)
    Q_PROPERTY(QString menuTalk MEMBER menuTalk CONSTANT)
    Q_PROPERTY(QString menuKeys MEMBER menuKeys CONSTANT)
    Q_PROPERTY(QString menuQuit MEMBER menuQuit CONSTANT)
    Q_PROPERTY(QString menuCheckUpdates MEMBER menuCheckUpdates CONSTANT)

    // Result of an update check
    Q_PROPERTY(QString updateTitle MEMBER updateTitle CONSTANT)
    Q_PROPERTY(QString updateUpToDate MEMBER updateUpToDate CONSTANT)
    Q_PROPERTY(QString updateDownload MEMBER updateDownload CONSTANT)
    Q_PROPERTY(QString updateCheckFailed MEMBER updateCheckFailed CONSTANT)

    // Help texts of the compact panel
    Q_PROPERTY(QString miniStarting MEMBER miniStarting CONSTANT)
    Q_PROPERTY(QString miniNeedsKeys MEMBER miniNeedsKeys CONSTANT)
    Q_PROPERTY(QString miniIdle MEMBER miniIdle CONSTANT)
    Q_PROPERTY(QString miniLive MEMBER miniLive CONSTANT)

    // Notices and failures
    Q_PROPERTY(QString tokenFailed MEMBER tokenFailed CONSTANT)
    Q_PROPERTY(QString portBusy MEMBER portBusy CONSTANT)
    Q_PROPERTY(QString saveKeysFailed MEMBER saveKeysFailed CONSTANT)
    Q_PROPERTY(QString backendMissing MEMBER backendMissing CONSTANT)
    Q_PROPERTY(QString backendStartFailed MEMBER backendStartFailed CONSTANT)
    Q_PROPERTY(QString backendNotRunning MEMBER backendNotRunning CONSTANT)
    Q_PROPERTY(QString sessionFailed MEMBER sessionFailed CONSTANT)
    Q_PROPERTY(QString conversationEndedForChange MEMBER conversationEndedForChange CONSTANT)
    Q_PROPERTY(QString secretsFile MEMBER secretsFile CONSTANT)
    Q_PROPERTY(QString screenCaptureFailed MEMBER screenCaptureFailed CONSTANT)
    Q_PROPERTY(QString editNotApplied MEMBER editNotApplied CONSTANT)
    Q_PROPERTY(QString extensionRunFailed MEMBER extensionRunFailed CONSTANT)
    Q_PROPERTY(QString extensionRefused MEMBER extensionRefused CONSTANT)
    Q_PROPERTY(QString micDenied MEMBER micDenied CONSTANT)
    Q_PROPERTY(QString badVoiceCredentials MEMBER badVoiceCredentials CONSTANT)
    Q_PROPERTY(QString noEchoCancellation MEMBER noEchoCancellation CONSTANT)
    Q_PROPERTY(QString callDropped MEMBER callDropped CONSTANT)
    Q_PROPERTY(QString fallbackNeedsApp MEMBER fallbackNeedsApp CONSTANT)
    Q_PROPERTY(QString fallbackDenied MEMBER fallbackDenied CONSTANT)
    Q_PROPERTY(QString fallbackUnavailable MEMBER fallbackUnavailable CONSTANT)

    // Error messages
    Q_PROPERTY(QString errUnreachable MEMBER errUnreachable CONSTANT)
    Q_PROPERTY(QString errBadResponse MEMBER errBadResponse CONSTANT)
    Q_PROPERTY(QString errLookupLoop MEMBER errLookupLoop CONSTANT)
    Q_PROPERTY(QString errTutorUnavailable MEMBER errTutorUnavailable CONSTANT)
    Q_PROPERTY(QString errTutorBusy MEMBER errTutorBusy CONSTANT)
    Q_PROPERTY(QString errTutorRefused MEMBER errTutorRefused CONSTANT)
    Q_PROPERTY(QString errTutorInvalid MEMBER errTutorInvalid CONSTANT)
    Q_PROPERTY(QString errVoiceUnavailable MEMBER errVoiceUnavailable CONSTANT)
    Q_PROPERTY(QString errUnauthorized MEMBER errUnauthorized CONSTANT)

    // Setup wizard
    Q_PROPERTY(QString setupBack MEMBER setupBack CONSTANT)
    Q_PROPERTY(QString setupNext MEMBER setupNext CONSTANT)
    Q_PROPERTY(QString setupSkip MEMBER setupSkip CONSTANT)
    Q_PROPERTY(QString setupFinish MEMBER setupFinish CONSTANT)
    Q_PROPERTY(QString setupOpenSettings MEMBER setupOpenSettings CONSTANT)
    Q_PROPERTY(QString settingsRunSetup MEMBER settingsRunSetup CONSTANT)
    Q_PROPERTY(QString setupWelcomeTitle MEMBER setupWelcomeTitle CONSTANT)
    Q_PROPERTY(QString setupWelcomeBody MEMBER setupWelcomeBody CONSTANT)
    Q_PROPERTY(QString setupLevelTitle MEMBER setupLevelTitle CONSTANT)
    Q_PROPERTY(QString setupLevelBody MEMBER setupLevelBody CONSTANT)
    Q_PROPERTY(QString setupKeyTitle MEMBER setupKeyTitle CONSTANT)
    Q_PROPERTY(QString setupKeyBody MEMBER setupKeyBody CONSTANT)
    Q_PROPERTY(QString setupKeyGet MEMBER setupKeyGet CONSTANT)
    Q_PROPERTY(QString setupKeyBilling MEMBER setupKeyBilling CONSTANT)
    Q_PROPERTY(QString setupKeyLooksWrong MEMBER setupKeyLooksWrong CONSTANT)
    Q_PROPERTY(QString setupKeyOnlyOpenAI MEMBER setupKeyOnlyOpenAI CONSTANT)
    Q_PROPERTY(QString setupKeyIsAnthropic MEMBER setupKeyIsAnthropic CONSTANT)
    Q_PROPERTY(QString setupMicTitle MEMBER setupMicTitle CONSTANT)
    Q_PROPERTY(QString setupMicBody MEMBER setupMicBody CONSTANT)
    Q_PROPERTY(QString setupMicAllow MEMBER setupMicAllow CONSTANT)
    Q_PROPERTY(QString setupMicGranted MEMBER setupMicGranted CONSTANT)
    Q_PROPERTY(QString setupMicDenied MEMBER setupMicDenied CONSTANT)
    Q_PROPERTY(QString setupScreenTitle MEMBER setupScreenTitle CONSTANT)
    Q_PROPERTY(QString setupScreenBody MEMBER setupScreenBody CONSTANT)
    Q_PROPERTY(QString setupScreenAllow MEMBER setupScreenAllow CONSTANT)
    Q_PROPERTY(QString setupScreenGranted MEMBER setupScreenGranted CONSTANT)
    Q_PROPERTY(QString setupScreenRestart MEMBER setupScreenRestart CONSTANT)
    Q_PROPERTY(QString setupEditorTitle MEMBER setupEditorTitle CONSTANT)
    Q_PROPERTY(QString setupEditorBody MEMBER setupEditorBody CONSTANT)
    Q_PROPERTY(QString setupEditorConnected MEMBER setupEditorConnected CONSTANT)
    Q_PROPERTY(QString setupEditorWaiting MEMBER setupEditorWaiting CONSTANT)
    Q_PROPERTY(QString setupEditorNoEditor MEMBER setupEditorNoEditor CONSTANT)
    Q_PROPERTY(QString setupDoneTitle MEMBER setupDoneTitle CONSTANT)
    Q_PROPERTY(QString setupDoneBody MEMBER setupDoneBody CONSTANT)

public:
    // The tables live as long as the process, so references to them never dangle.
    static const Strings &english();
    static const Strings &spanish();
    static const Strings &portuguese();
    static const Strings &forLanguage(AppLanguage language);

    // "a", "a and b", "a, b and c": no comma before the word.
    static QString list(const QStringList &items, const QString &andWord);

    // The one text the panel shows for a failure, in this table's language. Never throws.
    QString describe(const std::exception &error) const noexcept;
    // Takes what std::current_exception() returns, for failures carried out of the place where
    // they were caught. A null pointer, or a thrown object that is neither a std::exception nor a
    // nubo::AppError, gives statusError.
    QString describe(const std::exception_ptr &error) const noexcept;

    // Learner level
    QString levelBeginner;
    QString levelIntermediate;
    QString levelAdvanced;
    QString levelBeginnerHelp;
    QString levelIntermediateHelp;
    QString levelAdvancedHelp;
    Q_INVOKABLE QString levelAccessibility(const QString &levelName) const;

    // Status words of the main panel
    QString statusStarting;
    // The English text is singular, "NO KEY", since the settings ask for one key. Like the other
    // status words it is stored in capitals, so nothing has to change its case.
    QString statusNoKeys;
    QString statusReady;
    QString statusListening;
    QString statusThinking;
    QString statusSpeaking;
    QString statusLive;
    // Also the last resort of both describe functions when a failure has no words of its own. It
    // must not be empty in any table, or such a failure would show nothing.
    QString statusError;

    // Captions under the orb
    QString captionStarting;
    QString captionNeedsKeys;
    // The shortcut is written out inside the English text. The same keys are spelled in talkHelp,
    // endHelp, menuTalk, miniIdle, miniLive and setupDoneBody, so a new shortcut has to be changed
    // in all of them.
    QString captionIdle;
    QString captionListening;
    QString captionLooking;
    QString captionSpeaking;
    QString captionGoAhead;

    // Talk button and panel controls
    QString talkHelp;
    QString endHelp;
    // Says the same as talkHelp without the shortcut, as endLabel does for endHelp. Keep each pair
    // in step when rewording.
    QString talkLabel;
    QString endLabel;
    QString settings;
    QString miniMode;
    // The way back from miniMode: one text leads to the compact panel, the other to the full one.
    QString fullPanel;

    // Connection readouts and status dots
    QString readoutEditor;
    QString readoutProject;
    QString readoutScreen;
    QString editorOnHelp;
    // The off texts of the three connections end by saying what a click does, so they fit only
    // where a click really does that. miniEditorOff and miniProjectOff send the learner to the
    // full panel instead.
    QString editorOffHelp;
    QString projectOnHelp;
    QString projectOffHelp;
    // Tells the learner that a capture goes out with each question. A change in when captures are
    // taken has to be reflected here and in setupScreenBody.
    QString screenOnHelp;
    QString screenOffHelp;
    QString signalOn;
    // The middle state between signalOn and signalOff. The state is given in words, so it need not
    // be told by colour alone.
    QString signalAttention;
    QString signalOff;
    QString miniEditorOff;
    QString miniProjectOff;

    // Access prompt
    QString noExtension;
    // `folder` is where the installer looks for vantle.vsix.
    Q_INVOKABLE QString noExtensionManual(const QString &folder) const;
    QString installExtension;
    QString installing;
    // Promises that access is read-only and needs permission, so the wording depends on how
    // project access behaves.
    QString projectLocked;
    // The form without a name; allowProjectNamed("shop") gives the English text with “shop” in
    // quotation marks.
    QString allowProject;
    Q_INVOKABLE QString allowProjectNamed(const QString &projectName) const;

    // Conversation area
    QString speakerYou;
    QString speakerNubo;
    QString emptyTranscript;
    QString composerPlaceholder;
    QString proposedChange;
    QString viewDiff;
    QString ignore;
    QString apply;

    // Settings sheet
    QString settingsLanguage;
    // Says that one choice sets both the interface and the conversation, which matches AppLanguage
    // having a single value for the two.
    QString settingsLanguageNote;
    QString settingsTranscript;
    QString settingsTranscriptToggle;
    // `folder` is the transcripts folder as the learner reads it (home as "~").
    Q_INVOKABLE QString settingsTranscriptNote(const QString &folder) const;
    QString settingsKeys;
    // An alternative to settingsKeysFile: this one says the key is in the desktop keyring, the
    // other that it is in a private file. Show the one that matches where the key was stored.
    QString settingsKeysKeychain;
    // Names the file and its permission mode in plain words, so a change to either has to be
    // repeated in the text.
    QString settingsKeysFile;
    QString openAIKeyTitle;
    // The dots are fixed characters of the text. They are not made from the key, so their number
    // tells nothing about its length.
    QString keySavedPlaceholder;
    QString close;
    QString save;

    // Menu-bar menu
    QString menuTogglePanel;
    QString menuTalk;
    QString menuKeys;
    QString menuQuit;
    QString menuCheckUpdates;

    // Result of an update check
    QString updateTitle;
    // One of three outcomes of a check, beside updateAvailable for a newer version and
    // updateCheckFailed when no answer was obtained.
    QString updateUpToDate;
    // The version goes in as given: "1.4" reads "Vantle 1.4 is available." in English.
    Q_INVOKABLE QString updateAvailable(const QString &version) const;
    QString updateDownload;
    QString updateCheckFailed;

    // Help texts of the compact panel
    QString miniStarting;
    QString miniNeedsKeys;
    QString miniIdle;
    QString miniLive;

    // Notices and failures
    QString tokenFailed;
    // The port number is part of the English text, so it must be kept equal to the port the editor
    // connects to.
    QString portBusy;
    QString saveKeysFailed;
    // Spells out the VANTLE_BACKEND variable and the name of the backend program. Renaming either
    // without changing the text would give the learner advice that does not work.
    QString backendMissing;
    QString backendStartFailed;
    // `folder` is the folder backend.log is in, as the learner reads it (home as "~").
    Q_INVOKABLE QString backendNoResponse(const QString &folder) const;
    // Distinct from its neighbours: backendStartFailed means the launch itself failed, and
    // backendNoResponse means no answer came and points to the log.
    QString backendNotRunning;
    QString sessionFailed;
    QString conversationEndedForChange;
    // States that neither the code nor the screen was sent this turn, so it is true only when both
    // were held back.
    QString secretsFile;
    // Says the answer was given without a capture, so it belongs to a turn that went on after the
    // capture failed.
    QString screenCaptureFailed;
    QString editNotApplied;
    // The caller joins the names first; list() can do it. "a.ts, b.ts" reads "Not found in the
    // project: a.ts, b.ts." with the full stop added by the table.
    Q_INVOKABLE QString filesNotFound(const QString &joinedList) const;
    // Unlike filesNotFound, this takes the separate names and joins them itself with the table's
    // own word for "and".
    Q_INVOKABLE QString extensionInstalled(const QStringList &editorNames) const;
    // `folder` is where the installer looks for vantle.vsix.
    Q_INVOKABLE QString extensionNoEditor(const QString &folder) const;
    // The editor could not be run at all; extensionRefused is for an editor that ran and turned
    // the extension down.
    QString extensionRunFailed;
    QString extensionRefused;
    QString micDenied;
    QString badVoiceCredentials;
    // Advice more than a failure: it tells the learner to use headphones so that the nubo does not
    // hear its own voice.
    QString noEchoCancellation;
    QString callDropped;
    // The detail appears in brackets within the sentence, so a short phrase without a full stop
    // reads best.
    Q_INVOKABLE QString audioUnavailable(const QString &detail) const;
    // Puts a label before a complete message, such as another text of this table; the English form
    // adds nothing after it.
    Q_INVOKABLE QString voicePrefix(const QString &message) const;
    // The three fallback texts cover on-device speech: missing recognition files, missing
    // permission and a language without recognition. This one names the package for English.
    QString fallbackNeedsApp;
    QString fallbackDenied;
    QString fallbackUnavailable;

    // Error messages
    QString errUnreachable;
    // Serves three cases in describe: an unreadable answer, an error envelope with a blank
    // message, and a failure while the text was being built.
    QString errBadResponse;
    // The text for a backend error that carries no payload and is neither a bad response nor an
    // unreachable backend.
    QString errLookupLoop;
    // This field and the next five each answer one fixed error code in describeBackend. A new code
    // needs a comparison there as well as a field here; until then the backend's own untranslated
    // message is shown.
    QString errTutorUnavailable;
    // Chosen for the code tutor_rate_limited, hence the advice to wait a moment rather than to
    // check the key.
    QString errTutorBusy;
    QString errTutorRefused;
    QString errTutorInvalid;
    QString errVoiceUnavailable;
    QString errUnauthorized;

    // Setup wizard
    Q_INVOKABLE QString setupStep(int step, int count) const;
    QString setupBack;
    QString setupNext;
    QString setupSkip;
    QString setupFinish;
    // The English text says "Open sound settings", so the button has to lead to the system's sound
    // settings and not to those of the app.
    QString setupOpenSettings;
    QString settingsRunSetup;
    QString setupWelcomeTitle;
    QString setupWelcomeBody;
    QString setupLevelTitle;
    QString setupLevelBody;
    QString setupKeyTitle;
    QString setupKeyBody;
    QString setupKeyGet;
    QString setupKeyBilling;
    // Worded as a guess ("usually starts with"), which leaves room for valid keys of another
    // shape.
    QString setupKeyLooksWrong;
    QString setupKeyOnlyOpenAI;
    // A more exact answer than setupKeyLooksWrong for a key recognised as coming from another
    // provider, so that case has to be tested first.
    QString setupKeyIsAnthropic;
    QString setupMicTitle;
    QString setupMicBody;
    QString setupMicAllow;
    QString setupMicGranted;
    QString setupMicDenied;
    QString setupScreenTitle;
    QString setupScreenBody;
    QString setupScreenAllow;
    QString setupScreenGranted;
    // Tied to a change made outside the app: the English text asks for a restart after the
    // desktop's sharing settings were changed.
    QString setupScreenRestart;
    QString setupEditorTitle;
    QString setupEditorBody;
    QString setupEditorConnected;
    // For an extension that is installed but not yet connected; setupEditorNoEditor is for a
    // computer where no supported editor was found.
    QString setupEditorWaiting;
    QString setupEditorNoEditor;
    QString setupDoneTitle;
    QString setupDoneBody;

    // The words the eleven built texts are made of; read them through the functions above.
    struct Affix
    {
        // Holds everything up to the argument, including the space before it. Nothing is added or
        // trimmed when joining, so a missing space here shows on screen.
        QString before;
        // May be empty when the argument ends the text, as in the English "Level: Beginner".
        QString after;
        // Plain joining with no placeholder to search for, so an argument that contains "%1" or a
        // brace appears exactly as given.
        QString around(const QString &text) const { return before + text + after; }
    };
    // Keeps the pieces apart from the finished texts. It has no Q_PROPERTY line, so QML cannot
    // read half a sentence and has to go through the invokable functions.
    struct Formats
    {
        Affix levelAccessibility;
        Affix allowProjectNamed;
        Affix filesNotFound;
        Affix extensionInstalled;
        // The bare word without spaces, because list() puts one on each side.
        QString extensionInstalledAnd;
        Affix audioUnavailable;
        Affix voicePrefix;
        Affix updateAvailable;
        Affix noExtensionManual;
        Affix settingsTranscriptNote;
        Affix extensionNoEditor;
        Affix backendNoResponse;
        // Two pieces instead of an Affix because this text has two numbers: one follows this
        // piece, the other follows setupStepOf.
        QString setupStepBefore;
        QString setupStepOf;
    };
    // Public because private data would stop Strings from being an aggregate, and the named
    // entries of the table would no longer compile.
    Formats formats;
};

} // namespace vantle
