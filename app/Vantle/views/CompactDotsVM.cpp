/*
 * Caches the compact strip's dots and forwards screen clicks to the shared toggle.
 */
#include "views/CompactDotsVM.h"

#include "views/ReadoutsVM.h"

namespace vantle {

CompactDotsVM::CompactDotsVM(QObject *parent)
    : ViewModel(parent)
{ }

bool CompactDotsVM::refresh(AppStateFacade &state)
{
    CompactDots next
        = compactDots(state.editorWindows(), state.projectAccess(), state.shareScreen(), state.language());
    // Equal dots report no change, and the cached value stays.
    if (next == m_dots)
        return false;
    m_dots = std::move(next);
    return true;
}

void CompactDotsVM::pressScreen()
{
    toggleShareScreen(live());
}

} // namespace vantle
