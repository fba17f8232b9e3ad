/*
 * Polls with a timer until a window is active again. remember() notes whether the panel is active,
 * giveBack() uses that note up and starts the timer, and look() requests activation until asksAt()
 * refuses. remember() has to run before giveBack(), or there is no note to act on.
 */
#include "views/FocusReturn.h"

namespace vantle {

bool FocusReturn::asksAt(const Look &look)
{
    // An active panel counts as settled from the second look on. With kTries at 10, looks with
    // asked 0 to 9 may ask and the eleventh stops the timer.
    const bool settled = look.asked > 0 && look.panelActive;
    return !settled && !look.overVisible && look.panelVisible && look.asked < kTries;
}

FocusReturn::FocusReturn(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kInterval);
    connect(&m_timer, &QTimer::timeout, this, &FocusReturn::look);
}

void FocusReturn::setPanel(QWindow *panel)
{
    if (panel == m_panel)
        return;
    m_panel = panel;
    emit panelChanged();
}

void FocusReturn::setOver(QWindow *over)
{
    if (over == m_over)
        return;
    m_over = over;
    emit overChanged();
}

void FocusReturn::remember()
{
    // Ends a run still going from an earlier close, so it can't pull activation from the window
    // now showing.
    m_timer.stop();
    m_panelHadFocus = m_panel && m_panel->isActive();
}

void FocusReturn::giveBack()
{
    const bool had = m_panelHadFocus;
    m_panelHadFocus = false;
    if (!had || !m_panel)
        return;
    m_asked = 0;
    m_timer.start();
}

void FocusReturn::look()
{
    const Look now { m_asked, m_panel && m_panel->isActive(), m_panel && m_panel->isVisible(),
        m_over && m_over->isVisible() };
    if (!m_panel || !asksAt(now)) {
        m_timer.stop();
        return;
    }
    ++m_asked;
    m_panel->requestActivate();
}

} // namespace vantle
