// test-label: qt
#include "views/orb/OrbItem.h"
#include "ViewHarness.h"
#include "theme/QmlModule.h"
#include "theme/Theme.h"
#include "views/orb/CircleMask.h"
#include "views/orb/OrbCadence.h"
#include "views/orb/OrbGeometry.h"
#include "views/orb/OrbLevels.h"
#include "views/orb/OrbPainter.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace vantle;
namespace Theme = vantle::Theme;

namespace {

// Levels that change on every read, so a second read within one frame would show.
class CountingLevels : public QObject, public OrbLevelSource
{
    Q_OBJECT
    Q_INTERFACES(vantle::OrbLevelSource)

public:
    // The first read gives 0.1 and 0.5, the second 0.2 and 0.5, so the input level held in a frame
    // tells which read it came from.
    LevelMeter::Levels readLevels() override
    {
        ++reads;
        return { 0.1f * float(reads), 0.5f };
    }
    int reads = 0;
};

struct CountingClock
{
    // The fraction .25 is exact in binary, so a frame's time can be compared with this value
    // without a tolerance.
    double now = 700000000.25;
    int reads = 0;
    OrbClock clock()
    {
        // The function holds a pointer to this object and counts here, so the object must stay in
        // place and outlive every call of the clock.
        return [this] {
            ++reads;
            return now;
        };
    }
};

// Gives the largest difference in one colour channel, 0 to 255, over all pixels; alpha is left
// out. It walks the size of a, so b must be at least as large.
int worstDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({ worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)) });
        }
    }
    return worst;
}

class OrbItemWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window_ = std::make_unique<QQuickWindow>();
        window_->setColor(Theme::base);
        window_->resize(220, 120);
        // The window's content item becomes the parent and deletes the orb with the window; orb_
        // only points to it.
        orb_ = new OrbItem(window_->contentItem());
        orb_->setSize(QSizeF(200, 100));
        orb_->setPosition(QPointF(10, 10));
        // Set before the window is shown, so ticks caused by the showing already use the counted
        // clock and levels.
        orb_->setClock(clock_.clock());
        orb_->setLevelSource(&levels_);
    }

    void show()
    {
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    // What the window should show: the orb of the stored frame over the window's colour.
    QImage expectedPicture() const
    {
        QImage image(window_->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Theme::base);
        QPainter painter(&image);
        // The offset here and the size of 200 by 100 below repeat the position and size given in
        // SetUp; change them together, or the comparison fails at once.
        painter.translate(10, 10);
        // Takes the time and levels the orb stored at its last tick rather than reading the
        // sources, which would raise the counts the tests check.
        const OrbItem::Frame frame = orb_->frame();
        OrbPainter::paint(painter,
            OrbGeometry::compute(orb_->mode(), 200, 100, frame.time, frame.input, frame.output),
            OrbPainter::tintFor(orb_->mode()));
        return image;
    }

    // Declared before window_, and so destroyed after it: the orb, which dies with the window,
    // never outlives the clock and levels it refers to.
    CountingClock clock_;
    CountingLevels levels_;
    std::unique_ptr<QQuickWindow> window_;
    OrbItem *orb_ = nullptr;
};

// A window made from `qml` in an engine that knows the module, shown and exposed.
class QmlWindow
{
public:
    explicit QmlWindow(const QByteArray &qml)
    {
        // Has to come before the component is loaded, or the import of Vantle in the QML would not
        // be found.
        vantle::prepareQmlEngine(engine_);
        QQmlComponent component(&engine_);
        component.setData(qml, QUrl(u"qrc:/test/Window.qml"_s));
        // Gives null if the QML does not load; the loop below then reports the reasons as test
        // failures.
        root_.reset(component.create());
        for (const QQmlError &error : component.errors())
            ADD_FAILURE() << error.toString().toStdString();
        window_ = qobject_cast<QQuickWindow *>(root_.get());
        // The QML sets visible itself, so there is only the exposure to wait for. A window that
        // does not appear becomes null, which the tests check before they use it.
        if (window_ && !QTest::qWaitForWindowExposed(window_))
            window_ = nullptr;
    }
    QQuickWindow *window() const { return window_; }

private:
    // Must come before root_: members are destroyed in reverse order, and the objects made from
    // QML have to go before their engine.
    QQmlEngine engine_;
    std::unique_ptr<QObject> root_;
    // Points into root_, which owns the window; null when the QML failed, its root is no window,
    // or it was not exposed in time.
    QQuickWindow *window_ = nullptr;
};

} // namespace

