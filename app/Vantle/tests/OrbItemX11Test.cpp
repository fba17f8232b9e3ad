// test-label: x11
// test-main: own
// The orb on a real X server with a window manager: an iconified window is not exposed, and its
// orb draws no frame and reads no level until the window is back.
#include "PrivateDisplay.h"
#include "XTools.h"
#include "theme/Theme.h"
#include "views/orb/OrbItem.h"
#include "views/orb/OrbLevels.h"

#include <QApplication>
#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace vantle;

namespace {

class CountingLevels : public QObject, public OrbLevelSource
{
    Q_OBJECT
    Q_INTERFACES(vantle::OrbLevelSource)

public:
    LevelMeter::Levels readLevels() override
    {
        ++reads;
        return { 0.3f, 0.0f };
    }
    int reads = 0;
};

} // namespace

TEST(OrbItemX11, AnIconifiedWindowDrawsNoFrameAndReadsNoLevel)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    for (OrbMode mode : { OrbMode::Idle, OrbMode::Live }) {
        SCOPED_TRACE(int(mode));
        CountingLevels levels;
        QQuickWindow window;
        window.setColor(Theme::base);
        window.resize(160, 160);
        auto *orb = new OrbItem(window.contentItem());
        orb->setSize(QSizeF(136, 136));
        orb->setMode(mode);
        orb->setLevelSource(&levels);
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
        ASSERT_TRUE(waitUntil([&] { return levels.reads >= 3; }));

        xdotool({ "windowminimize", QString::number(window.winId()) });
        ASSERT_TRUE(waitUntil([&] { return !window.isExposed(); }));
        EXPECT_TRUE(window.isVisible()) << "an iconified window still counts as visible to Qt";
        EXPECT_FALSE(orb->animated());
        EXPECT_FALSE(orb->everyFrame());
        const int reads = levels.reads;
        QTest::qWait(800);
        EXPECT_EQ(levels.reads, reads);

        xdotool({ "windowactivate", QString::number(window.winId()) });
        ASSERT_TRUE(waitUntil([&] { return window.isExposed(); }));
        EXPECT_TRUE(orb->animated());
        EXPECT_TRUE(waitUntil([&] { return levels.reads > reads; }));
    }
}

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)

#include "OrbItemX11Test.moc"
