// test-label: qt
// When and where a help text's window shows, on a clock the test moves.
#include "views/HelpTipVM.h"
#include "views/TipPlacement.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using vantle::HelpTipVM;
using vantle::TipPlacement;
using namespace std::chrono_literals;

namespace {

// A panel window at (100, 100) with a 30x20 area at (40, 20) inside it. The tip's clock reads
// `now` through `this`, so a Rig has to stay where it was built.
struct Rig
{
    Rig()
    {
        window.setGeometry(100, 100, 300, 200);
        area.setParentItem(window.contentItem());
        area.setPosition(QPointF(40, 20));
        area.setSize(QSizeF(30, 20));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        tip.setArea(&area);
        tip.setSize(QSizeF(120, 30));
        tip.setTiming(500ms, [this] { return now; });
    }
    // Moving `now` alone tells the tip nothing; the recheck makes it compare the new time with its
    // delay.
    void advance(std::chrono::milliseconds by)
    {
        now += by;
        tip.recheck();
    }
    // Worked out afresh from the area's present place and the tip's present size, so the tests
    // check that the tip keeps up, not the placement rule itself.
    QPoint besideTheArea() { return TipPlacement::frameBeside(&area, tip.size().toSize()).topLeft(); }

    QQuickWindow window;
    QQuickItem area;
    HelpTipVM tip;
    std::chrono::milliseconds now { 1000 };
};

} // namespace

TEST(HelpTipVM, ShowsBesideItsAreaAfterTheDelayAndHidesAtOnce)
{
    Rig rig;
    QSignalSpy shown(&rig.tip, &HelpTipVM::shownChanged);
    rig.tip.setWanted(true);
    // One millisecond short of the 500 ms delay; the next step lands exactly on it, which already
    // counts as elapsed.
    rig.advance(499ms);
    EXPECT_FALSE(rig.tip.shown());
    rig.advance(1ms);
    ASSERT_TRUE(rig.tip.shown());
    EXPECT_EQ(rig.tip.position(), rig.besideTheArea());

    rig.tip.setWanted(false);
    EXPECT_FALSE(rig.tip.shown());
    // Wanted again: a whole delay again.
    rig.tip.setWanted(true);
    rig.advance(300ms);
    EXPECT_FALSE(rig.tip.shown());
    rig.advance(200ms);
    EXPECT_TRUE(rig.tip.shown());
    // Shown, hidden, shown again: waiting without showing emits nothing.
    EXPECT_EQ(shown.count(), 3);
}

TEST(HelpTipVM, AShownTipFollowsThePanelAndItsOwnSize)
{
    Rig rig;
    rig.tip.setWanted(true);
    rig.advance(500ms);
    ASSERT_TRUE(rig.tip.shown());
    const QPoint first = rig.tip.position();

    rig.window.setPosition(160, 130);
    // The window system may report the move later, so this waits; the resize below is checked at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.tip.position() == rig.besideTheArea(); }));
    EXPECT_EQ(rig.tip.position(), first + QPoint(60, 30));

    rig.tip.setSize(QSizeF(200, 30));
    EXPECT_EQ(rig.tip.position(), rig.besideTheArea());

    // A hidden tip stays where it was until it shows again, placed afresh.
    rig.tip.setWanted(false);
    const QPoint hiddenAt = rig.tip.position();
    rig.window.setPosition(100, 100);
    // Lets the move's events arrive, or the unchanged position would prove nothing.
    QTest::qWait(50);
    EXPECT_EQ(rig.tip.position(), hiddenAt);
    rig.tip.setWanted(true);
    rig.advance(500ms);
    EXPECT_EQ(rig.tip.position(), rig.besideTheArea());
}

TEST(HelpTipVM, OnTheSteadyClockItsTimerShowsIt)
{
    QQuickWindow window;
    QQuickItem area(window.contentItem());
    HelpTipVM tip;
    tip.setArea(&area);
    tip.setWanted(true);
    EXPECT_FALSE(tip.shown());
    // No clock is set and nothing calls recheck here, so the tip has to wake by itself while
    // qWaitFor runs the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip.shown(); }, 3000));
}
