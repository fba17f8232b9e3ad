// test-label: x11
// test-main: own
// The delegate on an X server of the test's own, with a window manager and another client's window
// in front: the hot key brings a hidden or iconified panel back without taking the focus, a key
// taken by another client leaves talking to the menu, Ctrl+Q and a right press on the panel.
#include "ForeignWindow.h"
#include "PrivateDisplay.h"
#include "StateRig.h"
#include "XTools.h"

#include "shell/AppDelegate.h"
#include "shell/FloatingPanel.h"
#include "shell/Hotkey.h"
#include "text/Strings.h"

#include <QAction>
#include <QApplication>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace staterig;

namespace {

// The delegate on a state of its own (fake backend, settings in memory), launched.
struct Launched
{
    Rig rig;
    std::unique_ptr<AppDelegate> delegate;

    explicit Launched(bool grabHotkey, const std::function<void(Rig &)> &prepare = {})
    {
        if (prepare)
            prepare(rig);
        AppDelegate::Options options;
        options.state = rig.options();
        options.grabHotkey = grabHotkey;
        delegate = std::make_unique<AppDelegate>(std::move(options));
        delegate->launch();
    }
    FloatingPanel *panel() const { return delegate->panel(); }
    QAction *menuEntry(const QString &title) const
    {
        for (QAction *action : delegate->menu()->menu().actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }
};

// A window manager, and another program's window with the focus.
struct Desktop
{
    WindowManager openbox;
    ForeignWindow editor { QRect(0, 0, 800, 600), QColor(0, 200, 0) };
    Desktop() { editor.focus(); }
    bool editorFocused() { return editor.focused() == editor.id(); }
};

} // namespace

TEST(AppDelegateHotkey, BringsTheHiddenPanelBackWhileTheLearnersWindowKeepsTheFocus)
{
    Desktop desktop;
    ASSERT_TRUE(desktop.openbox.running());
    Launched app(true);
    ASSERT_NE(app.delegate->hotkey(), nullptr);
    ASSERT_TRUE(app.delegate->hotkey()->isRegistered());
    FloatingPanel *panel = app.panel();
    ASSERT_TRUE(waitUntil([&] { return panel->isExposed(); }));
    QTest::qWait(300);
    EXPECT_TRUE(desktop.editorFocused()) << "the panel appears at launch without the focus";

    // "Show / hide panel" hides it; the hot key brings it back.
    QAction *toggle = app.menuEntry(vantle::Strings::english().menuTogglePanel);
    ASSERT_NE(toggle, nullptr);
    toggle->trigger();
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    xdotool({ "key", "ctrl+alt+space" });
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && panel->isExposed(); }));
    QTest::qWait(300);
    EXPECT_TRUE(desktop.editorFocused());
    EXPECT_FALSE(panel->isActive());
}

TEST(AppDelegateHotkey, BringsBackAPanelTheWindowManagerIconified)
{
    Desktop desktop;
    ASSERT_TRUE(desktop.openbox.running());
    Launched app(true);
    ASSERT_TRUE(app.delegate->hotkey()->isRegistered());
    FloatingPanel *panel = app.panel();
    ASSERT_TRUE(waitUntil([&] { return panel->isExposed(); }));
    QTest::qWait(300);

    // Qt still counts an iconified window as visible: showing it again alone would do nothing.
    xdotool({ "windowminimize", QString::number(panel->winId()) });
    ASSERT_TRUE(waitUntil([&] { return !panel->isExposed(); }));
    xdotool({ "key", "ctrl+alt+space" });
    ASSERT_TRUE(waitUntil([&] { return panel->isExposed(); }));
    QTest::qWait(300);
    EXPECT_TRUE(desktop.editorFocused());

    // To "Show / hide panel" an iconified panel is a hidden one.
    xdotool({ "windowminimize", QString::number(panel->winId()) });
    ASSERT_TRUE(waitUntil([&] { return !panel->isExposed(); }));
    QAction *toggle = app.menuEntry(vantle::Strings::english().menuTogglePanel);
    ASSERT_NE(toggle, nullptr);
    toggle->trigger();
    ASSERT_TRUE(waitUntil([&] { return panel->isExposed(); }));
    QTest::qWait(300);
    EXPECT_TRUE(desktop.editorFocused());
}

TEST(AppDelegateHotkey, WithTheKeyTakenTheAppStartsAndTheMenuStillTalks)
{
    OtherClient other;
    ASSERT_TRUE(other.grab({ 0 }));
    Launched app(true, [](Rig &rig) {
        ASSERT_TRUE(rig.storeKey(kKey));
        rig.settings->setValue(vantle::SettingKeys::setupComplete, true);
    });
    ASSERT_NE(app.delegate->hotkey(), nullptr);
    EXPECT_FALSE(app.delegate->hotkey()->isRegistered());
    ASSERT_TRUE(waitUntil([&] { return app.delegate->state().phaseKind() == vantle::PhaseKind::Idle; }, 10000));

    QAction *talk = app.menuEntry(vantle::Strings::english().menuTalk);
    ASSERT_NE(talk, nullptr);
    talk->trigger();
    EXPECT_TRUE(waitUntil([&] { return app.rig.audio != nullptr; }, 5000)) << "no conversation was started";
    app.delegate->finish();
}

TEST(AppDelegateHotkey, CtrlQOnTheFocusedPanelQuits)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    Launched app(false);
    FloatingPanel *panel = app.panel();
    ASSERT_TRUE(waitUntil([&] { return panel->isExposed(); }));
    QTest::qWait(200);
    panel->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return panel->isActive(); }));
    xdotool({ "key", "ctrl+q" });
    ASSERT_TRUE(waitUntil([&] { return app.delegate->hasFinished(); }));
    EXPECT_TRUE(app.delegate->state().isShuttingDown());
}

TEST(AppDelegateHotkey, ARightPressOnThePanelOpensTheAppMenu)
{
    // No tray host on this display: the panel is where the menu is reached.
    Launched app(false);
    FloatingPanel *panel = app.panel();
    ASSERT_TRUE(waitUntil([&] { return panel->isExposed(); }));
    const QPoint inside = panel->geometry().center() + QPoint(0, 120);
    xdotool({ "mousemove", QString::number(inside.x()), QString::number(inside.y()), "click", "3" });
    QMenu &menu = app.delegate->menu()->menu();
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }));
    EXPECT_EQ(menu.actions().first()->text(), vantle::Strings::english().menuTogglePanel);
    menu.close();
}

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)
