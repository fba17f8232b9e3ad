// test-label: x11
// test-main: own
// The orb on a real X server with a window manager: an iconified window is not exposed, and its
// orb ticks no frame (the clock and the levels are read at ticks only) until the window is back.
#include "PrivateDisplay.h"
#include "XTools.h"
#include "theme/Theme.h"
#include "views/orb/OrbItem.h"
#include "views/orb/OrbClock.h"

#include <QApplication>
#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace vantle;

TEST(OrbItemX11, AnIconifiedWindowTicksNoFrame)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    for (OrbMode mode : { OrbMode::Idle, OrbMode::Live }) {
        SCOPED_TRACE(int(mode));
        int ticks = 0;
        QQuickWindow window;
        window.setColor(Theme::base);
        window.resize(160, 160);
        auto *orb = new OrbItem(window.contentItem());
        orb->setSize(QSizeF(136, 136));
        orb->setMode(mode);
        orb->setClock([&ticks] {
            ++ticks;
            return orbTimeNow();
        });
        // Ticks of every frame, as the view's FrameAnimation gives them while it runs.
        QTimer frames;
        QObject::connect(&frames, &QTimer::timeout, orb, [orb] {
            if (orb->everyFrame())
                orb->tick();
        });
        frames.start(16);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }));
        EXPECT_TRUE(orb->animated());
        EXPECT_EQ(orb->everyFrame(), mode == OrbMode::Live);
        // The breath's own ticks come too: more than the one of being shown.
        ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }));

        xdotool({ "windowminimize", QString::number(window.winId()) });
        ASSERT_TRUE(waitUntil([&] { return !window.isExposed(); }));
        EXPECT_TRUE(window.isVisible()) << "an iconified window still counts as visible to Qt";
        EXPECT_FALSE(orb->animated());
        EXPECT_FALSE(orb->everyFrame());
        const int before = ticks;
        QTest::qWait(800);
        EXPECT_EQ(ticks, before);

        xdotool({ "windowactivate", QString::number(window.winId()) });
        ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }));
        EXPECT_TRUE(orb->animated());
        EXPECT_TRUE(waitUntil([&] { return ticks > before; }));
    }
}

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)