TEST_F(OrbItemWindow, TickReadsClockAndLevelsOnceAndPaintingReadsNeither)
{
    orb_->setMode(OrbMode::Live);
    show();
    // Being shown may already have read the clock, so the count is taken after it and compared by
    // difference. The level count below is absolute: it also proves that setting the mode and
    // showing the window read no levels.
    const int clockReads = clock_.reads;
    orb_->tick();
    EXPECT_EQ(clock_.reads, clockReads + 1);
    EXPECT_EQ(levels_.reads, 1);
    EXPECT_EQ(orb_->frame().time, 700000000.25);
    // The level is 0.1 as a float, which is not quite 0.1 as a double, hence the tolerance; 0.5 is
    // exact in both.
    EXPECT_NEAR(orb_->frame().input, 0.1, 1e-7);
    EXPECT_EQ(orb_->frame().output, 0.5);

    // Several paints of one tick: the picture is the stored frame's, and nothing more is read.
    for (int i = 0; i < 3; ++i) {
        // The grab makes the window render afresh, which is what would reveal a read during
        // painting. The comparison lets a channel be off by 3 of 255.
        const QImage shown = window_->grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_LE(worstDifference(shown, expectedPicture()), 3);
    }
    EXPECT_EQ(clock_.reads, clockReads + 1);
    EXPECT_EQ(levels_.reads, 1);

    clock_.now += 0.5;
    // The counted clock stands still unless the test moves it, so this tick is the first to see
    // both a new time and a second level read.
    orb_->tick();
    EXPECT_EQ(levels_.reads, 2);
    EXPECT_NEAR(orb_->frame().input, 0.2, 1e-7);
    const QImage later = window_->grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_LE(worstDifference(later, expectedPicture()), 3);
}

TEST_F(OrbItemWindow, WithoutALevelSourceTheLevelsAreZero)
{
    auto *notASource = new QObject(orb_);
    // A plain QObject without the level interface. SetUp had already given a working source, so
    // the zeros also show that its levels are no longer used.
    orb_->setLevelSource(notASource);
    orb_->tick();
    EXPECT_EQ(orb_->frame().input, 0);
    EXPECT_EQ(orb_->frame().output, 0);
    orb_->setLevelSource(nullptr);
    orb_->tick();
    EXPECT_EQ(orb_->frame().output, 0);
}

TEST_F(OrbItemWindow, ReducedMotionStopsTheTimeAndAllButLiveTicks)
{
    show();
    QSignalSpy animatedChanges(orb_, &OrbItem::animatedChanged);
    const struct
    {
        OrbMode mode;
        bool reduce;
        bool animated;
    } rows[] = {
        { OrbMode::Idle, false, true },
        { OrbMode::Idle, true, false },
        { OrbMode::Booting, true, false },
        { OrbMode::Thinking, true, false },
        { OrbMode::Speaking, true, false },
        { OrbMode::NeedsAttention, true, false },
        { OrbMode::Live, true, true },
        { OrbMode::Live, false, true },
        { OrbMode::Speaking, false, true },
    };
    for (const auto &row : rows) {
        orb_->setMode(row.mode);
        orb_->setReduceMotion(row.reduce);
        // The tick follows both setters, so the stored frame reflects the row just set and not the
        // one before.
        orb_->tick();
        EXPECT_EQ(orb_->animated(), row.animated) << int(row.mode) << " reduce " << row.reduce;
        // Reduced motion fixes the time at 0 even in Live, which goes on ticking: there only the
        // levels still move the picture.
        EXPECT_EQ(orb_->frame().time, row.reduce ? 0.0 : clock_.now) << int(row.mode);
    }
    EXPECT_GT(animatedChanges.count(), 0);

    // A still picture is the time-0 one.
    orb_->setMode(OrbMode::Idle);
    orb_->setReduceMotion(true);
    const QImage still = window_->grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_LE(worstDifference(still, expectedPicture()), 3);
}

