/*
 * Backs the settings form: refresh() copies the state into m_view, which most texts are read from,
 * while the typed key, the problem line and the saving flag live only here. A save runs from
 * save(), which checks the key, through store(), which awaits the state and then lowers the flag.
 * Changes to the key or the flag are announced through canSaveChanged, the problem line through
 * changed.
 */
#include "views/SettingsModel.h"

#include "text/AppLanguage.h"
#include "text/Strings.h"
#include "views/KeyInput.h"
#include "views/rules/ShownPath.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace vantle {
namespace {

int indexOf(AppLanguage language)
{
    const auto found = std::find(allAppLanguages.begin(), allAppLanguages.end(), language);
    // An unlisted language falls back to row 0, not to -1.
    return found == allAppLanguages.end() ? 0 : int(found - allAppLanguages.begin());
}

void wipe(QString &text)
{
    KeyInput::wipe(text);
}

} // namespace

SettingsModel::SettingsModel(QObject *parent)
    : ViewModel(parent)
{
    // The text getters dereference this pointer and may be read before the first refresh, so it
    // must not be null.
    m_view.strings = &Strings::forLanguage(AppLanguage::english);
}

SettingsModel::~SettingsModel()
{
    wipe(m_typed);
}

QStringList SettingsModel::languageNames() const
{
    QStringList names;
    // The order matters: chooseLanguage() uses the row as an index into the same list.
    for (AppLanguage language : allAppLanguages)
        names << nativeLanguageName(language);
    return names;
}

QString SettingsModel::storageNote() const
{
    // While m_backend is still empty the comparison is false, so the keychain text is the default.
    return m_backend == nubo::KeyStore::Backend::PrivateFile ? m_view.strings->settingsKeysFile
                                                             : m_view.strings->settingsKeysKeychain;
}

QString SettingsModel::transcriptNote() const
{
    return m_view.strings->settingsTranscriptNote(shownPath(m_view.transcriptFolder));
}

QString SettingsModel::keyPlaceholder() const
{
    return m_view.hasAPIKey ? m_view.strings->keySavedPlaceholder : KeyInput::placeholder();
}

bool SettingsModel::canSave() const
{
    return m_typedEnablesSave && !m_saving;
}

bool SettingsModel::refresh(AppStateFacade &state)
{
    // The store was chosen while the state loaded the key at start, so this does not wait.
    if (!m_backend)
        m_backend = state.keyStoreBackend();
    const View next {
        .strings = &Strings::forLanguage(state.language()),
        .languageIndex = indexOf(state.language()),
        .saveTranscript = state.saveTranscript(),
        .transcriptFolder = state.transcriptFolder(),
        .hasAPIKey = state.hasAPIKey(),
    };
    if (next == m_view)
        return false;
    m_view = next;
    return true;
}

void SettingsModel::setTypedKey(const QString &typed)
{
    // Taken before the edit so that updateCanSave() can see a flip: a second letter after the
    // first leaves canSave true and emits nothing.
    const bool before = canSave();
    wipe(m_typed);
    m_typed = typed;
    m_typedEnablesSave = !KeyInput::trimForEnable(m_typed).isEmpty();
    updateCanSave(before);
}

void SettingsModel::save()
{
    AppStateFacade *state = live();
    if (!state || !canSave())
        return;
    QString key = KeyInput::trimForSave(m_typed);
    const KeyInput::Outcome outcome = KeyInput::classify(key);
    if (outcome != KeyInput::Outcome::Ok) {
        setProblem(KeyInput::problem(outcome, Strings::forLanguage(state->language())));
        // Only the trimmed copy goes; m_typed stays, so the key can be corrected in place.
        wipe(key);
        return;
    }
    setProblem(std::nullopt);
    // Raised before the store starts, so that a second save() stops at canSave().
    setSaving(true);
    store(std::move(key));
}

// Takes the key by value: the copy lives in the coroutine across the wait, whatever happens to
// m_typed meanwhile.
QCoro::Task<> SettingsModel::store(QString key)
{
    // A stored key closes the sheet, which takes this model with it while the backend restarts.
    QPointer<SettingsModel> self(this);
    QPointer<AppStateFacade> state(live());
    try {
        QCoro::Task<bool> saving = state->saveAPIKey(key);
        co_await std::move(saving);
    } catch (const std::exception &) {
        // The state reports its own failures through the phase.
    }
    // Reached after a caught exception too.
    wipe(key);
    if (self)
        self->setSaving(false);
}

void SettingsModel::close()
{
    // Comes before the state write, since closing the sheet can take this model with it.
    forgetTypedKey();
    if (AppStateFacade *state = live())
        state->setShowingSettings(false);
}

void SettingsModel::runSetupAgain()
{
    forgetTypedKey();
    if (AppStateFacade *state = live()) {
        state->setShowingSettings(false);
        state->setSetupComplete(false);
    }
}

void SettingsModel::chooseLanguage(int index)
{
    AppStateFacade *state = live();
    if (!state || index < 0 || index >= int(allAppLanguages.size()))
        return;
    const AppLanguage language = allAppLanguages[std::size_t(index)];
    // A re-pick would reset the session and end a live conversation for nothing.
    if (language != state->language())
        state->setLanguage(language);
}

void SettingsModel::setSaveTranscript(bool save)
{
    if (AppStateFacade *state = live())
        state->setSaveTranscript(save);
}

void SettingsModel::setProblem(std::optional<QString> problem)
{
    // Refusing a key twice for the same reason gives the same text and no second signal.
    if (problem == m_problem)
        return;
    m_problem = std::move(problem);
    emit changed();
}

void SettingsModel::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit canSaveChanged(); // which also carries `saving`
}

void SettingsModel::forgetTypedKey()
{
    const bool before = canSave();
    wipe(m_typed);
    m_typedEnablesSave = false;
    updateCanSave(before);
}

void SettingsModel::updateCanSave(bool before)
{
    if (before != canSave())
        emit canSaveChanged();
}

} // namespace vantle
