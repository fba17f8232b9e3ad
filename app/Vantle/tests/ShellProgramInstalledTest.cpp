// test-label: qt
// test-main: own
// The installed app, started from its prefix with the source and build trees hidden from it, on a
// display of this test's own with a window manager, over the real backend and a fake provider:
// it runs the prefix's backend, shows its panel as the desktop entry describes it, answers a typed
// question and ends on SIGTERM without leaving the backend behind.
#include "InstallRig.h"
#include "PanelTyping.h"
#include "PrivateDisplay.h"
#include "ProgramRig.h"

#include "text/Strings.h"

#include <fake_provider.h>

#include <QApplication>
#include <QDirIterator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

using namespace programrig;
using namespace paneltyping;
namespace provider = nubo::testing;

namespace {

const std::string kReply = "Look at line 2.";

// Runs the program in a mount namespace of its own in which an empty folder covers each of the
// given folders, so nothing of the trees it was built in is there for it to find.
const char kHidingLauncher[] = R"(program="$1"; shift
for folder in "$@"; do
    if [ -d "$folder" ]; then mount -t tmpfs -o size=1m hidden "$folder" || exit 97; fi
done
exec "$program")";

bool privateMountsWork()
{
    return installrig::runTool("unshare", { "--mount", "--propagation", "private", "sh", "-c",
                                              "mount -t tmpfs hidden /mnt" })
               .status
        == 0;
}

QString exeOf(qint64 pid)
{
    return QFileInfo(u"/proc/%1/exe"_qs.arg(pid)).canonicalFilePath();
}

// The processes that run `program`.
QList<qint64> processesRunning(const QString &program)
{
    QList<qint64> found;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && exeOf(pid) == wanted)
            found << pid;
    }
    return found;
}

// The class part of a window's WM_CLASS ("instance", "class").
QString windowClass(const QString &window)
{
    const QString line = runTool("xprop", { "-id", window, "WM_CLASS" });
    const QRegularExpressionMatch match = QRegularExpression(R"re("[^"]*", "([^"]*)")re").match(line);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Whether the window carries the application icon: the window manager gives a window without
// one a 48-pixel picture of its own, the app's icon has a 128-pixel one too.
bool carriesTheAppIcon(const QString &window)
{
    return runTool("xprop", { "-id", window, "_NET_WM_ICON" }).contains("Icon (128 x 128)");
}

QByteArray transcripts(const Home &home)
{
    QByteArray all;
    QDirIterator it(home.support + "/transcripts", QDir::Files);
    while (it.hasNext())
        all += fileContents(it.next());
    return all;
}

// The panel's settings button, at the right end of its first row.
constexpr int kSettingsFromRight = 23;
constexpr int kSettingsFromTop = 14;

TEST(ShellProgramInstalled, RunsFromItsPrefixAloneOverItsOwnBackend)
{
    QTemporaryDir prefix;
    const installrig::ToolRun install = installrig::installInto(prefix.path());
    ASSERT_TRUE(install.finished && install.status == 0) << install.output.toStdString();
    const QString program = prefix.path() + "/bin/vantle";
    const QString backend = prefix.path() + "/lib/vantle/nubo-backend";
    const QMap<QString, QString> entry = installrig::desktopEntry(prefix.path() + "/share/applications/vantle.desktop");

    provider::FakeProvider fake;
    fake.setDefault(provider::Route::Responses, { 200, provider::replies::completed(provider::replies::replyObject(kReply)) });
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    Home home;
    home.storeKey();
    home.writeSettings(R"({ "setupComplete": true, "saveTranscript": true })");

    Program app;
    app.fakeBackend = false;
    QStringList arguments;
    if (privateMountsWork()) {
        app.executable = "unshare";
        arguments = { "--mount", "--propagation", "private", "sh", "-c", kHidingLauncher, "sh", program,
            NUBO_SOURCE_DIR, NUBO_BUILD_DIR };
    } else {
        std::printf("no private mount namespace here: the build tree stays visible to the installed app\n");
        app.executable = program;
    }
    app.start(home, arguments, { { "NUBO_OPENAI_BASE_URL", QString::fromStdString(fake.baseUrl() + "/") } });

    QString panel;
    ASSERT_TRUE(eventually([&] { return !(panel = visiblePanel()).isEmpty(); }, 20s)) << app.output().toStdString();
    EXPECT_EQ(exeOf(app.pid()).toStdString(), QFileInfo(program).canonicalFilePath().toStdString());
    EXPECT_EQ(windowClass(panel).toStdString(), entry.value("StartupWMClass").toStdString())
        << "the desktop matches the panel to its entry";
    EXPECT_TRUE(carriesTheAppIcon(panel)) << "the panel carries the application icon";

    ASSERT_TRUE(eventually([&] { return home.backendPid() > 0 && !exeOf(home.backendPid()).isEmpty(); }, 20s));
    const qint64 backendPid = home.backendPid();
    EXPECT_EQ(exeOf(backendPid).toStdString(), QFileInfo(backend).canonicalFilePath().toStdString())
        << "the prefix's backend, not the build's";

    ASSERT_TRUE(askUntil(panel, "why?", [&] { return !fake.requests(provider::Route::Responses).empty(); }))
        << app.output().toStdString();
    EXPECT_NE(fake.requests(provider::Route::Responses).front().body.find("why?"), std::string::npos);
    EXPECT_TRUE(eventually([&] { return transcripts(home).contains(kReply.c_str()); }, 20s))
        << "the answer reached the conversation: " << transcripts(home).toStdString();

    // The settings window carries the icon too.
    const QRect frame = geometryOf(panel);
    const QString settingsTitle = vantle::Strings::forLanguage(vantle::AppLanguage::english).settings;
    const QString settingsName = u"^%1$"_qs.arg(settingsTitle);
    QString settings;
    for (int attempt = 0; attempt < 3 && settings.isEmpty(); ++attempt) {
        click(QPoint(frame.right() - kSettingsFromRight, frame.y() + kSettingsFromTop));
        eventually(
            [&] { return !(settings = visibleWindows(settingsName, app.pid()).value(0)).isEmpty(); }, 5s);
    }
    ASSERT_FALSE(settings.isEmpty()) << "the settings window opened";
    EXPECT_TRUE(carriesTheAppIcon(settings));

    app.send(SIGTERM);
    ASSERT_TRUE(app.finished(15s));
    EXPECT_TRUE(app.endedNormallyWith(0)) << app.output().toStdString();
    EXPECT_TRUE(eventually([&] { return processesRunning(backend).isEmpty(); }, 5s)) << "no backend left";
}

} // namespace

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)
