// test-label: qt
// Off X11 (the offscreen platform here, as on Wayland): no global hot key, and the panel still
// shows and renders, as the UI self-test needs.
#include "shell/FloatingPanel.h"
#include "shell/Hotkey.h"

#include "theme/Theme.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

TEST(ShellOffX11, TheHotKeyIsNotRegistered)
{
    int runs = 0;
    Hotkey hotkey([&] { ++runs; });
    EXPECT_FALSE(hotkey.isRegistered());
}

TEST(ShellOffX11, ThePanelRendersAtItsFrameInBothModes)
{
    FloatingPanel panel({ { QStringLiteral("state"), QVariant::fromValue<QObject *>(nullptr) } });
    panel.setGeometry(QRect(80, 80, 340, 560));
    panel.apply(false, false);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QImage full = panel.grabWindow();
    EXPECT_EQ(full.size() / full.devicePixelRatio(), QSize(340, 560));
    // The panel's own background, where the top bar leaves its row empty.
    EXPECT_EQ(full.pixelColor(full.width() / 2, 1).rgb(), vantle::Theme::base.rgb());

    panel.apply(true, false);
    QTest::qWait(50);
    const QImage compact = panel.grabWindow();
    EXPECT_EQ(compact.size() / compact.devicePixelRatio(), QSize(60, 136));
    EXPECT_EQ(panel.geometry(), QRect(360, 80, 60, 136));
}

TEST(ShellOffX11, ZoomFillsTheScreenAndComesBackInTheFullPanelOnly)
{
    FloatingPanel panel({ { QStringLiteral("state"), QVariant::fromValue<QObject *>(nullptr) } });
    panel.setGeometry(QRect(100, 100, 340, 560));
    panel.apply(false, false);
    const QRect area = panel.screen()->availableGeometry();
    panel.zoom();
    EXPECT_EQ(panel.geometry(), area);
    panel.zoom();
    EXPECT_EQ(panel.geometry(), QRect(100, 100, 340, 560));

    panel.apply(true, false);
    const QRect compact = panel.geometry();
    panel.zoom();
    EXPECT_EQ(panel.geometry(), compact);
}
