/*
 * Decides when the settings sheet shows, under which title, and where its window goes. refresh()
 * keeps flag and title together; frameOver() gathers the geometry from Qt and hands it to
 * frameFor(), which is plain arithmetic.
 */
#include "views/SettingsHostVM.h"

#include "text/Strings.h"

#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace vantle {

SettingsHostVM::SettingsHostVM(QObject *parent)
    : ViewModel(parent)
{ }

bool SettingsHostVM::refresh(AppStateFacade &state)
{
    // The sheet belongs to the full panel: while compact nothing shows.
    Snapshot next { state.showingSettings() && !state.compact(), Strings::forLanguage(state.language()).settings };
    if (next == m_snapshot)
        return false;
    m_snapshot = std::move(next);
    return true;
}

QRect SettingsHostVM::frameFor(const QRect &panel, QSize size, const QRect &available)
{
    QRect frame(QPoint(panel.x() + (panel.width() - size.width()) / 2, panel.y()), size);
    if (available.isValid()) {
        // QRect's right() is left + width - 1, hence the + 1. In an area from 0 to 1919, a frame
        // 400 wide at 1600 moves to 1520. The outer max wins when the frame is larger than the
        // area.
        frame.moveLeft(std::max(available.left(), std::min(frame.left(), available.right() + 1 - frame.width())));
        frame.moveTop(std::max(available.top(), std::min(frame.top(), available.bottom() + 1 - frame.height())));
    }
    return frame;
}

QRect SettingsHostVM::frameOver(QWindow *panel, QSize size) const
{
    if (!panel)
        return QRect(QPoint(0, 0), size);
    const QScreen *screen = panel->screen();
    return frameFor(panel->geometry(), size, screen ? screen->availableGeometry() : QRect());
}

void SettingsHostVM::dismiss()
{
    AppStateFacade *state = live();
    // A window closing after the state already said false writes nothing more.
    if (state && state->showingSettings())
        state->setShowingSettings(false);
}

} // namespace vantle
