/*
 * Drives a tip from three inputs: the wanted flag, the clock and the geometry of its area. Changes
 * of the flag or timing go through recheck(), which asks the delay rule whether to wait, show or
 * hide and re-arms the one-shot timer that calls it again. Size changes and window moves go to
 * placeIfShown(), which leaves a hidden tip alone.
 */
#include "views/HelpTipVM.h"

#include "views/TipPlacement.h"

#include <QQuickWindow>

namespace vantle {
namespace {

TipDelay::Time steadyNow()
{
    return std::chrono::duration_cast<TipDelay::Time>(std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

HelpTipVM::HelpTipVM(QObject *parent)
    : QObject(parent)
    , m_clock(steadyNow)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HelpTipVM::recheck);
}

void HelpTipVM::setTiming(std::chrono::milliseconds delay, Clock clock)
{
    m_delay = TipDelay(delay);
    m_clock = std::move(clock);
    // The new TipDelay knows nothing of the current wish, so it is told again, with a time from
    // the new clock. Times of the old clock would not compare with it.
    m_delay.setWanted(m_wanted, m_clock());
    recheck();
}

void HelpTipVM::setArea(QQuickItem *area)
{
    if (area == m_area)
        return;
    if (m_area)
        disconnect(m_area, nullptr, this, nullptr);
    m_area = area;
    if (area)
        connect(area, &QQuickItem::windowChanged, this, &HelpTipVM::followWindow);
    // The area may already sit in a window, in which case no windowChanged would come to start the
    // following.
    followWindow();
    emit areaChanged();
}

void HelpTipVM::followWindow()
{
    // Drops the links to the previous window, whose moves would otherwise still re-place the tip.
    // Entries never connected are harmless to disconnect.
    for (QMetaObject::Connection &connection : m_windowMoves)
        disconnect(connection);
    QWindow *window = m_area ? m_area->window() : nullptr;
    // The panel dragged under a shown tip: the tip goes with it.
    if (window) {
        m_windowMoves[0] = connect(window, &QWindow::xChanged, this, &HelpTipVM::placeIfShown);
        m_windowMoves[1] = connect(window, &QWindow::yChanged, this, &HelpTipVM::placeIfShown);
    }
}

void HelpTipVM::setWanted(bool wanted)
{
    if (wanted == m_wanted)
        return;
    m_wanted = wanted;
    m_delay.setWanted(wanted, m_clock());
    emit wantedChanged();
    recheck();
}

void HelpTipVM::setSize(QSizeF size)
{
    if (size == m_size)
        return;
    m_size = size;
    emit sizeChanged();
    placeIfShown();
}

void HelpTipVM::recheck()
{
    const TipDelay::Time now = m_clock();
    // While part of the delay remains the tip stays hidden, and the timer is set for just that
    // remainder. When it fires, the clock is read afresh, so an early wake-up merely waits again.
    if (const auto wait = m_delay.waitAt(now)) {
        setShown(false);
        m_timer.start(*wait);
        return;
    }
    m_timer.stop();
    const bool shown = m_delay.shownAt(now);
    // Placed before it shows, so it never appears where it stood the last time.
    if (shown && !m_shown)
        place();
    setShown(shown);
}

void HelpTipVM::placeIfShown()
{
    if (m_shown)
        place();
}

void HelpTipVM::place()
{
    const QPoint position = TipPlacement::frameBeside(m_area, m_size.toSize()).topLeft();
    if (position == m_position)
        return;
    m_position = position;
    emit positionChanged();
}

void HelpTipVM::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

} // namespace vantle
