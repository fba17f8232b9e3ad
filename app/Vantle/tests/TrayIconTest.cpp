// test-label: x11
// test-main: own
// The tray icon on an X server of its own, where a tray (trayer) may come only after the app.
#include "shell/TrayMenu.h"

#include "PrivateDisplay.h"
#include "XTools.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t startTrayer()
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        ::execlp("trayer", "trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
            "200", "--height", "32", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    return pid;
}

} // namespace

TEST(TrayIcon, AppearsInATrayThatStartsLater)
{
    TrayMenu tray([] { return TrayMenu::Inputs {}; }, [](TrayMenuEntry::Command) {});
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_TRUE(tray.icon().isVisible());
    // Without a tray the same menu still opens (from the panel).
    tray.popup(QPoint(100, 100));
    EXPECT_TRUE(waitUntil([&] { return tray.menu().isVisible(); }));
    tray.menu().hide();

    QTest::qWait(3000);
    const pid_t trayer = startTrayer();
    EXPECT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 5000));
    EXPECT_TRUE(waitUntil(
        [&] { return tray.icon().geometry().isValid() && tray.icon().geometry().width() > 0; }, 5000))
        << "the icon never went into the tray";
    ::kill(trayer, SIGTERM);
    ::waitpid(trayer, nullptr, 0);
}

PRIVATE_DISPLAY_TEST_MAIN(1024, 768)
