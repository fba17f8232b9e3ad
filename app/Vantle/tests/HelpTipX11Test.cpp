// test-label: x11
// test-main: own
// Help texts of the real panel on an X server of its own: each shows whole in a window of its own,
// inside the screen, beside its item, also where the panel stands at the screen's edge and in the
// compact strip, and as plain text.
#include "PrivateDisplay.h"
#include "QuietState.h"
#include "ViewHarness.h"
#include "XTools.h"
#include "shell/FloatingPanel.h"

#include <QApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using vantle::views_testing::expectPlainTextUnder;
using vantle::views_testing::objectsUnder;

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
const QRect kScreen(0, 0, kScreenWidth, kScreenHeight);
// The widest a tip's text runs before it wraps (HelpTip's maximum width less its padding).
constexpr qreal kWidestLine = 280 - 2 * 6;

QRect globalRect(const QQuickItem *item)
{
    return QRectF(item->mapToGlobal(QPointF(0, 0)), QSizeF(item->width(), item->height())).toAlignedRect();
}

// The help areas that show on the screen inside `panel` and have a text, ordered left to right.
QList<QQuickItem *> helpAreas(const FloatingPanel &panel)
{
    QList<QQuickItem *> areas;
    for (QObject *object : objectsUnder(panel.frameItem())) {
        auto *item = qobject_cast<QQuickItem *>(object);
        if (item && item->property("pointerOver").isValid() && item->property("shown").isValid()
            && item->isVisible() && !item->property("text").toString().isEmpty()
            && panel.geometry().contains(globalRect(item).center()))
            areas.append(item);
    }
    std::sort(areas.begin(), areas.end(),
        [](QQuickItem *a, QQuickItem *b) { return globalRect(a).x() < globalRect(b).x(); });
    return areas;
}

QQuickWindow *tipWindowOf(QQuickItem *area)
{
    for (QObject *object : objectsUnder(area)) {
        if (object->objectName() == QStringLiteral("toolTip"))
            return qobject_cast<QQuickWindow *>(object);
    }
    return nullptr;
}

void pointAt(QPoint global)
{
    xdotool({ "mousemove", QString::number(global.x()), QString::number(global.y()) });
}

