/*
 * Rebuilds the status and its help from the state's phase, and reports a change only when either
 * differs from the kept one.
 */
#include "views/StatusModel.h"

namespace vantle {

StatusModel::StatusModel(QObject *parent)
    : ViewModel(parent)
{ }

bool StatusModel::refresh(AppStateFacade &state)
{
    Status next = statusFor(state.phase(), state.language());
    QString help = statusHelp(state.phase());
    if (next == m_status && help == m_help)
        return false;
    m_status = std::move(next);
    m_help = std::move(help);
    return true;
}

} // namespace vantle
