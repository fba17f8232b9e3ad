// test-label: x11
// test-main: own
// The panel on a real X server of its own: where it stands, how it switches modes, what it tells
// the window manager, and what presses no item takes do.
#include "shell/FloatingPanel.h"

#include "ForeignWindow.h"
#include "PrivateDisplay.h"
#include "QuietState.h"
#include "ViewHarness.h"
#include "XTools.h"
#include "shell/FrameStore.h"
#include "views/SetupVM.h"

#include <QApplication>
#include <QProcess>
#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sys/wait.h>
#include <xcb/xcb.h>

namespace {

constexpr int kScreenWidth = 1440;
constexpr int kScreenHeight = 900;

class MemoryFrameStore : public FrameStore
{
public:
    QVariant value(const QString &key) const override { return values.value(key); }
    void setValue(const QString &key, const QVariant &value) override
    {
        values.insert(key, value);
        ++writes;
    }
    QVariantMap values;
    int writes = 0;
};

QVariantMap rootProperties()
{
    return { { QStringLiteral("state"), QVariant::fromValue<QObject *>(nullptr) } };
}

void waitForApply(FloatingPanel &panel)
{
    EXPECT_TRUE(waitUntil([&] { return !panel.isAnimating(); }));
}

// Runs one xdotool command line without the pause `xdotool()` adds after it.
void xdotoolAtOnce(const QStringList &arguments)
{
    runTool(QStringLiteral("xdotool"), arguments);
}

template<typename Object> Object *firstUnder(QObject *root)
{
    for (QObject *object : vantle::views_testing::objectsUnder(root)) {
        if (auto *found = qobject_cast<Object *>(object))
            return found;
    }
    return nullptr;
}

std::string text(const QRect &r)
{
    return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + "," + std::to_string(r.width()) + ","
        + std::to_string(r.height()) + ")";
}

QPoint centreOf(const QQuickItem *item)
{
    return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A dock along the top of the screen, as a desktop's panel is: a window the window manager keeps
// out of every other window's way, so the available area starts below it.
class TopDock
{
public:
    explicit TopDock(int height)
    {
        m_c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, screen->width_in_pixels,
            uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const xcb_atom_t dock = internAtom(m_c, "_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, internAtom(m_c, "_NET_WM_WINDOW_TYPE"),
            XCB_ATOM_ATOM, 32, 1, &dock);
        const uint32_t strut[12]
            = { 0, 0, uint32_t(height), 0, 0, 0, 0, 0, 0, uint32_t(screen->width_in_pixels) - 1, 0, 0 };
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, internAtom(m_c, "_NET_WM_STRUT_PARTIAL"),
            XCB_ATOM_CARDINAL, 32, 12, strut);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_window, internAtom(m_c, "_NET_WM_STRUT"),
            XCB_ATOM_CARDINAL, 32, 4, strut);
        xcb_map_window(m_c, m_window);
        roundTrip(m_c);
    }
    ~TopDock()
    {
        xcb_destroy_window(m_c, m_window);
        roundTrip(m_c);
        xcb_disconnect(m_c);
    }
    TopDock(const TopDock &) = delete;
    TopDock &operator=(const TopDock &) = delete;

private:
    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

} // namespace

TEST(FloatingPanel, PlacedAtTheDefaultPlaceUnlessAFrameWasStored)
{
    struct Row
    {
        const char *name;
        QVariant stored;
        QRect expected;
    };
    const QRect defaultPlace(kScreenWidth - 340 - 24, kScreenHeight - 560 - 24, 340, 560);
    const Row rows[] = {
        { "nothing stored", QVariant(), defaultPlace },
        { "a stored frame", QVariantList { 200, 150, 400, 620 }, QRect(200, 150, 400, 620) },
        { "stored at (0, 0) counts as none", QVariantList { 0, 0, 400, 620 }, QRect(1016, 256, 400, 620) },
        { "a 0x0 frame", QVariantList { 200, 150, 0, 0 }, defaultPlace },
        { "not four integers", QStringLiteral("wide"), defaultPlace },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        MemoryFrameStore store;
        if (row.stored.isValid())
            store.values.insert(QString::fromLatin1(FloatingPanel::kFrameKey), row.stored);
        FloatingPanel panel(rootProperties(), { &store });
        EXPECT_EQ(panel.geometry(), row.expected);
        EXPECT_EQ(panel.title(), QStringLiteral("Vantle"));
        ASSERT_NE(panel.frameItem(), nullptr);
    }
}

