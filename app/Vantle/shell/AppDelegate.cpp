#include "shell/AppDelegate.h"

#include "shell/AppUpdater.h"
#include "shell/FloatingPanel.h"
#include "shell/Hotkey.h"
#include "shell/SignalPipe.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QKeyEvent>

Q_LOGGING_CATEGORY(lcDelegate, "vantle.shell")

using Command = TrayMenuEntry::Command;

AppDelegate::AppDelegate(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    Q_ASSERT(m_options.state.settings);
    m_frameStore = std::make_unique<SettingsFrameStore>(m_options.state.settings);
    m_state = std::make_unique<vantle::AppState>(m_options.state);
}

AppDelegate::~AppDelegate()
{
    // Everything that points at the state goes first; the panel's QML reads it to the end.
    m_hotkey.reset();
    m_menu.reset();
    if (m_panel)
        m_panel->flushFrame();
    m_panel.reset();
    m_updater.reset();
    m_signals.reset();
    m_state.reset();
}

bool AppDelegate::opensSettingsAfterBoot(vantle::PhaseKind phase, bool setupComplete, bool shuttingDown)
{
    return !shuttingDown && setupComplete && phase == vantle::PhaseKind::NeedsAPIKey;
}

void AppDelegate::launch()
{
    if (m_launched)
        return;
    m_launched = true;

    m_signals = std::make_unique<SignalPipe::Notifier>();
    connect(m_signals.get(), &SignalPipe::Notifier::received, this, [this](int) { finish(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::finish);

    m_updater = std::make_unique<AppUpdater>();
    m_updater->setLanguage(m_state->language());

    m_panel = std::make_unique<FloatingPanel>(
        QVariantMap { { QStringLiteral("state"), QVariant::fromValue(m_state.get()) } },
        FloatingPanel::Options { .frameStore = m_frameStore.get() });
    m_panel->installEventFilter(this);

    m_menu = std::make_unique<TrayMenu>(
        [this] {
            return TrayMenu::Inputs { m_state->language(), m_state->compact(), m_updater->hasController() };
        },
        [this](Command command) { handleMenu(command); });
    connect(m_panel.get(), &FloatingPanel::menuRequested, m_menu.get(), &TrayMenu::popup);
    connect(m_state.get(), &vantle::AppState::languageChanged, this, [this] {
        m_menu->refresh();
        m_updater->setLanguage(m_state->language());
    });

    m_panel->apply(m_state->compact(), false);
    showPanel();
    followCompact();

    if (m_options.grabHotkey) {
        m_hotkey = std::make_unique<Hotkey>([self = QPointer<AppDelegate>(this)] {
            if (!self || self->m_finished)
                return;
            self->showPanel();
            self->m_state->toggleListening();
        });
    }

    runBoot();
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+Q on the panel. A QShortcut would not do: under QApplication it fires only while a
    // widget window is active, and the panel is a Qt Quick window.
    if (watched == m_panel.get() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q)) {
            QMetaObject::invokeMethod(this, [this] { handleMenu(Command::quit); }, Qt::QueuedConnection);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::followCompact()
{
    // Filtered where the state emits, applied a turn later, so each value set reaches the panel in
    // order even when several come in one go.
    connect(m_state.get(), &vantle::AppState::compactChanged, this, [this] {
        const bool compact = m_state->compact();
        m_menu->refresh();
        if (!m_compactFilter.passes(compact))
            return;
        QMetaObject::invokeMethod(
            this,
            [self = QPointer<AppDelegate>(this), compact] {
                if (self && self->m_panel)
                    self->m_panel->apply(compact, true);
            },
            Qt::QueuedConnection);
    });
}

QCoro::Task<void> AppDelegate::runBoot()
{
    QPointer<AppDelegate> self(this);
    vantle::AppState *state = m_state.get();
    try {
        co_await state->boot();
    } catch (const std::exception &error) {
        qCWarning(lcDelegate) << "boot:" << error.what();
    }
    if (!self)
        co_return;
    if (opensSettingsAfterBoot(state->phaseKind(), state->setupComplete(), state->isShuttingDown() || m_finished))
        state->setShowingSettings(true);
}

void AppDelegate::showPanel()
{
    if (!m_panel)
        return;
    // Shown without activation (the panel's own setting); raising restacks without focusing.
    // An iconified panel still counts as visible, and window managers give the focus to a window
    // they deiconify: it is withdrawn and mapped again instead, as a new window that takes none.
    if (m_panel->windowStates() & Qt::WindowMinimized) {
        m_panel->hide();
        m_panel->setWindowStates(m_panel->windowStates() & ~Qt::WindowMinimized);
    }
    m_panel->show();
    m_panel->raise();
}

void AppDelegate::activatePanel()
{
    // A hidden panel stays hidden: there is nothing of the app to bring forward.
    if (m_panel && m_panel->isVisible())
        m_panel->requestActivate();
}

void AppDelegate::handleMenu(Command command)
{
    if (m_finished)
        return;
    switch (command) {
    case Command::togglePanel:
        if (m_panel && m_panel->isVisible() && !(m_panel->windowStates() & Qt::WindowMinimized))
            m_panel->hide();
        else
            showPanel();
        return;
    case Command::toggleCompact:
        m_state->setCompact(!m_state->compact());
        return;
    case Command::talk:
        m_state->toggleListening();
        return;
    case Command::checkForUpdates:
        activatePanel();
        m_updater->checkForUpdates();
        return;
    case Command::keySettings:
        m_state->setShowingSettings(true);
        activatePanel();
        return;
    case Command::quit:
        finish();
        return;
    }
}

void AppDelegate::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    // Off the screen before the blocking stop, so the learner does not see a frozen panel.
    if (m_panel) {
        m_panel->flushFrame();
        m_panel->hide();
    }
    emit stopping();
    m_state->shutdown();
    QCoreApplication::exit(0);
}
