#pragma once
// The one owner of the running app: its application state, the floating panel, the menu, the hot
// key and the update check. It starts them in a fixed order, follows the state's compact mode and
// ends the app on every road (menu, Ctrl+Q, SIGTERM/SIGINT, the application quitting) with exactly
// one shutdown of the state.

#include "shell/FrameStore.h"
#include "shell/TrayMenu.h"
#include "state/AppState.h"

#include <QObject>

#include <memory>
#include <optional>

class AppUpdater;
class FloatingPanel;
class Hotkey;

namespace SignalPipe {
class Notifier;
}

// The panel keeps its frame in the learner's settings store.
class SettingsFrameStore final : public FrameStore
{
public:
    explicit SettingsFrameStore(std::shared_ptr<vantle::SettingsStore> settings) : m_settings(std::move(settings)) { }
    QVariant value(const QString &key) const override { return m_settings->value(key); }
    void setValue(const QString &key, const QVariant &value) override { m_settings->setValue(key, value); }

private:
    std::shared_ptr<vantle::SettingsStore> m_settings;
};

// Lets through the compact modes the panel has to follow: the first value, then only changes.
class CompactFilter
{
public:
    bool passes(bool compact)
    {
        if (m_last == compact)
            return false;
        m_last = compact;
        return true;
    }

private:
    std::optional<bool> m_last;
};

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // The state's seams; its settings store (required) also keeps the panel's frame.
        vantle::AppState::Options state;
        // Tests leave the global key to the test that grabs it.
        bool grabHotkey = true;
    };

    // Makes the state; nothing is started or shown until launch().
    explicit AppDelegate(Options options, QObject *parent = nullptr);
    ~AppDelegate() override; // the panel goes before the state

    // The normal start: signals, update check, panel in the stored mode, compact follow-up, hot key,
    // boot. Once.
    void launch();

    // Saves the panel's frame and hides it, emits stopping(), shuts the state down (once; the
    // backend's stop may take seconds) and ends the event loop with status 0.
    void finish();

    // Brings the panel in front without taking the focus: a second start, the hot key.
    void showPanel();

    // Whether boot's outcome asks for the settings sheet: a missing key after setup was finished.
    static bool opensSettingsAfterBoot(vantle::PhaseKind phase, bool setupComplete, bool shuttingDown);

    vantle::AppState &state() const { return *m_state; }
    FloatingPanel *panel() const { return m_panel.get(); }
    TrayMenu *menu() const { return m_menu.get(); }
    AppUpdater *updater() const { return m_updater.get(); }
    Hotkey *hotkey() const { return m_hotkey.get(); }
    bool hasFinished() const { return m_finished; }

signals:
    // The app is going: nothing of it should be asked for any more. Before the state's shutdown.
    void stopping();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<void> runBoot();
    void followCompact();
    void handleMenu(TrayMenuEntry::Command command);
    void activatePanel();

    Options m_options;
    std::unique_ptr<vantle::AppState> m_state;
    std::unique_ptr<SettingsFrameStore> m_frameStore;
    std::unique_ptr<SignalPipe::Notifier> m_signals;
    std::unique_ptr<AppUpdater> m_updater;
    std::unique_ptr<FloatingPanel> m_panel;
    std::unique_ptr<TrayMenu> m_menu;
    std::unique_ptr<Hotkey> m_hotkey;
    CompactFilter m_compactFilter;
    bool m_launched = false;
    bool m_finished = false;
};