TEST(FloatingPanel, AFrameOffEveryScreenIsPulledBackByTheFirstApply)
{
    MemoryFrameStore store;
    store.values.insert(
        QString::fromLatin1(FloatingPanel::kFrameKey), QVariantList { 5000, -3000, 340, 560 });
    FloatingPanel panel(rootProperties(), { &store });
    panel.apply(false, false);
    EXPECT_EQ(panel.geometry(), QRect(kScreenWidth - 340, 0, 340, 560));
}

TEST(FloatingPanel, FrameIsSavedAfterChangesAndWhenThePanelGoes)
{
    MemoryFrameStore store;
    const QString key = QString::fromLatin1(FloatingPanel::kFrameKey);
    {
        FloatingPanel panel(rootProperties(), { &store, std::chrono::milliseconds(100) });
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        panel.setGeometry(QRect(300, 200, 500, 700));
        EXPECT_TRUE(waitUntil([&] {
            return store.values.value(key) == QVariant(QVariantList { 300, 200, 500, 700 });
        }));
        panel.setPosition(310, 210);
        QTest::qWait(20);
    }
    // Destroyed before the delay ran out: the last frame still reached the store.
    EXPECT_EQ(store.values.value(key), QVariant(QVariantList { 310, 210, 500, 700 }));

    MemoryFrameStore untouched;
    {
        FloatingPanel selfTestPanel(rootProperties(), { nullptr, std::chrono::milliseconds(10) });
        selfTestPanel.setGeometry(QRect(80, 80, 340, 560));
        QTest::qWait(50);
    }
    EXPECT_EQ(untouched.writes, 0);
}

TEST(FloatingPanel, ModeSwitchesKeepTheTopRightCornerAndSetTheLimits)
{
    FloatingPanel panel(rootProperties());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QRect full = panel.geometry();
    QSignalSpy applied(&panel, &FloatingPanel::applied);

    QList<int> widths;
    QObject::connect(&panel, &QWindow::widthChanged, [&](int width) { widths.append(width); });
    panel.apply(true, true);
    EXPECT_TRUE(panel.isAnimating());
    waitForApply(panel);
    const QRect compact(full.right() + 1 - 60, full.y(), 60, 136);
    // The X server's answers to the animation's steps may still be on their way: the last one wins.
    EXPECT_TRUE(waitUntil([&] { return panel.geometry() == compact; })) << text(panel.geometry());
    EXPECT_EQ(panel.minimumSize(), QSize(60, 136));
    EXPECT_EQ(panel.maximumSize(), QSize(60, 136));
    EXPECT_TRUE(panel.frameItem()->property("compact").toBool());
    // It went there by steps; the limits did not force it to either end at once.
    EXPECT_TRUE(std::any_of(widths.begin(), widths.end(), [](int w) { return w > 60 && w < 340; }));

    // true, false, true in quick succession: each one applied, the last one wins.
    panel.apply(false, true);
    QTest::qWait(50);
    panel.apply(true, true);
    QTest::qWait(30);
    panel.apply(false, true);
    waitForApply(panel);
    EXPECT_TRUE(waitUntil([&] { return panel.geometry() == full; })) << text(panel.geometry());
    EXPECT_EQ(panel.minimumSize(), QSize(320, 480));
    EXPECT_EQ(panel.maximumSize(), QSize(10000, 10000));
    EXPECT_FALSE(panel.frameItem()->property("compact").toBool());
    EXPECT_GE(applied.count(), 2);
}

