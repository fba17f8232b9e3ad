// test-label: qt
// test-main: own
// The `vantle` program as the learner starts it, each run with folders of its own, on a display of
// this test's own, with the fake backend: its switches, its endings by signal, one instance per
// user and the UI self-test.
#include "PrivateDisplay.h"
#include "ProgramRig.h"
#include "StateRig.h"
#include "XTools.h"
#include "theme/Theme.h"

#include <EditorPeer.h>

#include <NuboCore/KeyStore.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace staterig;
using namespace programrig;
using nubo::fake::EditorPeer;

namespace {

// The numbers have one digit, so counting from 1 to 8 also gives the order that QDir::Name sorts
// in. That lets the self-test's folder listing be compared with this list as a whole; a tenth
// picture would sort before the second and break the match.
const QStringList kPictureNames = [] {
    QStringList names;
    for (int n = 1; n <= 8; ++n)
        names << QStringLiteral("ui-selftest-%1.png").arg(n);
    return names;
}();

// A folder that does not exist gives an empty list, so a run that drew nothing counts as zero
// pictures without a check for the folder first.
QStringList picturesIn(const QString &folder)
{
    return QDir(folder).entryList({ "*.png" }, QDir::Files, QDir::Name);
}

} // namespace

TEST(ShellProgram, UISelfTestWritesEightPicturesAndLeavesTheSettingsAsTheyWere)
{
    Home home;
    // Compared byte for byte after the run, so even a rewrite with the same values in another
    // layout would show. The values differ from one another in kind on purpose of the check: a
    // flag, a string and an array. compactPanel is true here, yet picture 1 is expected at full
    // size, so the pictures do not follow the learner's setting.
    const QByteArray seeded = "{\n    \"compactPanel\": true,\n    \"learnerLevel\": \"advanced\",\n"
                              "    \"setupComplete\": true,\n    \"shareScreen\": false,\n"
                              "    \"spokenLanguage\": \"es-ES\",\n    \"VantlePanel/frame\": [5, 6, 400, 600]\n}\n";
    home.writeSettings(seeded);
    // An older picture of one of the names is replaced.
    ASSERT_TRUE(QDir().mkpath(home.support));
    // Three bytes that are no PNG: if the program left them in place, picture 2 would load as a
    // null image and fail the size check below.
    QFile stale(home.support + "/ui-selftest-2.png");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();

    Program run;
    run.start(home, { "--ui-selftest" });
    ASSERT_TRUE(run.finished(60s));
    EXPECT_TRUE(run.endedNormallyWith(0));
    EXPECT_EQ(run.output(), QByteArray()) << "silent, even with a display";

    EXPECT_EQ(fileContents(home.settingsFile), seeded);
    // The whole list must match, so one extra file fails as surely as a missing picture. Hidden
    // files are not listed by this filter.
    EXPECT_EQ(QDir(home.support).entryList(QDir::Files, QDir::Name), kPictureNames)
        << "no device token, key or backend file: nothing was booted";
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        const QImage picture(home.support + QStringLiteral("/ui-selftest-%1.png").arg(n));
        // Pictures 4 and 5 are the narrow ones, 60 by 136; the other six are 340 by 560.
        const bool compact = n == 4 || n == 5;
        EXPECT_EQ(picture.size(), compact ? QSize(60, 136) : QSize(340, 560));
        // Every second pixel in both directions is enough to tell a drawing from a blank: 170 by
        // 280 samples for a full picture. An image that failed to load has no rows, so the set
        // stays empty and the check fails too.
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 2) {
            for (int x = 0; x < picture.width(); x += 2)
                colours.insert(picture.pixel(x, y));
        }
        EXPECT_GT(colours.size(), 1) << "not of one colour";
    }

    // The full panel's status dot (6 px from x 78, centred in the 28 px top row): the live sample
    // lights it, the idle one leaves it muted.
    const auto near = [](QColor actual, QColor wanted) {
        // The largest difference of the three channels decides, and alpha is left out. Against a
        // wanted red of 100, an actual 103 still passes and 104 does not.
        return std::max({ std::abs(actual.red() - wanted.red()), std::abs(actual.green() - wanted.green()),
                   std::abs(actual.blue() - wanted.blue()) })
            <= 3;
    };
    const auto picture = [&](int n) { return QImage(home.support + QStringLiteral("/ui-selftest-%1.png").arg(n)); };
    // The dot's centre: 78 plus half of 6 is x 81, and half of the 28 px row is y 14. A pixel at
    // the dot's edge could be blended with the background and miss the tolerance.
    EXPECT_TRUE(near(picture(1).pixelColor(81, 14), vantle::Theme::accent)) << picture(1).pixelColor(81, 14).name().toStdString();
    EXPECT_TRUE(near(picture(2).pixelColor(81, 14), vantle::Theme::textMuted)) << picture(2).pixelColor(81, 14).name().toStdString();
    // The wizard's scenes have no level menu: the bar is empty between the word and the settings button.
    for (int n = 6; n <= 8; ++n) {
        SCOPED_TRACE(n);
        const QImage wizard = picture(n);
        bool drawn = false;
        // Looks at x 170 to 299 and y 3 to 25 and stops at the first pixel that is not the base
        // colour; both loops test the flag so that the outer one ends as well.
        for (int y = 3; y < 26 && !drawn; ++y) {
            for (int x = 170; x < 300 && !drawn; ++x)
                drawn = !near(wizard.pixelColor(x, y), vantle::Theme::base);
        }
        EXPECT_FALSE(drawn) << "something drawn where the level menu would be";
    }
}

