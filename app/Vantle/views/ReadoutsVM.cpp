/*
 * Builds all three readouts from one reading of the state; the presses skip that cached row and
 * ask the live state, doing nothing without one.
 */
#include "views/ReadoutsVM.h"

namespace vantle {

ReadoutsVM::ReadoutsVM(QObject *parent)
    : ViewModel(parent)
{ }

bool ReadoutsVM::refresh(AppStateFacade &state)
{
    Readouts next = readouts(state.editorWindows(), state.projectAccess(), state.shareScreen(), state.language());
    if (next == m_row)
        return false;
    m_row = std::move(next);
    return true;
}

void ReadoutsVM::pressEditor()
{
    AppStateFacade *state = live();
    if (state && state->editorWindows() < 1)
        state->installExtension();
}

void ReadoutsVM::pressProject()
{
    AppStateFacade *state = live();
    // For example, one connected window, no access yet and a bridge present let the request
    // through.
    if (!state || state->editorWindows() < 1 || state->projectAccess() || !state->hasBridge())
        return;
    state->requestWorkspaceAccess();
}

void ReadoutsVM::pressScreen()
{
    toggleShareScreen(live());
}

void toggleShareScreen(AppStateFacade *state)
{
    if (state)
        state->setShareScreen(!state->shareScreen());
}

} // namespace vantle