TEST_F(OrbItemWindow, TicksAreWantedOnlyWhileTheWindowIsVisible)
{
    EXPECT_FALSE(orb_->animated());
    QSignalSpy animatedChanges(orb_, &OrbItem::animatedChanged);
    show();
    EXPECT_TRUE(orb_->animated());
    window_->hide();
    EXPECT_FALSE(orb_->animated());
    window_->show();
    EXPECT_TRUE(orb_->animated());
    orb_->setParentItem(nullptr);
    EXPECT_FALSE(orb_->animated());
    // One change for each of the four steps: shown, hidden, shown again, taken out of the window.
    // A repeated signal without a change would raise the count.
    EXPECT_EQ(animatedChanges.count(), 4);
    // Done after the count is checked, since going back into the window is one more change.
    orb_->setParentItem(window_->contentItem());
}

TEST_F(OrbItemWindow, TheBreathTicksOnlyAsOftenAsThePictureMovesATenthOfAPixel)
{
    QElapsedTimer running;
    running.start();
    const double start = 851234567.3;
    // A real running clock, in seconds: the orb has to time its breath ticks by itself, as nothing
    // in this test calls tick().
    orb_->setClock([&] { return start + double(running.nsecsElapsed()) / 1e9; });
    orb_->setMode(OrbMode::Idle);
    show();
    EXPECT_TRUE(orb_->animated());
    // Animated and every-frame are separate answers: the breath wants ticks, but not one for each
    // frame.
    EXPECT_FALSE(orb_->everyFrame());

    std::vector<double> ticks;
    // The wait runs the event loop, in which the orb's own ticks arrive, and notes each new frame
    // time. The 8 s span more than one breath of 2π / 1.4, about 4.5 s, so the slow ticks around
    // its turning points fit in too.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (ticks.empty() || orb_->frame().time != ticks.back())
                ticks.push_back(orb_->frame().time);
            return ticks.size() >= 5;
        },
        8000));
    // One level read per tick, and each tick lies at least a tenth of a device pixel of motion
    // after the one before (the spoke tips move reach · Δb).
    EXPECT_EQ(levels_.reads, int(ticks.size()));
    // Uses the window's own pixel ratio, because the step is counted in device pixels: a ratio of
    // 2 doubles the reach and asks for more ticks.
    const double reach = OrbCadence::breathReach(OrbMode::Idle, 200, 100, window_->effectiveDevicePixelRatio());
    const auto breath = [](double t) { return 0.5 + 0.5 * std::sin(1.4 * t); };
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(reach * std::abs(breath(ticks[i]) - breath(ticks[i - 1])), OrbCadence::kBreathStep - 1e-3) << i;
    EXPECT_GT(orb_->nextBreathTick(), orb_->frame().time);

    // Reduced motion stands the breath still: no tick is due.
    orb_->setReduceMotion(true);
    EXPECT_FALSE(orb_->animated());
    EXPECT_TRUE(std::isinf(orb_->nextBreathTick()));
}

TEST_F(OrbItemWindow, DegenerateSizesAndLevelsPaintWithoutWarnings)
{
    show();
    QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
              ADD_FAILURE() << message.toStdString();
          });
    for (QSizeF size : { QSizeF(0, 0), QSizeF(200, 100), QSizeF(-5, 10) }) {
        orb_->setSize(size);
        // Stores a frame for the new size; the grab after it then makes the window render with
        // that size, empty and negative ones included.
        orb_->tick();
        (void)window_->grabWindow();
    }
    qInstallMessageHandler(previous);
}

