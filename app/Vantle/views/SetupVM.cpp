/*
 * Runs a step-by-step setup wizard on top of the app state. The step, the typed key, the
 * microphone status and the saving flag are kept here; viewOf() combines them with the state into
 * m_view. State changes come in through refresh(); local ones go through viewStateChanged(), which
 * rebuilds m_view at once and queues one notify(). Depending on the step, next() completes the
 * setup, saves the key or moves on. The coroutines saveKey() and askForMic() check after their
 * wait that the model still exists.
 */
#include "views/SetupVM.h"

#include "text/Strings.h"
#include "theme/Theme.h"
#include "views/FlagGlyphs.h"
#include "views/KeyInput.h"
#include "views/LinkOpener.h"
#include "views/rules/WizardTexts.h"

#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <array>

namespace vantle {

namespace {

// The two lists run in parallel, in the order of allAppLanguages.
struct LanguageRows
{
    QStringList names;
    QStringList flags;
    bool flagsDrawn = false;
};

// The fonts do not change while the app runs: looked up once.
const LanguageRows &languageRows()
{
    static const LanguageRows rows = [] {
        LanguageRows made;
        // All or nothing: if the fonts lack even one flag, every row shows its country code, so
        // the two styles never mix.
        made.flagsDrawn = std::all_of(allAppLanguages.begin(), allAppLanguages.end(),
            [](AppLanguage language) { return fontsDrawFlag(languageFlag(language), Theme::font(26)); });
        for (AppLanguage language : allAppLanguages) {
            made.names << nativeLanguageName(language);
            made.flags << (made.flagsDrawn ? languageFlag(language) : languageCountryCode(language));
        }
        return made;
    }();
    return rows;
}

void wipe(QString &text)
{
    KeyInput::wipe(text);
}

template<class List, class Value> int indexIn(const List &list, Value value)
{
    const auto found = std::find(list.begin(), list.end(), value);
    // A value missing from the list gives row 0, the same as the first entry.
    return found == list.end() ? 0 : int(found - list.begin());
}

} // namespace

SetupVM::SetupVM(QObject *parent)
    : ViewModel(parent)
    , m_micAccess(&MicAccess::system())
    , m_links(&LinkOpener::desktop())
{ }

SetupVM::~SetupVM()
{
    wipe(m_key);
}

// Null brings back the system's access. The object is not owned here and must stay alive while
// this model uses it.
void SetupVM::setMicAccess(const MicAccess *access)
{
    m_micAccess = access ? access : &MicAccess::system();
}

void SetupVM::setLinkOpener(LinkOpener *opener)
{
    m_links = opener ? opener : &LinkOpener::desktop();
}

QStringList SetupVM::languageNames() const
{
    return languageRows().names;
}

QStringList SetupVM::languageFlags() const
{
    return languageRows().flags;
}

bool SetupVM::flagsDrawn() const
{
    return languageRows().flagsDrawn;
}

void SetupVM::setTypedKey(const QString &typed)
{
    // A field refilled by restoreTypedKey() may report the same text back; that ends here.
    if (typed == m_key)
        return;
    wipe(m_key);
    m_key = typed;
    viewStateChanged();
}

void SetupVM::restoreTypedKey(QObject *field) const
{
    if (field && !m_key.isEmpty())
        field->setProperty("text", m_key);
}

void SetupVM::setKeyProblem(const QString &problem)
{
    m_keyProblem = problem;
    // viewOf() does not read the problem text, but this call also queues the signal that makes
    // readers look again.
    viewStateChanged();
}

void SetupVM::setSaving(bool saving)
{
    m_saving = saving;
    viewStateChanged();
}

void SetupVM::move(int offset)
{
    if (!live())
        return;
    const std::optional<SetupStep> target = setupStepFromRaw(static_cast<int>(m_step) + offset);
    // With no step at that offset the wizard stays where it is, its problem line intact.
    if (!target)
        return;
    m_keyProblem.clear();
    m_step = *target;
    viewStateChanged();
    // The status may have changed since it was last read, so arriving at this step reads it again.
    if (m_step == SetupStep::Microphone)
        refreshMic();
}

void SetupVM::next()
{
    AppStateFacade *state = live();
    if (!state)
        return;
    switch (m_step) {
    case SetupStep::Done:
        state->setSetupComplete(true);
        return;
    case SetupStep::ApiKey:
        // The save runs up to its wait at once, so a second Return or Next that comes before the
        // field and the button have turned disabled finds it running.
        if (!m_saving)
            saveKey();
        return;
    default:
        move(+1);
        return;
    }
}

// An empty field with a key already stored just moves on, and a malformed key shows its problem.
// Otherwise the state saves the key, and the wizard then moves on or shows the failure.
QCoro::Task<> SetupVM::saveKey()
{
    AppStateFacade *state = live();
    if (!state)
        co_return;
    QString key = KeyInput::trimForSave(m_key);
    if (key.isEmpty() && state->hasAPIKey()) {
        move(+1);
        co_return;
    }
    const KeyInput::Outcome outcome = KeyInput::classify(key);
    if (outcome != KeyInput::Outcome::Ok) {
        // Only the trimmed copy goes; m_key keeps the text for correction.
        wipe(key);
        setKeyProblem(KeyInput::problem(outcome, Strings::forLanguage(state->language())));
        co_return;
    }
    // Set before the first wait, because next() tests it to keep a second save from starting.
    setSaving(true);
    QPointer<SetupVM> self(this);
    QPointer<AppStateFacade> saver(state);
    // Stays false if the save throws, so an exception and a false answer end in the same failure
    // text.
    bool stored = false;
    try {
        QCoro::Task<bool> saving = saver->saveAPIKey(key);
        stored = co_await std::move(saving);
    } catch (const std::exception &) {
        // The state reports its own failures through the phase.
    }
    wipe(key);
    // The wizard may have gone while the state stored the key.
    if (!self)
        co_return;
    // A failed save leaves m_key alone, so the learner can press Next again without retyping.
    if (stored) {
        wipe(m_key);
        move(+1);
    } else if (AppStateFacade *now = live()) {
        // In the language of the moment the save ended.
        setKeyProblem(Strings::forLanguage(now->language()).saveKeysFailed);
    }
    // Needed after success and failure alike: while the flag is set, next() does nothing on the
    // key step and canAdvance is false there.
    setSaving(false);
}

void SetupVM::openKeyPage()
{
    m_links->open(LinkOpener::keyPage());
}

void SetupVM::openSoundSettings()
{
    m_links->openSoundSettings();
}

void SetupVM::requestMic()
{
    askForMic();
}

// Any answer but Granted is kept as Denied, which is also the status viewOf() requires before it
// offers the sound settings.
QCoro::Task<> SetupVM::askForMic()
{
    QPointer<SetupVM> self(this);
    QCoro::Task<MicStatus> asking = m_micAccess->request();
    const MicStatus answer = co_await std::move(asking);
    if (!self)
        co_return;
    // The answer stands whatever step the learner is on now; the last one to come stays.
    m_mic = answer == MicStatus::Granted ? MicStatus::Granted : MicStatus::Denied;
    viewStateChanged();
}

void SetupVM::shareScreen()
{
    if (AppStateFacade *state = live())
        state->setShareScreen(true);
}

void SetupVM::installExtension()
{
    AppStateFacade *state = live();
    // A second press while an install is running is dropped.
    if (!state || state->installingExtension())
        return;
    state->installExtension();
}

void SetupVM::chooseLanguage(int row)
{
    AppStateFacade *state = live();
    // With three languages, rows 0 to 2 would pass, and -1 or 3 would be ignored.
    if (!state || row < 0 || row >= int(allAppLanguages.size()))
        return;
    state->setLanguage(allAppLanguages[row]);
}

void SetupVM::chooseLevel(int row)
{
    AppStateFacade *state = live();
    const auto levels = nubo::wire::allLearnerLevels();
    if (!state || row < 0 || row >= int(levels.size()))
        return;
    state->setLevel(levels[row]);
}

void SetupVM::refreshMic()
{
    m_mic = m_micAccess->status();
    viewStateChanged();
}

bool SetupVM::refresh(AppStateFacade &state)
{
    // Only the first refresh picks the step; a later one must not throw the learner back. This
    // comes before viewOf(), which reads m_step.
    if (!m_started) {
        m_started = true;
        m_step = firstSetupStep(state.previewSetupStep());
        // Once the wizard is on screen; dropped with the model if it goes first.
        QMetaObject::invokeMethod(this, &SetupVM::refreshMic, Qt::QueuedConnection);
    }
    View next = viewOf(state);
    // A local change has already updated m_view in viewStateChanged(), so a refresh right after it
    // can compare equal and leave the signal to the queued notify().
    if (next == m_view)
        return false;
    m_view = std::move(next);
    return true;
}

// Starts from an empty view each time. The switch fills the fields of the current step only and
// the other steps' fields keep their defaults, so nothing lingers from the step before.
SetupVM::View SetupVM::viewOf(AppStateFacade &state) const
{
    const AppLanguage language = state.language();
    const Strings &strings = Strings::forLanguage(language);
    View view;
    view.counter = WizardTexts::counter(m_step, language);
    view.title = WizardTexts::title(m_step, language);
    view.body = WizardTexts::body(m_step, language);
    view.backText = strings.setupBack;
    view.skipText = strings.setupSkip;
    view.nextText = m_step == SetupStep::Done ? strings.setupFinish : strings.setupNext;
    view.canSkip = skippable(state);
    view.canAdvance = advanceable(state);
    view.chosenLanguage = indexIn(allAppLanguages, language);
    // Names and helps must follow the order of allLearnerLevels(), because chosenLevel and
    // chooseLevel() both index into that list.
    view.levelNames = { strings.levelBeginner, strings.levelIntermediate, strings.levelAdvanced };
    view.levelHelps = { strings.levelBeginnerHelp, strings.levelIntermediateHelp, strings.levelAdvancedHelp };
    view.chosenLevel = indexIn(nubo::wire::allLearnerLevels(), state.level());
    switch (m_step) {
    case SetupStep::ApiKey:
        view.keyPrompt = state.hasAPIKey() ? strings.keySavedPlaceholder : KeyInput::placeholder();
        view.keyOnlyNote = strings.setupKeyOnlyOpenAI;
        view.keyLinkText = strings.setupKeyGet;
        view.keyBillingNote = strings.setupKeyBilling;
        break;
    case SetupStep::Microphone:
        view.micAllowText = strings.setupMicAllow;
        view.micGrantedText = strings.setupMicGranted;
        view.micDeniedText = strings.setupMicDenied;
        view.soundSettingsText = strings.setupOpenSettings;
        // After a refusal with no settings page to open, the button stays away.
        view.offersSoundSettings = m_mic == MicStatus::Denied && m_links->soundSettings().has_value();
        break;
    case SetupStep::Screen:
        view.sharingScreen = state.shareScreen();
        view.shareText = strings.setupScreenAllow;
        view.sharingText = strings.setupScreenGranted;
        view.sharingNote = strings.setupScreenRestart;
        break;
    case SetupStep::Editor:
        view.editorForm = editorFormOf(state);
        view.editorConnectedText = strings.setupEditorConnected;
        view.noEditorText = strings.setupEditorNoEditor;
        view.installing = state.installingExtension();
        view.installText = view.installing ? strings.installing : strings.installExtension;
        view.editorWaitingNote = strings.setupEditorWaiting;
        if (view.editorForm == EditorForm::Install)
            view.editorNotice = state.notice();
        break;
    default:
        break;
    }
    return view;
}

EditorForm SetupVM::editorFormOf(AppStateFacade &state) const
{
    // A connected window wins over a possible install.
    if (state.editorWindows() > 0)
        return EditorForm::Connected;
    return state.canInstallExtension() ? EditorForm::Install : EditorForm::NoEditor;
}

// The counterpart of advanceable() on the microphone, screen and editor steps: Skip is offered
// while Next is barred. With 0 editor windows the learner can skip; with 1 the learner can advance
// instead.
bool SetupVM::skippable(AppStateFacade &state) const
{
    switch (m_step) {
    case SetupStep::Microphone:
        return m_mic != MicStatus::Granted;
    case SetupStep::Screen:
        return !state.shareScreen();
    case SetupStep::Editor:
        return state.editorWindows() == 0;
    default:
        return false;
    }
}

bool SetupVM::advanceable(AppStateFacade &state) const
{
    switch (m_step) {
    case SetupStep::ApiKey:
        // In this order: a running save decides before the stored key, which decides before the field.
        if (m_saving)
            return false;
        if (state.hasAPIKey())
            return true;
        // Trims as saveKey() does, so text that trims to nothing does not enable Next.
        return !KeyInput::trimForSave(m_key).isEmpty();
    case SetupStep::Microphone:
        return m_mic == MicStatus::Granted;
    case SetupStep::Screen:
        return state.shareScreen();
    case SetupStep::Editor:
        return state.editorWindows() > 0;
    default:
        return true;
    }
}

// Several calls in a row give one signal: moving to the microphone step gets here twice, from
// move() and from refreshMic(), and the second call finds m_notifyQueued set.
void SetupVM::viewStateChanged()
{
    // Without a live state the last view stays, yet the signal is still queued.
    if (AppStateFacade *state = live())
        m_view = viewOf(*state);
    if (m_notifyQueued)
        return;
    m_notifyQueued = true;
    QMetaObject::invokeMethod(this, &SetupVM::notify, Qt::QueuedConnection);
}

void SetupVM::notify()
{
    // Cleared before the signal, so that a change made by a slot during it queues another
    // notify().
    m_notifyQueued = false;
    emit changed();
}

} // namespace vantle
