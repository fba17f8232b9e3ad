/*
 * Keeps setup completion and two texts in the state's language as one snapshot, compared whole to
 * decide whether to notify. Clicks write only to the state, and do nothing once the state is gone.
 */
#include "views/TopBarVM.h"

#include "text/Strings.h"

namespace vantle {

TopBarVM::TopBarVM(QObject *parent)
    : ViewModel(parent)
{ }

bool TopBarVM::refresh(AppStateFacade &state)
{
    const Strings &texts = Strings::forLanguage(state.language());
    Snapshot next { state.setupComplete(), texts.miniMode, texts.settings };
    if (next == m_snapshot)
        return false;
    m_snapshot = std::move(next);
    return true;
}

void TopBarVM::showMini()
{
    if (AppStateFacade *state = live())
        state->setCompact(true);
}

void TopBarVM::showSettings()
{
    if (AppStateFacade *state = live())
        state->setShowingSettings(true);
}

} // namespace vantle