TEST(FloatingPanel, PressesNoItemTakesMoveTheWindowOrOpenTheMenu)
{
    FloatingPanel panel(rootProperties());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy menu(&panel, &FloatingPanel::menuRequested);

    const QPoint inside = panel.geometry().topLeft() + QPoint(170, 300);
    xdotool({ "mousemove", QString::number(inside.x()), QString::number(inside.y()), "click", "3" });
    ASSERT_TRUE(waitUntil([&] { return menu.count() == 1; }));
    EXPECT_EQ(menu.first().first().toPoint(), inside);

    // No window manager here: the panel moves itself by the pointer's way.
    const QRect before = panel.geometry();
    xdotool({ "mousedown", "1" });
    xdotool({ "mousemove", QString::number(inside.x() - 100), QString::number(inside.y() - 50) });
    xdotool({ "mouseup", "1" });
    EXPECT_TRUE(waitUntil([&] { return panel.geometry() == before.translated(-100, -50); }))
        << panel.x() << "," << panel.y();

    // Near the bottom edge of the full panel a drag resizes it.
    const QRect moved = panel.geometry();
    const QPoint edge(moved.x() + 170, moved.bottom() - 2);
    xdotool({ "mousemove", QString::number(edge.x()), QString::number(edge.y()), "mousedown", "1" });
    xdotool({ "mousemove", QString::number(edge.x()), QString::number(edge.y() + 40) });
    xdotool({ "mouseup", "1" });
    EXPECT_TRUE(waitUntil([&] {
        return panel.geometry() == QRect(moved.topLeft(), moved.size() + QSize(0, 40));
    })) << panel.width()
        << "x" << panel.height();

    // The close button takes its press: it hides the panel and opens no menu.
    auto *close = panel.frameItem()->findChild<QQuickItem *>(QStringLiteral("closeButton"));
    ASSERT_NE(close, nullptr);
    const QPoint button = panel.mapToGlobal(close->mapToScene(QPointF(6, 6)).toPoint());
    xdotool({ "mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1" });
    EXPECT_TRUE(waitUntil([&] { return !panel.isVisible(); }));
    EXPECT_EQ(menu.count(), 1);
}

TEST(FloatingPanel, WithAWindowManagerItShowsOnEveryDesktopAboveOthersWithoutTakingTheFocus)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    ForeignWindow editor(QRect(0, 0, 800, 600), QColor(0, 200, 0));
    editor.focus();
    FloatingPanel panel(rootProperties());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        QTest::qWait(300);
        EXPECT_EQ(editor.focused(), editor.id());
        const QString id = QString::number(panel.winId());
        const QString state = runTool("xprop", { "-id", id, "_NET_WM_STATE" });
        // A window manager keeps only the states it knows (openbox has no sticky: it reads the desktop).
        const QString supported = runTool("xprop", { "-root", "_NET_SUPPORTED" });
        for (const char *flag : { "_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                 "_NET_WM_STATE_SKIP_PAGER" }) {
            const QString name = QLatin1String(flag);
            if (supported.contains(name + QLatin1Char(',')) || supported.endsWith(name + QLatin1Char('\n'))) {
                EXPECT_TRUE(state.contains(name)) << flag << " in " << state.toStdString();
            }
        }
        EXPECT_TRUE(state.contains(QLatin1String("_NET_WM_STATE_ABOVE"))) << state.toStdString();
        EXPECT_TRUE(runTool("xprop", { "-id", id, "_NET_WM_DESKTOP" }).contains(QLatin1String("4294967295")));
        // Shown again after a hide (as around a screen capture): the hints come back.
        panel.hide();
        QTest::qWait(200);
    }

    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTest::qWait(300);
    // Shown without the focus, it still takes it from a click.
    EXPECT_FALSE(panel.isActive());
    const QPoint body = panel.geometry().topLeft() + QPoint(170, 300);
    xdotool({ "mousemove", QString::number(body.x()), QString::number(body.y()), "click", "1" });
    EXPECT_TRUE(waitUntil([&] { return panel.isActive(); }));

    const QRect before = panel.geometry();
    const QPoint inside = before.topLeft() + QPoint(170, 300);
    xdotool({ "mousemove", QString::number(inside.x()), QString::number(inside.y()), "mousedown", "1" });
    for (int step = 1; step <= 5; ++step)
        xdotool({ "mousemove", QString::number(inside.x() - 20 * step),
            QString::number(inside.y() - 10 * step) });
    xdotool({ "mouseup", "1" });
    EXPECT_TRUE(waitUntil([&] { return panel.geometry().topLeft() != before.topLeft(); }));
    EXPECT_LT(panel.geometry().x(), before.x() - 50);
}

