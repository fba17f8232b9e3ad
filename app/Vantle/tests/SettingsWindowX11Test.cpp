// test-label: x11
// test-main: own
// The settings window on a real X server with a window manager: what it tells the window manager
// about its panel, that it takes the keyboard, and that the window manager's close ends the showing.
#include "PrivateDisplay.h"
#include "ViewHarness.h"
#include "XTools.h"
#include "shell/FloatingPanel.h"
#include "state/AppState.h"
#include "state/SettingsStore.h"

#include <FakeVoiceAudio.h>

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

} // namespace

TEST(SettingsWindowX11, TransientForThePanelFocusedAndClosedByTheWindowManager)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    vantle::AppState::Options options;
    options.settings = std::make_shared<vantle::MemorySettingsStore>();
    options.voiceAudio = [] { return std::make_unique<FakeVoiceAudio>(); };
    vantle::AppState state(options);
    state.setSetupComplete(true);

    FloatingPanel panel({ { QStringLiteral("state"), QVariant::fromValue(&state) } });
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QPointer<QWindow> settings = settingsWindowUnder(panel.frameItem());
    ASSERT_TRUE(settings);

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

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)