TEST(ShellProgram, UISelfTestIntoAnUnwritableFolderEndsSilentlyWithStatusZero)
{
    // Root ignores mode bits: a regular file where a folder should be stops every write.
    for (const bool supportFolder : { false, true }) {
        SCOPED_TRACE(supportFolder ? "a file where the support folder goes" : "a file where the data folder goes");
        Home home;
        // The parent is made first and the blocked path itself is left free, because the regular
        // file has to take its place. The support folder lies inside the data folder, so the two
        // rows block the path at different depths.
        const QString blocked = supportFolder ? home.support : home.data;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(blocked).absolutePath()));
        QFile blocker(blocked);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Program run;
        run.start(home, { "--ui-selftest" });
        ASSERT_TRUE(run.finished(60s));
        EXPECT_TRUE(run.endedNormallyWith(0));
        EXPECT_EQ(run.output(), QByteArray());
        EXPECT_TRUE(QFileInfo(blocked).isFile());
        EXPECT_EQ(QFileInfo(blocked).size(), 0);
        // In the other row the data path is itself the blocking file, so there is no folder to
        // list. Hidden entries are included here, which also catches a temporary file whose name
        // starts with a dot.
        if (supportFolder) {
            EXPECT_EQ(QDir(home.data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                QStringList { u"Vantle"_qs })
                << "no picture and no temporary file beside it";
        }
    }
}

TEST(ShellProgram, UISelfTestKeepsTheDefaultSignalActions)
{
    Home home;
    Program run;
    run.start(home, { "--ui-selftest" });
    // The signal has to arrive while the self-test is still at work. A run that had already
    // finished, or one that caught the signal and exited by itself, would report NormalExit and
    // fail the check below.
    spin(300ms);
    run.send(SIGTERM);
    ASSERT_TRUE(run.finished(10s));
    EXPECT_EQ(run.process.exitStatus(), QProcess::CrashExit) << "ended by the signal itself";
}