// With VANTLE_TEST_SCREENSHOTS naming a folder, the screen as it is goes there as `name`.png.
void keepScreenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("VANTLE_TEST_SCREENSHOTS");
    if (!folder.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Points at each area in turn and checks the tip it shows.
void expectWholeTipsFor(const FloatingPanel &panel, const QList<QQuickItem *> &areas, const QString &shotName)
{
    for (QQuickItem *area : areas) {
        const QString text = area->property("text").toString();
        SCOPED_TRACE(text.toStdString());
        const QRect item = globalRect(area);
        pointAt(item.center());
        ASSERT_TRUE(waitUntil([&] { return area->property("shown").toBool(); }));
        QQuickWindow *tip = tipWindowOf(area);
        ASSERT_NE(tip, nullptr) << "the tip is a window of its own";
        ASSERT_TRUE(waitUntil([&] { return tip->isExposed(); }));
        QQuickItem *label = vantle::views_testing::itemNamed(tip, QStringLiteral("toolTipText"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->property("text").toString(), text);

        const QRect frame = tip->geometry();
        EXPECT_TRUE(kScreen.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_FALSE(frame.intersects(item)) << "the tip leaves its item free";
        // Whole: the line is as wide as the text (or wraps at the widest line), and every line fits.
        const qreal natural = label->implicitWidth();
        EXPECT_GE(label->width() + 0.5, std::min(natural, kWidestLine)) << natural;
        EXPECT_LE(label->property("contentWidth").toReal(), label->width() + 0.5);
        EXPECT_TRUE(QRectF(QPointF(0, 0), tip->size())
                        .contains(label->mapRectToScene(QRectF(0, 0, label->width(), label->height()))));
        EXPECT_GE(tip->height(), label->property("contentHeight").toReal());

        // The walk over the panel's items reaches the tip's text, which is plain.
        EXPECT_TRUE(objectsUnder(panel.frameItem()).contains(label));
        expectPlainTextUnder(panel.frameItem());
        keepScreenshot(shotName);

        pointAt(panel.geometry().topLeft() - QPoint(200, 0));
        EXPECT_TRUE(waitUntil([&] { return !area->property("shown").toBool() && !tip->isVisible(); }));
    }
}

struct Rig
{
    Rig()
        : state(quietStateOptions())
    {
        state.setSetupComplete(true);
    }
    vantle::AppState state;
};

} // namespace

TEST(HelpTipX11, AtTheScreensRightEdgeTipsShowWholeInsideTheScreen)
{
    Rig rig;
    FloatingPanel panel({ { QStringLiteral("state"), QVariant::fromValue(&rig.state) } });
    panel.setPosition(kScreenWidth - panel.width(), 100);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ASSERT_EQ(panel.geometry().right(), kScreen.right());

    // The top bar's buttons at the right edge, whose tips would run past the screen if centred.
    QList<QQuickItem *> edge = helpAreas(panel);
    edge.erase(std::remove_if(edge.begin(), edge.end(),
                   [&](QQuickItem *area) { return globalRect(area).right() < kScreen.right() - 80; }),
        edge.end());
    ASSERT_GE(edge.size(), 2);
    expectWholeTipsFor(panel, edge, QStringLiteral("tip-right-edge"));
}

TEST(HelpTipX11, EveryTipOfTheCompactStripShowsWholeBesideIt)
{
    Rig rig;
    FloatingPanel panel({ { QStringLiteral("state"), QVariant::fromValue(&rig.state) } });
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // As the app switches: the state picks the strip, the window takes its size.
    rig.state.setCompact(true);
    panel.apply(true, false);
    ASSERT_EQ(panel.size(), QSize(60, 136));
    ASSERT_TRUE(waitUntil([&] { return !helpAreas(panel).isEmpty(); }));

    const QList<QQuickItem *> areas = helpAreas(panel);
    // The strip's dots and its buttons, each far narrower than its help text.
    ASSERT_GE(areas.size(), 3);
    expectWholeTipsFor(panel, areas, QStringLiteral("tip-compact"));
}

// The level button's help would lie over the menu it opened: it hides while the menu is open and
// comes back after the delay once the menu has closed, the pointer still on the button.
TEST(HelpTipX11, TheLevelButtonsHelpGivesWayToItsOpenMenu)
{
    Rig rig;
    FloatingPanel panel({ { QStringLiteral("state"), QVariant::fromValue(&rig.state) } });
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QQuickItem *button = vantle::views_testing::itemNamed(panel.frameItem(), QStringLiteral("levelMenu"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(waitUntil([&] { return button->isVisible() && button->width() > 0; }));
    QQuickItem *area = nullptr;
    for (QQuickItem *candidate : helpAreas(panel)) {
        if (globalRect(button).contains(globalRect(candidate).center()))
            area = candidate;
    }
    ASSERT_NE(area, nullptr);
    const auto menuOpen = [&] {
        for (QObject *object : objectsUnder(button)) {
            if (object->objectName() == QStringLiteral("levelPopup"))
                return object->property("visible").toBool();
        }
        return false;
    };

    pointAt(globalRect(button).center());
    ASSERT_TRUE(waitUntil([&] { return area->property("shown").toBool(); }));
    xdotool({ "click", "1" });
    ASSERT_TRUE(waitUntil(menuOpen));
    EXPECT_TRUE(waitUntil([&] { return !area->property("shown").toBool(); }, 2000));
    // Longer than the delay: it stays hidden while the menu is open.
    EXPECT_FALSE(waitUntil([&] { return area->property("shown").toBool(); }, 1200));
    EXPECT_TRUE(menuOpen());

    xdotool({ "key", "Escape" });
    ASSERT_TRUE(waitUntil([&] { return !menuOpen(); }));
    EXPECT_TRUE(waitUntil([&] { return area->property("shown").toBool(); }, 3000));
}

PRIVATE_DISPLAY_TEST_MAIN(kScreenWidth, kScreenHeight)
