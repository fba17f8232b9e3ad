/*
 * Keeps one caption current from two sides: the refresh() override and a repeating timer that runs
 * while the phase is Live. Both paths use refresh(), which also starts and stops the timer;
 * onTick() emits changed() itself when the text differs.
 */
#include "views/HeroVM.h"

#include "views/rules/CaptionRule.h"

namespace vantle {

HeroVM::HeroVM(QObject *parent)
    : ViewModel(parent)
{
    m_liveTicks.setInterval(kLiveRefreshMs);
    connect(&m_liveTicks, &QTimer::timeout, this, &HeroVM::onTick);
}

bool HeroVM::refresh(AppStateFacade &state)
{
    const Phase phase = state.phase();
    // A running timer is left alone: start() would restart its interval, and refreshes less than
    // 250 ms apart would keep putting the tick off.
    if (phase.kind != PhaseKind::Live)
        m_liveTicks.stop();
    else if (!m_liveTicks.isActive())
        m_liveTicks.start();

    // The voice reading is passed as a callable over a reference to `state`, so it must not be
    // kept beyond this call.
    QString next = vantle::caption(phase, state.language(), state.consulting(), state.partialText(),
        [&state] { return state.isNuboSpeaking(); });
    if (next == m_caption)
        return false;
    m_caption = std::move(next);
    return true;
}

void HeroVM::onTick()
{
    AppStateFacade *state = live();
    if (!state) {
        m_liveTicks.stop();
        return;
    }
    if (refresh(*state))
        emit changed();
}

} // namespace vantle
