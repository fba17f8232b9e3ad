#pragma once
// The app's menu: an icon in the system tray and, where no tray exists, the same menu from a right
// press on the panel. Its entries come from one pure function of what they depend on.

#include "text/AppLanguage.h"

#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <optional>

struct TrayMenuEntry
{
    enum class Command { togglePanel, toggleCompact, talk, checkForUpdates, keySettings, quit };

    std::optional<Command> command; // none: a separator
    QString title;
    QKeySequence shortcut; // shown beside the title

    bool isSeparator() const { return !command.has_value(); }
    bool operator==(const TrayMenuEntry &) const = default;
};

// The menu from top to bottom, in the interface language; the update entry only with an update
// controller.
QList<TrayMenuEntry> trayMenuEntries(vantle::AppLanguage language, bool compact, bool hasController);

class TrayMenu : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kIconPath = ":/vantle/shell/graduation-cap.svg";
    static constexpr const char *kToolTip = "Vantle";

    struct Inputs
    {
        vantle::AppLanguage language = vantle::AppLanguage::english;
        bool compact = false;
        bool hasController = false;
    };
    using Source = std::function<Inputs()>;
    using Handler = std::function<void(TrayMenuEntry::Command)>;

    // `source` is read at every rebuild; `handler` runs for each entry picked. The icon is shown at
    // once, also when no tray is there yet: Qt puts it into one that appears later.
    TrayMenu(Source source, Handler handler, QObject *parent = nullptr);

    // Builds the entries again; call it when the language or the compact mode changed.
    void refresh();
    // Opens the menu at a global position (the panel's right press).
    void popup(const QPoint &globalPosition);

    QMenu &menu() { return m_menu; }
    QSystemTrayIcon &icon() { return m_icon; }

private:
    Source m_source;
    Handler m_handler;
    QMenu m_menu;
    QSystemTrayIcon m_icon;
};
