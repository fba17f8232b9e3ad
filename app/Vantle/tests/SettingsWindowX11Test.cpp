// test-label: x11
// test-main: own
// The settings window on a real X server with a window manager: what it tells the window manager
// about its panel, that it takes the keyboard, that the window manager's close ends the showing, and
// that closing gives the keyboard back to the panel.
#include "ForeignWindow.h"
#include "PrivateDisplay.h"
#include "QuietState.h"
#include "ViewHarness.h"
#include "XTools.h"
#include "shell/FloatingPanel.h"
#include "views/SetupVM.h"

#include <QApplication>
#include <QPointer>
#include <QQuickItem>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

QWindow *settingsWindowUnder(QObject *root)
{
    for (QObject *object : vantle::views_testing::objectsUnder(root)) {
        if (object->objectName() == QStringLiteral("settingsWindow"))
            return qobject_cast<QWindow *>(object);
    }
    return nullptr;
}

WId focusedWindow()
{
    return runTool(QStringLiteral("xdotool"), { QStringLiteral("getwindowfocus") }).trimmed().toULongLong();
}

void clickAt(const QQuickItem *item)
{
    const QPoint centre = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    xdotool({ QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
        QStringLiteral("click"), QStringLiteral("1") });
}

} // namespace

// A window manager, a state past setup and its panel shown, with the settings window in it.
class SettingsWindowX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(openbox.running());
        state.setSetupComplete(true);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        settings = settingsWindowUnder(panel.frameItem());
        ASSERT_TRUE(settings);
    }

    WindowManager openbox;
    vantle::AppState state { quietStateOptions() };
    FloatingPanel panel { { { QStringLiteral("state"), QVariant::fromValue(&state) } } };
    QPointer<QWindow> settings;
};

TEST_F(SettingsWindowX11, TransientForThePanelFocusedAndClosedByTheWindowManager)
{
    state.setShowingSettings(true);
    ASSERT_TRUE(waitUntil([&] { return settings->isExposed(); }, 5000));
    const QString transient = runTool(QStringLiteral("xprop"),
        { QStringLiteral("-id"), QString::number(settings->winId()), QStringLiteral("WM_TRANSIENT_FOR") });
    EXPECT_TRUE(transient.contains(QStringLiteral("0x") + QString::number(panel.winId(), 16))) << transient.toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return runTool(QStringLiteral("xdotool"), { QStringLiteral("getwindowfocus") }).trimmed()
            == QString::number(settings->winId());
    }, 5000)) << "the keyboard goes to the sheet";

    // What the window manager's close delivers.
    settings->close();
    EXPECT_TRUE(waitUntil([&] { return !state.showingSettings(); }));
    EXPECT_TRUE(waitUntil([&] { return !settings->isVisible(); }));
}

TEST_F(SettingsWindowX11, RunSetupAgainGivesTheKeyboardBackSoReturnReachesTheWizard)
{
    // The learner clicks the panel's settings button, then "Run setup again" in the window.
    QQuickItem *gear = vantle::views_testing::itemNamed(panel.frameItem(), QStringLiteral("settingsButton"));
    ASSERT_NE(gear, nullptr);
    clickAt(gear);
    ASSERT_TRUE(waitUntil([&] { return settings->isExposed() && focusedWindow() == settings->winId(); }));
    QQuickItem *runSetup = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        runSetup = vantle::views_testing::itemNamed(settings, QStringLiteral("runSetupButton"));
        return runSetup != nullptr;
    }));
    clickAt(runSetup);
    ASSERT_TRUE(waitUntil([&] { return !settings->isVisible() && !state.setupComplete(); }));

    EXPECT_TRUE(waitUntil([&] { return focusedWindow() == panel.winId(); })) << "the keyboard is the panel's";
    vantle::SetupVM *wizard = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QObject *object : vantle::views_testing::objectsUnder(panel.frameItem())) {
            if (auto *found = qobject_cast<vantle::SetupVM *>(object))
                wizard = found;
        }
        return wizard != nullptr;
    }));
    ASSERT_EQ(wizard->step(), vantle::SetupStep::Language);
    xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
    EXPECT_TRUE(waitUntil([&] { return wizard->step() == vantle::SetupStep::Level; }));
}

TEST_F(SettingsWindowX11, OpenedWhileAnotherWindowHadTheKeyboardItLeavesThePanelWithout)
{
    // As from the tray menu while the learner types in the editor.
    ForeignWindow editor(QRect(0, 0, 800, 600), QColor(0, 200, 0));
    editor.focus();
    ASSERT_TRUE(waitUntil([&] { return focusedWindow() == editor.id(); }));
    state.setShowingSettings(true);
    ASSERT_TRUE(waitUntil([&] { return settings->isExposed() && focusedWindow() == settings->winId(); }));

    settings->close();
    ASSERT_TRUE(waitUntil([&] { return !settings->isVisible(); }));
    EXPECT_FALSE(waitUntil([&] { return focusedWindow() == panel.winId(); }, 1500));
}

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)