TEST(FloatingPanel, UnderAWindowManagerTapsLeaveThePanelAndADragMovesOrResizesItAllTheWay)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    vantle::AppState state(quietStateOptions());
    FloatingPanel panel({ { QStringLiteral("state"), QVariant::fromValue(&state) } });
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTest::qWait(300);

    // The wizard's key step with no key: its Next is disabled and takes no press.
    auto *wizard = firstUnder<vantle::SetupVM>(panel.frameItem());
    ASSERT_NE(wizard, nullptr);
    wizard->next();
    wizard->next();
    ASSERT_EQ(wizard->step(), vantle::SetupStep::ApiKey);
    QQuickItem *next = vantle::views_testing::itemNamed(panel.frameItem(), QStringLiteral("nextButton"));
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !next->isEnabled(); }));

    struct Drag
    {
        const char *name;
        std::function<QPoint(const QRect &frame)> spot;
        QPoint step;
        std::function<QRect(const QRect &frame)> after;
    };
    const Drag drags[] = {
        { "a move from the disabled Next", [&](const QRect &) { return centreOf(next); }, QPoint(-60, -40),
            [](const QRect &frame) { return frame.translated(-60, -40); } },
        { "a resize from the bottom edge",
            [](const QRect &frame) { return QPoint(frame.x() + 170, frame.bottom() - 2); }, QPoint(0, 40),
            [](const QRect &frame) { return frame.adjusted(0, 0, 0, 40); } },
    };
    for (const Drag &drag : drags) {
        SCOPED_TRACE(drag.name);
        const QRect before = panel.geometry();
        const QPoint spot = drag.spot(before);
        const QString x = QString::number(spot.x());
        const QString y = QString::number(spot.y());
        const auto staysAt
            = [&](const QRect &frame) { return !waitUntil([&] { return panel.geometry() != frame; }, 1500); };

        // Taps as a touchpad gives them, each round followed by the pointer moving with no button
        // held: a window manager's move begun after a release would carry the panel along.
        for (const int gapMs : { 10, 23, 37, 50 }) {
            SCOPED_TRACE(gapMs);
            QStringList taps { "mousemove", x, y };
            for (int tap = 0; tap < 8; ++tap)
                taps += { "mousedown", "1", "mouseup", "1", "sleep", QString::number(gapMs / 1000.0) };
            taps += { "mousemove_relative", "--", "80", "60" };
            xdotoolAtOnce(taps);
            EXPECT_TRUE(staysAt(before)) << text(panel.geometry());
        }

        // A window manager busy while a tap comes and goes sees the panel's press only after the
        // release: a move begun then would follow the pointer with no button held.
        openbox.pause();
        xdotool({ "mousemove", x, y, "mousedown", "1" });
        xdotool({ "mouseup", "1" });
        openbox.resume();
        QTest::qWait(300);
        xdotool({ "mousemove_relative", "--", "80", "60" });
        EXPECT_TRUE(staysAt(before)) << text(panel.geometry());

        // One step with the button held counts whole, and nothing after the release.
        xdotoolAtOnce({ "mousemove", x, y, "mousedown", "1", "mousemove_relative", "--",
            QString::number(drag.step.x()), QString::number(drag.step.y()), "mouseup", "1" });
        EXPECT_TRUE(waitUntil([&] { return panel.geometry() == drag.after(before); }))
            << text(panel.geometry());
        xdotoolAtOnce({ "mousemove_relative", "--", "100", "100" });
        EXPECT_TRUE(staysAt(drag.after(before))) << text(panel.geometry());
    }
}