TEST(ShellProgram, OnlyTheFirstSwitchInOrderRunsAndOnlyWholeArguments)
{
    // The first three rows show that the order of the arguments does not matter: the UI test goes
    // before the overlay test, and both go before the audio test, wherever they stand. In the last
    // two rows a suffix or another letter case makes the argument match no switch, so the app
    // itself starts.
    const struct
    {
        QStringList arguments;
        const char *runs; // "ui", "overlay" or "app"
    } rows[] = {
        { { "--audio-selftest", "--ui-selftest" }, "ui" },
        { { "--overlay-selftest", "--audio-selftest" }, "overlay" },
        { { "--overlay-selftest", "--ui-selftest" }, "ui" },
        { { "--ui-selftest=1" }, "app" },
        { { "--UI-SELFTEST" }, "app" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        Home home;
        Program run;
        run.start(home, row.arguments);
        const QString runs = QString::fromLatin1(row.runs);
        // A self-test ends by itself, but the app runs on until it is told to stop, so only these
        // rows need a signal. Waiting for the listener first shows that the app really started.
        if (runs == "app") {
            ASSERT_TRUE(eventually([&] { return listening(home); }));
            run.send(SIGTERM);
        }
        ASSERT_TRUE(run.finished(60s));
        EXPECT_TRUE(run.endedNormallyWith(0));
        const QStringList pictures = picturesIn(home.support);
        EXPECT_EQ(pictures.filter("ui-selftest").size(), runs == "ui" ? 8 : 0);
        EXPECT_EQ(pictures.filter("overlay-selftest").size(), runs == "overlay" ? 3 : 0);
        // No row expects the audio test to run, even where its switch comes first, so its log must
        // be missing in all of them.
        EXPECT_FALSE(QFileInfo::exists(home.support + "/audio-selftest.log"));
    }
}

TEST(ShellProgram, TerminationSignalsEndTheAppWithStatusZeroAndNoBackendLeft)
{
    // How far the start must have come before the signal is sent. The switch below turns each
    // value into the waits that establish it.
    enum class Moment { handlerInPlace, healthWait, idle };
    const struct
    {
        const char *name;
        int signal;
        Moment moment;
        bool hasKey;
        std::vector<std::pair<QString, QString>> env;
        bool editor;
        bool twice;
    } rows[] = {
        { "SIGTERM before the first frame", SIGTERM, Moment::handlerInPlace, true, {}, false, false },
        { "SIGINT in the health wait", SIGINT, Moment::healthWait, true, { { "FAKE_BACKEND_HEALTHY_AT", "30" } },
            false, false },
        { "SIGTERM when idle, with an editor, twice", SIGTERM, Moment::idle, true, {}, true, true },
        { "SIGINT when idle, the backend ignoring SIGTERM", SIGINT, Moment::idle, true,
            { { "FAKE_BACKEND_IGNORE_SIGTERM", "1" } }, false, false },
        { "SIGTERM without a key", SIGTERM, Moment::idle, false, {}, false, false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Home home;
        if (row.hasKey)
            home.storeKey();
        Program run;
        run.start(home, {}, row.env);
        // Needed before any row sends its signal: until the handler is in place the default action
        // would kill the process, and the run could not end with status 0.
        ASSERT_TRUE(eventually([&] { return run.catches(row.signal); }, 5s));
        switch (row.moment) {
        case Moment::handlerInPlace:
            break;
        case Moment::healthWait:
            ASSERT_TRUE(eventually([&] { return home.backendPid() > 0 && home.backendAnsweredHealth(); }));
            break;
        case Moment::idle:
            ASSERT_TRUE(eventually([&] { return listening(home); }));
            // Without a key no backend is waited for; the listener alone marks the app as ready.
            if (row.hasKey) {
                ASSERT_TRUE(eventually([&] { return home.backendPid() > 0 && home.backendAnsweredHealth(); }));
            }
            spin(300ms);
            break;
        }
        std::unique_ptr<EditorPeer> editor;
        if (row.editor) {
            // The token is read from the file in the support folder, so this has to come after the
            // wait for the listener. The one row with an editor uses the idle moment for that
            // reason.
            editor = std::make_unique<EditorPeer>(fileContents(home.support + "/device-token").trimmed().toStdString());
            ASSERT_TRUE(editor->connectAndAuthenticate(7338));
        }
        // Read before the signal, since the pid file is expected to be gone afterwards. Where no
        // backend has been recorded yet the value is not positive, and the check for a surviving
        // process is skipped.
        const qint64 backend = home.backendPid();

        run.send(row.signal);
        // The second signal comes 20 ms after the first, while the app may still be ending. It
        // must neither cut that short, which would change the exit status, nor start it over,
        // which the count of clear_actions below would show.
        if (row.twice) {
            spin(20ms);
            run.send(row.signal);
        }
        if (editor) {
            EXPECT_TRUE(editor->waitForClosed(15s));
        }
        ASSERT_TRUE(run.finished(15s));
        EXPECT_LT(run.sinceSignal.elapsed(), 15000);
        EXPECT_TRUE(run.endedNormallyWith(0)) << run.output().toStdString();
        if (backend > 0) {
            EXPECT_FALSE(processAlive(backend));
        }
        EXPECT_FALSE(QFileInfo::exists(home.support + "/backend.pid"));
        if (editor) {
            EXPECT_EQ(editor->receivedOfType("clear_actions").size(), 1u);
        }
    }
}

TEST(ShellProgram, ASecondStartShowsTheFirstAndATakeOverFollowsADeadHolder)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    Home home;
    Program first;
    first.start(home);
    // One search per poll: a search while the app makes or drops another window can come back empty.
    QStringList panels;
    ASSERT_TRUE(eventually([&] {
        // The predicate keeps the list from the poll that succeeded, so the checks after it use
        // the same search result instead of searching again.
        panels = visiblePanels();
        return listening(home) && !panels.isEmpty();
    }));
    ASSERT_EQ(panels.size(), 1);
    // Put away by the learner through the window manager.
    xdotool({ "windowminimize", panels.first() });
    // Without this wait the later check could pass on the window that had not yet gone, and prove
    // nothing about the second start.
    ASSERT_TRUE(eventually([&] { return visiblePanels().isEmpty(); }));

    Program second;
    second.start(home);
    ASSERT_TRUE(second.finished(10s));
    EXPECT_TRUE(second.endedNormallyWith(0));
    EXPECT_EQ(second.process.readAllStandardOutput(), QByteArray("Vantle is already running.\n"));
    EXPECT_EQ(first.process.state(), QProcess::Running);
    // Compared with the list taken before the window was put away, so a new panel in its place
    // would fail just as a second one would.
    EXPECT_TRUE(eventually([&] { return visiblePanels() == panels; })) << "the first's panel, and no other";

    // A holder killed outright leaves its lock behind; the next start takes it over.
    first.send(SIGKILL);
    ASSERT_TRUE(first.finished(5s));
    Program third;
    third.start(home);
    // The third run shares its folders with the killed one, so the listener is checked together
    // with a question to the third process itself.
    ASSERT_TRUE(eventually([&] { return third.catches(SIGTERM) && listening(home); }));
    // A start that gave way to another instance would end by itself, as the second one did; still
    // running after the wait shows that this one stayed.
    spin(500ms);
    EXPECT_EQ(third.process.state(), QProcess::Running);
    third.send(SIGTERM);
    ASSERT_TRUE(third.finished(15s));
    EXPECT_TRUE(third.endedNormallyWith(0));
    EXPECT_FALSE(third.process.readAllStandardOutput().contains("already running"));
}

// A backend killed under the running app is started again, with one warning in the app's output;
// a backend stopped together with the app (a logout signals both) is not, and none is left.
TEST(ShellProgram, AKilledBackendIsStartedAgainButNotDuringTheAppsOwnEnd)
{
    for (const bool killFirst : { true, false }) {
        SCOPED_TRACE(killFirst ? "killed, then the app ends" : "both ended together");
        Home home;
        home.storeKey();
        Program run;
        run.start(home);
        ASSERT_TRUE(eventually(
            [&] { return run.catches(SIGTERM) && home.backendPid() > 0 && home.backendAnsweredHealth(); }));
        spin(300ms); // the answer's check of the listener is over: the child serves the app
        qint64 backend = home.backendPid();
        if (killFirst) {
            testsupport::signalProcess(backend, SIGKILL);
            // Both conditions are needed: the record must show a second start, and the pid must
            // have moved on from the killed process, or the checks below would look at the wrong
            // one.
            ASSERT_TRUE(eventually([&] { return home.backendStarts() == 2 && home.backendPid() != backend; }))
                << run.output().toStdString() << fileContents(home.record).toStdString();
            backend = home.backendPid();
            ASSERT_TRUE(eventually([&] { return processAlive(backend); }));
            spin(300ms);
        }
        // The app is signalled first and the backend straight after, so the backend's death falls
        // into the app's own end and must not be taken for a crash.
        run.send(SIGTERM);
        testsupport::signalProcess(backend, SIGTERM);
        ASSERT_TRUE(run.finished(15s));
        EXPECT_TRUE(run.endedNormallyWith(0));
        const QByteArray output = run.output();
        // Counts the log category over the whole run. In the first row the one warning belongs to
        // the SIGKILL; a second would mean that the backend's end at shutdown was reported too.
        EXPECT_EQ(output.count("vantle.state"), killFirst ? 1 : 0) << output.toStdString();
        if (killFirst) {
            EXPECT_TRUE(output.contains("was ended by signal 9; starting it again")) << output.toStdString();
        }
        // One start more than expected would mean that the app replaced the backend while it was
        // ending itself.
        EXPECT_EQ(home.backendStarts(), killFirst ? 2 : 1);
        EXPECT_FALSE(processAlive(backend));
        EXPECT_FALSE(QFileInfo::exists(home.support + "/backend.pid"));
    }
}

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)
