#include "views/StatusModel.h"

namespace vantle {

StatusModel::StatusModel(QObject *parent)
    : ViewModel(parent)
{ }

bool StatusModel::refresh(AppStateFacade &state)
{
    Status next = statusFor(state.phase(), state.language());
    if (next == m_status)
        return false;
    m_status = std::move(next);
    return true;
}

} // namespace vantle
