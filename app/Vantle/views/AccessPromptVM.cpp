/*
 * Derives the prompt from the state, caches it for the QML properties and runs its action when
 * pressed.
 */
#include "views/AccessPromptVM.h"

namespace vantle {

AccessPromptVM::AccessPromptVM(QObject *parent)
    : ViewModel(parent)
{ }

std::optional<AccessPrompt> AccessPromptVM::promptOf(const AppStateFacade &state)
{
    // The install check is passed as a callable because it looks at the disk, so the rule can run
    // it only when needed.
    return accessPrompt(state.phase(), state.hasPendingEdit(), state.editorWindows(), state.projectAccess(),
        state.projectName(), state.installingExtension(), [&state] { return state.canInstallExtension(); },
        state.extensionPackageFolder(), state.language());
}

bool AccessPromptVM::refresh(AppStateFacade &state)
{
    std::optional<AccessPrompt> next = promptOf(state);
    if (next == m_prompt)
        return false;
    m_prompt = std::move(next);
    return true;
}

void AccessPromptVM::press()
{
    AppStateFacade *state = live();
    if (!state || !m_prompt || m_prompt->busy || m_prompt->action == AccessAction::None)
        return;
    // The cached prompt may be stale, so it is recomputed. Only a changed action blocks the press;
    // a new message alone does not.
    const std::optional<AccessPrompt> now = promptOf(*state);
    if (!now || now->busy || now->action != m_prompt->action)
        return;
    if (now->action == AccessAction::Install)
        state->installExtension();
    else if (state->hasBridge())
        state->requestWorkspaceAccess();
}

} // namespace vantle
