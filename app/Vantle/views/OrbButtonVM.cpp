/*
 * Derives the button and the orb mode from one reading of the state and keeps them as a pair;
 * presses go straight to the live state, if any.
 */
#include "views/OrbButtonVM.h"

namespace vantle {

OrbButtonVM::OrbButtonVM(QObject *parent)
    : ViewModel(parent)
{ }

void OrbButtonVM::toggleListening()
{
    if (AppStateFacade *state = live())
        state->toggleListening();
}

bool OrbButtonVM::refresh(AppStateFacade &state)
{
    const OrbMode mode = state.orbMode();
    TalkButton next = talkButton(state.phase(), state.canTalk(), mode, state.language());
    if (mode == m_orbMode && next == m_button)
        return false;
    m_orbMode = mode;
    m_button = std::move(next);
    return true;
}

} // namespace vantle
