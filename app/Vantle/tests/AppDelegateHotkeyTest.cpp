// test-label: x11
// test-main: own
// The delegate's hot key on an X server of the test's own, with a window manager and another
// client's window in front: the hidden panel comes back without taking the focus.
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

#include <gtest/gtest.h>

using namespace staterig;

TEST(AppDelegateHotkey, BringsTheHiddenPanelBackWhileTheLearnersWindowKeepsTheFocus)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    ForeignWindow editor(QRect(0, 0, 800, 600), QColor(0, 200, 0));
    editor.focus();

    Rig rig;
    AppDelegate::Options options;
    options.state = rig.options();
    AppDelegate delegate(std::move(options));
    delegate.launch();
    ASSERT_NE(delegate.hotkey(), nullptr);
    ASSERT_TRUE(delegate.hotkey()->isRegistered());
    FloatingPanel *panel = delegate.panel();
    ASSERT_TRUE(waitUntil([&] { return panel->isExposed(); }));
    QTest::qWait(300);
    EXPECT_EQ(editor.focused(), editor.id()) << "the panel appears at launch without the focus";

    // "Show / hide panel" hides it; the hot key brings it back.
    QAction *toggle = nullptr;
    for (QAction *action : delegate.menu()->menu().actions()) {
        if (action->text() == vantle::Strings::english().menuTogglePanel)
            toggle = action;
    }
    ASSERT_NE(toggle, nullptr);
    toggle->trigger();
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
    xdotool({ "key", "ctrl+alt+space" });
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && panel->isExposed(); }));
    QTest::qWait(300);
    EXPECT_EQ(editor.focused(), editor.id());
    EXPECT_FALSE(panel->isActive());
}

TEST(AppDelegateHotkey, BringsBackAPanelTheWindowManagerIconified)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    ForeignWindow editor(QRect(0, 0, 800, 600), QColor(0, 200, 0));
    editor.focus();
    Rig rig;
    AppDelegate::Options options;
    options.state = rig.options();
    AppDelegate delegate(std::move(options));
    delegate.launch();
    ASSERT_TRUE(delegate.hotkey()->isRegistered());
    FloatingPanel *panel = delegate.panel();
    ASSERT_TRUE(waitUntil([&] { return panel->isExposed(); }));
    QTest::qWait(300);

    // Qt still counts an iconified window as visible: showing it again alone would do nothing.
    xdotool({ "windowminimize", QString::number(panel->winId()) });
    ASSERT_TRUE(waitUntil([&] { return !panel->isExposed(); }));
    xdotool({ "key", "ctrl+alt+space" });
    ASSERT_TRUE(waitUntil([&] { return panel->isExposed(); }));
    QTest::qWait(300);
    EXPECT_EQ(editor.focused(), editor.id());

    // To "Show / hide panel" an iconified panel is a hidden one.
    xdotool({ "windowminimize", QString::number(panel->winId()) });
    ASSERT_TRUE(waitUntil([&] { return !panel->isExposed(); }));
    for (QAction *action : delegate.menu()->menu().actions()) {
        if (action->text() == vantle::Strings::english().menuTogglePanel)
            action->trigger();
    }
    ASSERT_TRUE(waitUntil([&] { return panel->isExposed(); }));
    QTest::qWait(300);
    EXPECT_EQ(editor.focused(), editor.id());
}

TEST(AppDelegateHotkey, WithTheKeyTakenTheAppStartsAndTheMenuStillTalks)
{
    OtherClient other;
    ASSERT_TRUE(other.grab({ 0 }));
    Rig rig;
    ASSERT_TRUE(rig.storeKey(kKey));
    rig.settings->setValue(vantle::SettingKeys::setupComplete, true);
    AppDelegate::Options options;
    options.state = rig.options();
    AppDelegate delegate(std::move(options));
    delegate.launch();
    ASSERT_NE(delegate.hotkey(), nullptr);
    EXPECT_FALSE(delegate.hotkey()->isRegistered());
    ASSERT_TRUE(waitUntil([&] { return delegate.state().phaseKind() == vantle::PhaseKind::Idle; }, 10000));

    QAction *talk = nullptr;
    for (QAction *action : delegate.menu()->menu().actions()) {
        if (action->text() == vantle::Strings::english().menuTalk)
            talk = action;
    }
    ASSERT_NE(talk, nullptr);
    talk->trigger();
    EXPECT_TRUE(waitUntil([&] { return rig.audio != nullptr; }, 5000)) << "no conversation was started";
    delegate.finish();
}

TEST(AppDelegateHotkey, CtrlQOnTheFocusedPanelQuits)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    Rig rig;
    AppDelegate::Options options;
    options.state = rig.options();
    options.grabHotkey = false;
    AppDelegate delegate(std::move(options));
    delegate.launch();
    FloatingPanel *panel = delegate.panel();
    ASSERT_TRUE(waitUntil([&] { return panel->isExposed(); }));
    QTest::qWait(200);
    panel->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return panel->isActive(); }));
    xdotool({ "key", "ctrl+q" });
    ASSERT_TRUE(waitUntil([&] { return delegate.hasFinished(); }));
    EXPECT_TRUE(delegate.state().isShuttingDown());
}

TEST(AppDelegateHotkey, ARightPressOnThePanelOpensTheAppMenu)
{
    // No tray host on this display: the panel is where the menu is reached.
    Rig rig;
    AppDelegate::Options options;
    options.state = rig.options();
    options.grabHotkey = false;
    AppDelegate delegate(std::move(options));
    delegate.launch();
    FloatingPanel *panel = delegate.panel();
    ASSERT_TRUE(waitUntil([&] { return panel->isExposed(); }));
    const QPoint inside = panel->geometry().center() + QPoint(0, 120);
    xdotool({ "mousemove", QString::number(inside.x()), QString::number(inside.y()), "click", "3" });
    ASSERT_TRUE(waitUntil([&] { return delegate.menu()->menu().isVisible(); }));
    EXPECT_EQ(delegate.menu()->menu().actions().first()->text(), vantle::Strings::english().menuTogglePanel);
    delegate.menu()->menu().close();
}

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)