// The panel moves itself, so no window manager keeps it on the screen: a drag past an edge keeps
// the top bar (and with it every way to drag the panel back) inside the available area, while the
// button is still held.
TEST(FloatingPanel, UnderAWindowManagerDragsPastTheEdgesKeepTheTopBarOnTheScreen)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    constexpr int kDock = 40;
    TopDock dock(kDock);
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::primaryScreen()->availableGeometry().y() == kDock; }))
        << text(QGuiApplication::primaryScreen()->availableGeometry());
    FloatingPanel panel(rootProperties());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTest::qWait(300);

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect start(500, 200, 340, 560);
    const QPoint body(170, 300);
    const QPoint bar(200, 17); // an empty part of the top bar
    const QPoint topMargin(170, 2);
    struct Drag
    {
        const char *name;
        QPoint grab; // in the panel
        QPoint to; // on the screen
        // None: only the bar is checked, since a window manager may keep more of a window on the
        // screen than that (openbox keeps a tenth of it).
        std::optional<QRect> kept;
    };
    const Drag drags[] = {
        { "a move past the left edge", body, QPoint(0, 500), QRect(0, 200, 340, 560) },
        { "a move past the right edge", body, QPoint(kScreenWidth - 1, 500),
            QRect(kScreenWidth - 340, 200, 340, 560) },
        { "a move past the top edge stops below the dock", body, QPoint(670, 0),
            QRect(500, kDock, 340, 560) },
        { "a move past the bottom edge keeps the bar", bar, QPoint(700, kScreenHeight - 1), std::nullopt },
        // The bottom edge stays where it was.
        { "a resize from the top margin past the screen's top", topMargin, QPoint(670, 0),
            QRect(500, kDock, 340, start.bottom() + 1 - kDock) },
    };
    const auto barInside = [&] {
        return area.contains(QRect(panel.x(), panel.y(), panel.width(), PanelGeometry::kTopBarHeight));
    };
    for (const Drag &drag : drags) {
        SCOPED_TRACE(drag.name);
        panel.setGeometry(start);
        ASSERT_TRUE(waitUntil([&] { return panel.geometry() == start; })) << text(panel.geometry());
        const QPoint from = start.topLeft() + drag.grab;
        xdotool({ "mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1" });
        // Through the middle of the screen, then on to the edge.
        xdotool({ "mousemove", QString::number((from.x() + drag.to.x()) / 2),
            QString::number((from.y() + drag.to.y()) / 2) });
        xdotool({ "mousemove", QString::number(drag.to.x()), QString::number(drag.to.y()) });
        const auto arrived = [&] {
            return drag.kept ? panel.geometry() == *drag.kept : panel.y() > start.y() + 500 && barInside();
        };
        EXPECT_TRUE(waitUntil(arrived, 3000)) << "while held: " << text(panel.geometry());
        xdotool({ "mouseup", "1" });
        QTest::qWait(200);
        EXPECT_TRUE(barInside()) << text(panel.geometry());
        if (drag.kept) {
            EXPECT_EQ(panel.geometry(), *drag.kept) << text(panel.geometry());
        }
    }
}

PRIVATE_DISPLAY_TEST_MAIN(kScreenWidth, kScreenHeight)
