// Tutor consultation, typed questions, the pending edit and the transcript file.
#include "state/AppState.h"

#include <NuboCore/NuboError.h>

namespace vantle {

QCoro::Task<AppState::Consultation> AppState::consultTutor(QString)
{
    throw nubo::NuboError(texts().backendNotRunning);
    co_return Consultation {};
}

QCoro::Task<nubo::wire::Session> AppState::currentSession(nubo::BackendClient)
{
    throw nubo::NuboError(texts().backendNotRunning);
    co_return nubo::wire::Session {};
}

QCoro::Task<void> AppState::sendTyped(QString)
{
    co_return;
}

QCoro::Task<void> AppState::sendDraft()
{
    co_return;
}

QCoro::Task<AppState::EditResult> AppState::applyPendingEdit(bool)
{
    co_return EditResult {};
}

void AppState::writeTranscript(const QString &, const QString &)
{
}

} // namespace vantle
