#include "views/conversation/PendingEditVM.h"

#include "text/Strings.h"

#include <QLoggingCategory>
#include <QPointer>

#include <exception>

namespace vantle {

namespace {

Q_LOGGING_CATEGORY(lcPendingEdit, "vantle.views.pendingedit")

// Fire and forget: nothing waits for the outcome, which the state shows through its notice.
QCoro::Task<> awaitApply(QPointer<PendingEditVM> bar, QCoro::Task<> applying)
{
    try {
        co_await std::move(applying);
    } catch (const std::exception &error) {
        qCWarning(lcPendingEdit, "applying the edit failed: %s", error.what());
    } catch (...) {
        qCWarning(lcPendingEdit, "applying the edit failed");
    }
    // The bar is usually gone by now; there is nothing of it to touch either way.
    if (!bar)
        co_return;
}

} // namespace

PendingEditVM::PendingEditVM(QObject *parent)
    : ViewModel(parent)
{ }

bool PendingEditVM::refresh(AppStateFacade &state)
{
    const Strings &text = Strings::forLanguage(state.language());
    Texts next;
    next.caption = text.proposedChange;
    next.viewDiff = text.viewDiff;
    next.ignore = text.ignore;
    next.apply = text.apply;
    if (const auto action = state.pendingAction()) {
        next.path = QString::fromStdString(action->filePath);
        next.summary = QString::fromStdString(action->message);
    }
    if (next == m_texts)
        return false;
    m_texts = std::move(next);
    return true;
}

void PendingEditVM::viewDiff()
{
    AppStateFacade *state = live();
    if (!state)
        return;
    const auto action = state->pendingAction();
    if (!action)
        return;
    state->showDiff(*action);
}

void PendingEditVM::ignore()
{
    QPointer<AppStateFacade> state = live();
    if (!state)
        return;
    state->clearPendingEdit();
    // Dropping the edit may shrink the panel and so take this bar down with it.
    if (state)
        state->clearEditors();
}

void PendingEditVM::apply()
{
    AppStateFacade *state = live();
    if (!state)
        return;
    awaitApply(this, state->applyPendingEdit());
}

} // namespace vantle
