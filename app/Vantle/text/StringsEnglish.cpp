/*
 * Builds the English table once and hands out references to it. Fixed texts come first, in the
 * order in which the struct declares them, and the pieces of the texts with a variable part come
 * last. Readers usually arrive through Strings::forLanguage, which also chooses this table for a
 * value outside the enum. Nothing changes the table after it is built, so threads can share it
 * without a lock.
 */
#include "text/Strings.h"

using namespace Qt::Literals::StringLiterals;

namespace vantle {

// Returns the same object on every call, so callers may keep the reference, and a string copied
// from it shares its characters. A field without an entry still compiles and becomes an empty
// string, so check for an entry here whenever a field is added to Strings. The gap would show as a
// blank label, and for statusError it would leave a failure without words.
const Strings &Strings::english()
{
    // A local static is built on the first call, and the language makes other threads wait until
    // it is complete; this matters because any thread may ask for the current text. The _s
    // literals refer to character data in the program, so building the table copies no text.
    // Neighbouring literals are joined into one string with nothing between them: the piece ending
    // in "the project " needs its last space to read "the project (read-only)". A line split
    // without that space would run two words together.
    static const Strings table{
        .levelBeginner = u"Beginner"_s,
        .levelIntermediate = u"Intermediate"_s,
        .levelAdvanced = u"Advanced"_s,
        .levelBeginnerHelp = u"The nubo points at lines and asks questions. You write the code."_s,
        .levelIntermediateHelp = u"The nubo also leaves hints next to lines."_s,
        .levelAdvancedHelp = u"The nubo is direct about what is wrong and how to fix it."_s,

        .statusStarting = u"STARTING"_s,
        .statusNoKeys = u"NO KEY"_s,
        .statusReady = u"READY"_s,
        .statusListening = u"LISTENING"_s,
        .statusThinking = u"THINKING"_s,
        .statusSpeaking = u"SPEAKING"_s,
        .statusLive = u"LIVE"_s,
        .statusError = u"ERROR"_s,

        .captionStarting = u"starting…"_s,
        .captionNeedsKeys = u"add your OpenAI key in settings"_s,
        .captionIdle = u"Ctrl+Alt+Space to talk"_s,
        .captionListening = u"listening…"_s,
        .captionLooking = u"looking at your code…"_s,
        .captionSpeaking = u"speaking"_s,
        .captionGoAhead = u"go ahead"_s,

        .talkHelp = u"Talk to the nubo (Ctrl+Alt+Space)"_s,
        .endHelp = u"End the conversation (Ctrl+Alt+Space)"_s,
        .talkLabel = u"Talk to the nubo"_s,
        .endLabel = u"End the conversation"_s,
        .settings = u"Settings"_s,
        .miniMode = u"Mini mode"_s,
        .fullPanel = u"Open the full panel"_s,

        .readoutEditor = u"EDITOR"_s,
        .readoutProject = u"PROJECT"_s,
        .readoutScreen = u"SCREEN"_s,
        .editorOnHelp = u"Extension connected: the nubo reads the open file."_s,
        .editorOffHelp = u"Your editor is not connected. Click to install the extension."_s,
        .projectOnHelp = u"The nubo can read the project's files."_s,
        .projectOffHelp = u"The nubo only sees the open file. Click to let it read the project."_s,
        .screenOnHelp =
            u"The nubo gets a capture of your screen with each question and can draw on it. Click to turn off."_s,
        .screenOffHelp = u"The nubo cannot see your screen. Click to share it."_s,
        .signalOn = u"on"_s,
        .signalAttention = u"needs attention"_s,
        .signalOff = u"off"_s,
        .miniEditorOff = u"Your editor is not connected. Open the full panel to install the extension."_s,
        .miniProjectOff = u"The nubo only sees the open file. Open the full panel to allow more."_s,

        .noExtension =
            u"Without the editor extension the nubo only sees your screen: it cannot read code or open files."_s,
        .installExtension = u"Install extension"_s,
        .installing = u"Installing…"_s,
        .projectLocked = u"The nubo only sees the open file. With your permission it can look through the project "
                         u"(read-only)."_s,
        .allowProject = u"Allow reading the project"_s,

        .speakerYou = u"you"_s,
        .speakerNubo = u"nubo"_s,
        .emptyTranscript = u"Try: “why doesn’t this function return anything?”, “open the routes file” or “what is "
                           u"this error in the terminal?”"_s,
        .composerPlaceholder = u"Ask the nubo…"_s,
        .proposedChange = u"PROPOSED CHANGE"_s,
        .viewDiff = u"View diff"_s,
        .ignore = u"Ignore"_s,
        .apply = u"Apply"_s,

        .settingsLanguage = u"LANGUAGE"_s,
        .settingsLanguageNote =
            u"Used for this interface and for the conversation: what the nubo hears, says and writes."_s,
        .settingsTranscript = u"TRANSCRIPT"_s,
        .settingsTranscriptToggle = u"Save conversations on this computer"_s,
        .settingsKeys = u"API KEY"_s,
        .settingsKeysKeychain = u"Stored in your desktop keyring and handed only to the nubo's local backend."_s,
        .settingsKeysFile = u"Stored in a private file of your user (api-keys.json, mode 600) and handed only to "
                            u"the nubo's local backend."_s,
        .openAIKeyTitle = u"OpenAI: the tutor and the live voice"_s,
        .keySavedPlaceholder = u"•••••••• saved. Paste another to replace it"_s,
        .close = u"Close"_s,
        .save = u"Save"_s,

        .menuTogglePanel = u"Show / hide panel"_s,
        .menuTalk = u"Talk to the nubo (Ctrl+Alt+Space)"_s,
        .menuKeys = u"API key…"_s,
        .menuQuit = u"Quit"_s,
        .menuCheckUpdates = u"Check for updates…"_s,

        .updateTitle = u"Software update"_s,
        .updateUpToDate = u"Vantle is up to date."_s,
        .updateDownload = u"Download"_s,
        .updateCheckFailed = u"Could not check for updates."_s,

        .miniStarting = u"Starting…"_s,
        .miniNeedsKeys = u"The OpenAI key is missing. Open the full panel."_s,
        .miniIdle = u"Ready. Click or press Ctrl+Alt+Space to talk."_s,
        .miniLive = u"In conversation. Click or press Ctrl+Alt+Space to end it."_s,

        .tokenFailed = u"Could not create the nubo's local token."_s,
        .portBusy = u"Port 7338 is in use, so your editor cannot connect. Close the other copy of Vantle."_s,
        .saveKeysFailed = u"Could not save the key."_s,
        .backendMissing = u"Backend not found. Reinstall Vantle or set VANTLE_BACKEND to the path of nubo-backend."_s,
        .backendStartFailed = u"Could not start the nubo's backend."_s,
        .backendNotRunning = u"The nubo's backend is not running."_s,
        .sessionFailed = u"Could not open a session with the nubo."_s,
        .conversationEndedForChange =
            u"The conversation ended to apply the change. Press the microphone to continue."_s,
        .secretsFile = u"A secrets file is open: neither the code nor the screen was sent this turn."_s,
        .screenCaptureFailed = u"Could not capture the screen, so the nubo answered without it. Check that your "
                               u"desktop’s privacy settings allow screen capture and reopen Vantle."_s,
        .editNotApplied = u"The change was not applied: the file changed or the editor did not answer."_s,
        .extensionRunFailed = u"Could not run your editor to install the extension."_s,
        .extensionRefused = u"Your editor refused to install the extension."_s,
        .micDenied = u"No microphone access. Allow it in your desktop’s privacy or sound settings."_s,
        .badVoiceCredentials = u"The backend returned invalid voice credentials."_s,
        .noEchoCancellation =
            u"This audio device has no echo cancellation. Use headphones so the nubo does not hear itself."_s,
        .callDropped = u"The voice conversation dropped. Check the OpenAI key and your connection."_s,
        .fallbackNeedsApp = u"On-device voice needs Vantle’s speech recognition files (the pocketsphinx-en-us "
                            u"package). You can type for now."_s,
        .fallbackDenied = u"No microphone or speech recognition access. Allow the microphone in your desktop’s "
                          u"privacy or sound settings."_s,
        .fallbackUnavailable = u"Speech recognition is not available for this language right now."_s,

        .errUnreachable = u"Could not reach the nubo's backend."_s,
        .errBadResponse = u"The nubo's backend answered something unexpected."_s,
        .errLookupLoop = u"The nubo could not finish looking through the project."_s,
        .errTutorUnavailable = u"The nubo is unavailable right now. Check the OpenAI key and your connection."_s,
        .errTutorBusy = u"The nubo is busy right now. Try again in a moment."_s,
        .errTutorRefused = u"The nubo could not answer that request."_s,
        .errTutorInvalid = u"The nubo gave an unusable answer. Try again."_s,
        .errVoiceUnavailable = u"The voice service is unavailable right now. Check the OpenAI key."_s,
        .errUnauthorized = u"The nubo's backend rejected the app. Restart Vantle."_s,

        .setupBack = u"Back"_s,
        .setupNext = u"Next"_s,
        .setupSkip = u"Skip for now"_s,
        .setupFinish = u"Start"_s,
        .setupOpenSettings = u"Open sound settings"_s,
        .settingsRunSetup = u"Run setup again"_s,
        .setupWelcomeTitle = u"Welcome to Vantle"_s,
        .setupWelcomeBody = u"A few quick steps and you can start talking. First, pick the language you want to "
                            u"speak with the nubo."_s,
        .setupLevelTitle = u"How much help do you want?"_s,
        .setupLevelBody = u"You can change this any time from the top of the panel."_s,
        .setupKeyTitle = u"Connect your OpenAI key"_s,
        .setupKeyBody =
            u"The nubo runs on OpenAI: one key powers both the tutor that reads your code and the live voice."_s,
        .setupKeyGet = u"Create a key at OpenAI"_s,
        .setupKeyBilling =
            u"OpenAI bills your own account for what you use. You can set a monthly limit in their dashboard."_s,
        .setupKeyLooksWrong = u"That does not look like an OpenAI API key. It usually starts with “sk-”."_s,
        .setupKeyOnlyOpenAI = u"Only an OpenAI API key works. A ChatGPT Plus or Pro subscription is not an API key, "
                              u"and keys from Claude, Gemini or other providers are not accepted."_s,
        .setupKeyIsAnthropic = u"That is a Claude (Anthropic) key. Vantle only works with an OpenAI API key."_s,
        .setupMicTitle = u"Let the nubo hear you"_s,
        .setupMicBody = u"You talk to the nubo out loud, so it needs the microphone. Audio is only sent while a "
                        u"conversation is open."_s,
        .setupMicAllow = u"Allow microphone"_s,
        .setupMicGranted = u"Microphone allowed."_s,
        .setupMicDenied = u"The microphone is blocked. Allow it in your desktop’s privacy or sound settings and "
                          u"check that the input is not muted."_s,
        .setupScreenTitle = u"Show the nubo your screen (optional)"_s,
        .setupScreenBody = u"With screen sharing, the nubo can see errors in the terminal or the browser and point "
                           u"at them. A screenshot is taken only when you ask something. You can turn it off any "
                           u"time."_s,
        .setupScreenAllow = u"Share my screen"_s,
        .setupScreenGranted = u"Screen sharing is on."_s,
        .setupScreenRestart = u"If you just changed your desktop’s screen sharing settings, reopen Vantle."_s,
        .setupEditorTitle = u"Connect your editor"_s,
        .setupEditorBody = u"Works with VS Code and editors built on it, such as Cursor, Windsurf and VSCodium. The "
                           u"extension lets the nubo read the open file, point at lines and open files for you. "
                           u"Without it, the nubo only sees your screen."_s,
        .setupEditorConnected = u"Your editor is connected."_s,
        .setupEditorWaiting = u"Waiting for your editor… Open a project in it once the extension is installed."_s,
        .setupEditorNoEditor = u"No supported editor was found on this computer. Install VS Code, Cursor, Windsurf "
                               u"or another VS Code-based editor, then come back to this step from settings."_s,
        .setupDoneTitle = u"You’re all set"_s,
        .setupDoneBody = u"Press Ctrl+Alt+Space anywhere, or click the orb, and just start talking. Ask “why "
                         u"doesn’t this work?” and the nubo will look."_s,

        .formats =
            {
                .levelAccessibility = {u"Level: "_s, {}},
                .allowProjectNamed = {u"Allow reading “"_s, u"”"_s},
                .filesNotFound = {u"Not found in the project: "_s, u"."_s},
                .extensionInstalled = {u"Extension installed in "_s,
                                       u". If the editor does not connect in a few seconds, run “Developer: "
                                       u"Reload Window” in it."_s},
                .extensionInstalledAnd = u"and"_s,
                .audioUnavailable = {u"Could not open the microphone ("_s, u")."_s},
                .voicePrefix = {u"Voice: "_s, {}},
                .updateAvailable = {u"Vantle "_s, u" is available."_s},
                .noExtensionManual = {u"Without the editor extension the nubo only sees your screen. Put "
                                      u"vantle.vsix in "_s,
                                      u" so Vantle can install it, or run “Extensions: Install from VSIX...” "
                                      u"in your editor and pick the file."_s},
                .settingsTranscriptNote = {u"Only the spoken text, in "_s, u". Never code or screenshots."_s},
                .extensionNoEditor = {u"No supported editor was found: VS Code, Cursor, Windsurf, VSCodium or "
                                      u"another VS Code-based editor. To install the extension by hand, run "
                                      u"“Extensions: Install from VSIX...” in your editor and pick vantle.vsix "
                                      u"in "_s,
                                      u"."_s},
                .backendNoResponse = {u"The nubo's backend did not answer. See backend.log in "_s, u"."_s},
                .setupStepBefore = u"STEP "_s,
                .setupStepOf = u" OF "_s,
            },
    };
    // Returned by reference, so a lookup copies no strings. The last group of entries works only
    // through the functions of Strings: audioUnavailable("device busy") puts its argument between
    // "Could not open the microphone (" and ")." to give "Could not open the microphone (device
    // busy)." An entry whose second part is {} ends with the argument, so voicePrefix("no signal")
    // gives "Voice: no signal". When rewording, keep the opening bracket or quotation mark in the
    // first part and the closing one in the second.
    return table;
}

} // namespace vantle
