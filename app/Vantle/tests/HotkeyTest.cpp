// test-label: x11
// test-main: own
// The global hot key on an X server of the test's own: grabs of two test programs on one server
// would collide, so every test runs in its own process with its own display.
#include "shell/Hotkey.h"

#include "ForeignWindow.h"
#include "PrivateDisplay.h"
#include "XTools.h"
#include "shell/FloatingPanel.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace {

// Counts the key presses the app's X connection receives, ahead of the hot key's own filter.
class PressCounter : public QAbstractNativeEventFilter
{
public:
    PressCounter() { qApp->installNativeEventFilter(this); }
    ~PressCounter() override { qApp->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        if ((static_cast<xcb_generic_event_t *>(message)->response_type & 0x7f) == XCB_KEY_PRESS)
            ++presses;
        return false;
    }
    int presses = 0;
};

QStringList warnings;
void captureWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        warnings << message;
}

} // namespace

TEST(Hotkey, OnePressRunsTheActionOnceAndItsReleaseNothing)
{
    int runs = 0;
    Hotkey hotkey([&] { ++runs; });
    ASSERT_TRUE(hotkey.isRegistered());
    xdotool({ "keydown", "ctrl+alt+space" });
    EXPECT_TRUE(waitUntil([&] { return runs == 1; }));
    xdotool({ "keyup", "ctrl+alt+space" });
    QTest::qWait(200);
    EXPECT_EQ(runs, 1);

    xdotool({ "key", "ctrl+alt+space" });
    xdotool({ "key", "ctrl+alt+space" });
    EXPECT_TRUE(waitUntil([&] { return runs == 3; }));
    // Space alone, or with only one of the two modifiers, is not the hot key.
    xdotool({ "key", "space", "ctrl+space", "alt+space" });
    QTest::qWait(200);
    EXPECT_EQ(runs, 3);
}

TEST(Hotkey, AHeldKeyRunsTheActionOnce)
{
    int runs = 0;
    Hotkey hotkey([&] { ++runs; });
    ASSERT_TRUE(hotkey.isRegistered());
    PressCounter counter;
    xdotool({ "keydown", "ctrl+alt+space" });
    QTest::qWait(1000);
    xdotool({ "keyup", "ctrl+alt+space" });
    QTest::qWait(200);
    // Only worth something when the server did repeat the key.
    ASSERT_GE(counter.presses, 2) << "the server sent no repeated presses";
    EXPECT_EQ(runs, 1);
}

TEST(Hotkey, WorksWithNumLockAndCapsLockOn)
{
    int runs = 0;
    Hotkey hotkey([&] { ++runs; });
    ASSERT_TRUE(hotkey.isRegistered());
    xdotool({ "key", "Num_Lock" });
    xdotool({ "key", "ctrl+alt+space" });
    EXPECT_TRUE(waitUntil([&] { return runs == 1; }));
    xdotool({ "key", "Caps_Lock" });
    xdotool({ "key", "ctrl+alt+space" });
    EXPECT_TRUE(waitUntil([&] { return runs == 2; }));
    QTest::qWait(200);
    EXPECT_EQ(runs, 2);
}

TEST(Hotkey, AKeyTakenByAnotherProgramLeavesItUnregisteredWithOneWarning)
{
    OtherClient other;
    // Only one of the four variants is taken; the grabs made before the refusal must go back too.
    ASSERT_TRUE(other.grab({ XCB_MOD_MASK_LOCK }));
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    int runs = 0;
    {
        Hotkey hotkey([&] { ++runs; });
        qInstallMessageHandler(previous);
        EXPECT_FALSE(hotkey.isRegistered());
        EXPECT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
        xdotool({ "key", "ctrl+alt+space" });
        QTest::qWait(200);
        EXPECT_EQ(runs, 0);

        other.ungrabAll();
        OtherClient third;
        EXPECT_TRUE(third.grab({ 0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 }))
            << "the refused hot key kept some of its grabs";
    }
    qInstallMessageHandler(previous);
}

TEST(Hotkey, ALaterInstanceTakesOverTheActionAndGrabsAreGivenBack)
{
    int first = 0;
    int second = 0;
    {
        Hotkey hotkey([&] { ++first; });
        ASSERT_TRUE(hotkey.isRegistered());
    }
    OtherClient other;
    EXPECT_TRUE(other.grab({ 0, XCB_MOD_MASK_LOCK })) << "the grabs outlived their hot key";
    other.ungrabAll();

    Hotkey hotkey([&] { ++second; });
    ASSERT_TRUE(hotkey.isRegistered());
    xdotool({ "key", "ctrl+alt+space" });
    EXPECT_TRUE(waitUntil([&] { return second == 1; }));
    EXPECT_EQ(first, 0);
}

TEST(Hotkey, ThePanelComesForwardWhileTheLearnersWindowKeepsTheFocus)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    ForeignWindow editor(QRect(0, 0, 800, 600), QColor(0, 200, 0));
    editor.focus();
    FloatingPanel panel({ { QStringLiteral("state"), QVariant::fromValue<QObject *>(nullptr) } });
    int runs = 0;
    Hotkey hotkey([&] {
        panel.show();
        panel.raise();
        ++runs;
    });
    ASSERT_TRUE(hotkey.isRegistered());
    xdotool({ "key", "ctrl+alt+space" });
    ASSERT_TRUE(waitUntil([&] { return runs == 1 && panel.isExposed(); }));
    QTest::qWait(300);
    EXPECT_EQ(editor.focused(), editor.id());
}

PRIVATE_DISPLAY_TEST_MAIN(1024, 768)
