/*
 * Caches one string in the state's current language, reports a refresh only when that string
 * differs, and turns a press into a state write.
 */
#include "views/MiniPanelVM.h"

#include "text/Strings.h"

namespace vantle {

MiniPanelVM::MiniPanelVM(QObject *parent)
    : ViewModel(parent)
{ }

bool MiniPanelVM::refresh(AppStateFacade &state)
{
    QString next = Strings::forLanguage(state.language()).fullPanel;
    if (next == m_expandHelp)
        return false;
    m_expandHelp = std::move(next);
    return true;
}

void MiniPanelVM::expand()
{
    if (AppStateFacade *state = live())
        state->setCompact(false);
}

} // namespace vantle
