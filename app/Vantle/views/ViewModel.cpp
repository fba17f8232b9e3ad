/*
 * Keeps a model's snapshot in step with its facade: setState refreshes at once, while later
 * changes go through schedule to one queued update, which emits only when refresh reports a
 * difference.
 */
#include "views/ViewModel.h"

namespace vantle {

ViewModel::ViewModel(QObject *parent)
    : QObject(parent)
{ }

ViewModel::~ViewModel() = default;

void ViewModel::setState(AppStateFacade *state)
{
    if (state == m_state)
        return;
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    m_state = state;
    if (state) {
        connect(state, &AppStateFacade::changed, this, &ViewModel::schedule);
        refresh(*state);
    }
    emit changed();
}

void ViewModel::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // Dropped with the model if it goes before the turn ends.
    QMetaObject::invokeMethod(this, &ViewModel::update, Qt::QueuedConnection);
}

void ViewModel::update()
{
    // Cleared before refresh, so a change signalled during it queues another update instead of
    // being lost.
    m_scheduled = false;
    if (m_state && refresh(*m_state))
        emit changed();
}

} // namespace vantle