TEST(OrbItemAccessibility, TheOrbIsNotInTheAccessibleTree)
{
    QmlWindow shown(R"(
        import QtQuick
        import Vantle
        Window {
            width: 200; height: 200; visible: true
            property Item orb: theOrb
            Rectangle {
                objectName: "button"; width: 136; height: 136
                Accessible.role: Accessible.Button; Accessible.name: "Talk"
                OrbItem { id: theOrb; anchors.fill: parent; mode: Phase.OrbMode.Live }
            }
        })");
    QQuickWindow *window = shown.window();
    ASSERT_NE(window, nullptr);
    auto *orb = qobject_cast<OrbItem *>(window->property("orb").value<QObject *>());
    ASSERT_NE(orb, nullptr);
    EXPECT_EQ(orb->mode(), OrbMode::Live);

    bool sawButton = false, sawOrb = false;
    for (const views_testing::AccessibleNode &node : views_testing::accessibleTree(window)) {
        sawButton = sawButton || node.name == u"Talk"_s;
        sawOrb = sawOrb || node.object == orb;
    }
    // Proves that the tree was really walked: with an empty tree the check that the orb is absent
    // would pass by itself.
    EXPECT_TRUE(sawButton);
    EXPECT_FALSE(sawOrb);
}

TEST(CircleMask, OnlyTheInscribedCircleCounts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        QSizeF box;
        QPointF point;
        bool inside;
    } rows[] = {
        { { 136, 136 }, { 4, 4 }, false }, // a corner of the square
        { { 136, 136 }, { 68, 68 }, true },
        { { 136, 136 }, { 68, 0 }, true }, // on the rim
        { { 136, 136 }, { 68, -0.01 }, false },
        { { 136, 136 }, { 136, 68 }, true },
        { { 136, 136 }, { 15, 15 }, false }, // inside the square, outside the circle
        { { 200, 100 }, { 100, 50 }, true },
        { { 200, 100 }, { 30, 50 }, false }, // a wide box holds a circle of its height
        { { 200, 100 }, { 60, 50 }, true },
        { { 136, 136 }, { nan, 68 }, false },
        { { 0, 0 }, { 0, 0 }, false },
        { { -10, 10 }, { 0, 0 }, false },
    };
    for (const auto &row : rows) {
        CircleMask mask;
        mask.setWidth(row.box.width());
        mask.setHeight(row.box.height());
        // The rows fit a circle around the box's middle with half the shorter side as radius, edge
        // included. (15, 15) lies about 75 from (68, 68), beyond 68, and (60, 50) lies 40 from
        // (100, 50), within 50. In the 0 by 0 box the point is at distance 0 of a radius of 0 and
        // still does not count.
        EXPECT_EQ(mask.contains(row.point), row.inside)
            << row.box.width() << "x" << row.box.height() << " at " << row.point.x() << "," << row.point.y();
    }
}

TEST(CircleMask, AsContainmentMaskItStopsPressesOnTheCorners)
{
    QmlWindow shown(R"(
        import QtQuick
        import Vantle
        Window {
            width: 136; height: 136; visible: true
            property int clicks: 0
            MouseArea {
                anchors.fill: parent
                containmentMask: CircleMask { width: 136; height: 136 }
                onClicked: clicks += 1
            }
        })");
    QQuickWindow *window = shown.window();
    ASSERT_NE(window, nullptr);
    // The point is inside the mouse area's square but about 90 from its middle, so the mask alone
    // keeps the click out.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(window->property("clicks").toInt(), 0);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(68, 68));
    // The click in the middle shows that the mask lets presses through, so the 0 above is not due
    // to clicks getting lost.
    EXPECT_EQ(window->property("clicks").toInt(), 1);
}

#include "OrbItemTest.moc"
