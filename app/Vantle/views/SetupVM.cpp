#include "views/SetupVM.h"

#include "text/Strings.h"
#include "theme/Theme.h"
#include "views/FlagGlyphs.h"
#include "views/rules/WizardTexts.h"

#include <algorithm>
#include <array>

namespace vantle {

namespace {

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

template<class List, class Value> int indexIn(const List &list, Value value)
{
    const auto found = std::find(list.begin(), list.end(), value);
    return found == list.end() ? 0 : int(found - list.begin());
}

} // namespace

SetupVM::SetupVM(QObject *parent)
    : ViewModel(parent)
    , m_micAccess(&MicAccess::system())
{ }

SetupVM::~SetupVM() = default;

void SetupVM::setMicAccess(const MicAccess *access)
{
    m_micAccess = access ? access : &MicAccess::system();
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

QString SetupVM::keyForSave(const QString &typed)
{
    // White space and line breaks at both ends, Unicode's spaces and line and paragraph separators
    // among them.
    return typed.trimmed();
}

void SetupVM::setKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    viewStateChanged();
}

void SetupVM::setKeyProblem(const QString &problem)
{
    m_keyProblem = problem;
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
    if (!target)
        return;
    m_keyProblem.clear();
    m_step = *target;
    viewStateChanged();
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
        // Dropped with the model if the wizard goes first.
        QMetaObject::invokeMethod(this, &SetupVM::saveKey, Qt::QueuedConnection);
        return;
    default:
        move(+1);
        return;
    }
}

void SetupVM::saveKey()
{
    AppStateFacade *state = live();
    if (!state || m_step != SetupStep::ApiKey)
        return;
    if (keyForSave(m_key).isEmpty() && state->hasAPIKey())
        move(+1);
}

void SetupVM::chooseLanguage(int row)
{
    AppStateFacade *state = live();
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
    if (!m_started) {
        m_started = true;
        m_step = firstSetupStep(state.previewSetupStep());
        // Once the wizard is on screen; dropped with the model if it goes first.
        QMetaObject::invokeMethod(this, &SetupVM::refreshMic, Qt::QueuedConnection);
    }
    View next = viewOf(state);
    if (next == m_view)
        return false;
    m_view = std::move(next);
    return true;
}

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
    view.levelNames = { strings.levelBeginner, strings.levelIntermediate, strings.levelAdvanced };
    view.levelHelps = { strings.levelBeginnerHelp, strings.levelIntermediateHelp, strings.levelAdvancedHelp };
    view.chosenLevel = indexIn(nubo::wire::allLearnerLevels(), state.level());
    return view;
}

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
        return !keyForSave(m_key).isEmpty();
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

void SetupVM::viewStateChanged()
{
    if (AppStateFacade *state = live())
        m_view = viewOf(*state);
    if (m_notifyQueued)
        return;
    m_notifyQueued = true;
    QMetaObject::invokeMethod(this, &SetupVM::notify, Qt::QueuedConnection);
}

void SetupVM::notify()
{
    m_notifyQueued = false;
    emit changed();
}

} // namespace vantle
