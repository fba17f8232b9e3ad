#include "views/CompactOrbVM.h"

#include "views/rules/CompactRules.h"

namespace vantle {

CompactOrbVM::CompactOrbVM(QObject *parent)
    : ViewModel(parent)
{ }

bool CompactOrbVM::refresh(AppStateFacade &state)
{
    const Phase phase = state.phase();
    TalkButton button = talkButton(phase, state.canTalk(), state.orbMode(), state.language());
    QString help = compactHelp(phase, state.language());
    const OrbMode mode = state.orbMode();
    const bool same = button.enabled == m_button.enabled && button.showMic == m_button.showMic
        && button.label == m_button.label && help == m_help && mode == m_mode;
    m_button = std::move(button);
    m_help = std::move(help);
    m_mode = mode;
    return !same;
}

void CompactOrbVM::press()
{
    // The button is disabled when talking is not allowed; a click never gets here then.
    if (AppStateFacade *state = live())
        state->toggleListening();
}

} // namespace vantle
