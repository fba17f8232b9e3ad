/*
 * Builds one menu from a list of entries and serves it both from the tray icon and through
 * popup(). No copy of the displayed state is kept: refresh() pulls it from the source and replaces
 * the actions, at construction, as the menu opens and when a caller asks. A picked entry travels
 * back to the handler as a Command, through the event loop.
 */
#include "shell/TrayMenu.h"

#include "text/Strings.h"

#include <QCursor>
#include <QIcon>

using Command = TrayMenuEntry::Command;

QList<TrayMenuEntry> trayMenuEntries(vantle::AppLanguage language, bool compact, bool hasController)
{
    const vantle::Strings &text = vantle::Strings::forLanguage(language);
    // The compact toggle is titled by where it leads: in compact mode it offers the full panel.
    QList<TrayMenuEntry> entries {
        { Command::togglePanel, text.menuTogglePanel, {} },
        { Command::toggleCompact, compact ? text.fullPanel : text.miniMode, {} },
        { Command::talk, text.menuTalk, {} },
        { std::nullopt, {}, {} },
    };
    if (hasController)
        entries.append({ Command::checkForUpdates, text.menuCheckUpdates, {} });
    entries.append({ Command::keySettings, text.menuKeys, {} });
    entries.append({ std::nullopt, {}, {} });
    entries.append({ Command::quit, text.menuQuit, QKeySequence(Qt::CTRL | Qt::Key_Q) });
    return entries;
}

TrayMenu::TrayMenu(Source source, Handler handler, QObject *parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_handler(std::move(handler))
{
    m_icon.setIcon(QIcon(QString::fromLatin1(kIconPath)));
    m_icon.setToolTip(QString::fromLatin1(kToolTip));
    m_icon.setContextMenu(&m_menu);
    connect(&m_menu, &QMenu::aboutToShow, this, &TrayMenu::refresh);
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only the plain click is handled here; the context click is served by setContextMenu().
        if (reason == QSystemTrayIcon::Trigger)
            popup(QCursor::pos());
    });
    refresh();
    m_icon.show();
}

void TrayMenu::refresh()
{
    const Inputs inputs = m_source();
    // Deletes the actions the menu owns, and their connections with them, so a rebuild leaves no
    // old entry behind.
    m_menu.clear();
    for (const TrayMenuEntry &entry :
        trayMenuEntries(inputs.language, inputs.compact, inputs.hasController)) {
        if (entry.isSeparator()) {
            m_menu.addSeparator();
            continue;
        }
        QAction *action = m_menu.addAction(entry.title);
        action->setShortcut(entry.shortcut);
        // Separators were skipped above, so a command is present. It is copied because the entry
        // is gone before anyone picks it.
        const Command command = *entry.command;
        // Queued: the handler may hide the panel or end the process, which must not happen inside
        // the menu's own event handling.
        connect(
            action, &QAction::triggered, this, [this, command] { m_handler(command); }, Qt::QueuedConnection);
    }
}

void TrayMenu::popup(const QPoint &globalPosition)
{
    m_menu.popup(globalPosition);
}
