/*
 * Gathers three state values into one snapshot, so a single comparison decides whether the column
 * has changed.
 */
#include "views/PanelVM.h"

namespace vantle {

PanelVM::PanelVM(QObject *parent)
    : ViewModel(parent)
{ }

bool PanelVM::refresh(AppStateFacade &state)
{
    Snapshot next { state.setupComplete(), state.hasPendingEdit(), state.notice() };
    if (next == m_snapshot)
        return false;
    m_snapshot = std::move(next);
    return true;
}

} // namespace vantle
