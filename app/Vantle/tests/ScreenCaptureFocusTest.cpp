// test-label: x11
// test-main: own
// The capture takes the app's windows away for the grab; with a window manager deciding focus, as
// on a learner's desktop, the keyboard focus must end where it was before.
#include "screen/ScreenCapture.h"

#include "ForeignWindow.h"
#include "PrivateDisplay.h"
#include "XTools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTest>

#include <RunTask.h>
#include <gtest/gtest.h>

namespace {

class PlainWindow : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::magenta); }
};

// Generous: the window manager of a loaded machine can take seconds to map and focus a window,
// and a wait that succeeds returns at once.
constexpr int kFocusBoundMs = 15000;

void showAt(PlainWindow &window, const QRect &geometry)
{
    window.setGeometry(geometry);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
}

ScreenCapture::Result captureNow(ScreenCapture::Options options = {})
{
    return runTask(ScreenCapture::capture(1568, 0.7, options));
}

TEST(ScreenCaptureFocus, TheActiveWindowOfOursIsActiveAgain)
{
    PlainWindow typing, beside;
    showAt(beside, QRect(600, 100, 300, 200));
    showAt(typing, QRect(100, 100, 300, 200));
    typing.requestActivate();
    ASSERT_TRUE(waitUntil([&] { return typing.isActive(); }, kFocusBoundMs));

    ASSERT_TRUE(captureNow().ok());
    EXPECT_TRUE(waitUntil([&] { return typing.isActive(); }, kFocusBoundMs));
    QTest::qWait(200);
    EXPECT_TRUE(typing.isActive()) << "the window the learner typed in lost the focus";
    EXPECT_FALSE(beside.isActive());
    EXPECT_TRUE(beside.isVisible());
}

TEST(ScreenCaptureFocus, AnInactiveWindowOfOursStaysInactive)
{
    PlainWindow active, other;
    showAt(active, QRect(100, 100, 300, 200));
    showAt(other, QRect(600, 100, 300, 200));
    active.requestActivate();
    ASSERT_TRUE(waitUntil([&] { return active.isActive(); }, kFocusBoundMs));

    ASSERT_TRUE(captureNow().ok());
    ASSERT_TRUE(waitUntil([&] { return other.isExposed() && active.isActive(); }, kFocusBoundMs));
    QTest::qWait(200);
    EXPECT_FALSE(other.isActive());
    EXPECT_TRUE(active.isActive());
}

TEST(ScreenCaptureFocus, AForeignWindowKeepsTheFocusWhenOursWasNotActive)
{
    ForeignWindow editor(QRect(0, 400, 1024, 368), Qt::green);
    PlainWindow panel;
    showAt(panel, QRect(100, 100, 300, 200));
    editor.focus();
    ASSERT_TRUE(
        waitUntil([&] { return !panel.isActive() && editor.focused() == editor.id(); }, kFocusBoundMs));

    ASSERT_TRUE(captureNow().ok());
    ASSERT_TRUE(waitUntil([&] { return panel.isExposed(); }, kFocusBoundMs));
    QTest::qWait(200);
    EXPECT_EQ(editor.focused(), editor.id());
    EXPECT_FALSE(panel.isActive());
}

TEST(ScreenCaptureFocus, NothingHiddenMeansNoSettleWait)
{
    ScreenCapture::Options slow;
    slow.settleDelay = std::chrono::milliseconds(3000);
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(captureNow(slow).ok());
    EXPECT_LT(elapsed.elapsed(), 1500) << "waited for windows to repaint though none of ours went away";

    PlainWindow panel;
    showAt(panel, QRect(100, 100, 300, 200));
    elapsed.restart();
    ASSERT_TRUE(captureNow(slow).ok());
    EXPECT_GE(elapsed.elapsed(), 2500); // the settle timer is a coarse one
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    PrivateDisplay display(1024, 768);
    if (!display.ok()) {
        std::fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    const WindowManager openbox;
    if (!openbox.running()) {
        std::fprintf(stderr, "no openbox (scripts/setup installs it)\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
