/*
 * Copies the state's compact flag and reports a refresh only when the flag has flipped.
 */
#include "views/PanelRootVM.h"

namespace vantle {

PanelRootVM::PanelRootVM(QObject *parent)
    : ViewModel(parent)
{ }

bool PanelRootVM::refresh(AppStateFacade &state)
{
    const bool compact = state.compact();
    if (compact == m_compact)
        return false;
    m_compact = compact;
    return true;
}

} // namespace vantle
