// test-label: qt
// test-main: own
// The `vantle` program as the learner runs it, on a display of this test's own with a window
// manager and the fake backend, while the desktop's speech service takes connections and never
// answers: a typed question is answered, read aloud to no one, and the app still ends on SIGTERM.
#include "PrivateDisplay.h"
#include "ProgramRig.h"
#include "SpeechServiceStandIn.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>

using namespace programrig;
using namespace speechstandin;

namespace {

int turnsAsked(const Home &home)
{
    return int(fileContents(home.record).count("\"route\":\"turns\""));
}

// The question field's centre above the panel's bottom edge.
constexpr int kFieldFromBottom = 30;
constexpr int kAskAttempts = 4;

// The app's panel on screen, once there is exactly one.
QString visiblePanel()
{
    const QStringList ids = visiblePanels();
    return ids.size() == 1 ? ids.first() : QString();
}

QRect geometryOf(const QString &window)
{
    int x = 0, y = 0, width = 0, height = 0;
    for (const QString &line : runTool("xdotool", { "getwindowgeometry", "--shell", window }).split('\n')) {
        const QString value = line.section('=', 1);
        if (line.startsWith("X="))
            x = value.toInt();
        else if (line.startsWith("Y="))
            y = value.toInt();
        else if (line.startsWith("WIDTH="))
            width = value.toInt();
        else if (line.startsWith("HEIGHT="))
            height = value.toInt();
    }
    return QRect(x, y, width, height);
}

// Clicks into the panel's question field, at the bottom of the panel, types a question over
// whatever is there and sends it.
void ask(const QString &panel, const QString &question)
{
    const QRect frame = geometryOf(panel);
    const QPoint field(frame.x() + frame.width() * 3 / 5, frame.bottom() - kFieldFromBottom);
    xdotool({ "mousemove", QString::number(field.x()), QString::number(field.y()), "click", "1" });
    waitUntil([&] { return runTool("xdotool", { "getwindowfocus" }).trimmed() == panel; }, 5000);
    xdotool({ "key", "ctrl+a" });
    xdotool({ "type", "--delay", "20", question });
    xdotool({ "key", "Return" });
}

// Asks until the backend has been asked `turns` turns in all: the panel shows its question
// field only once the app has started, which the test cannot see from outside.
bool askUntilSent(const Home &home, const QString &panel, const QString &question, int turns)
{
    for (int attempt = 0; attempt < kAskAttempts; ++attempt) {
        ask(panel, question);
        if (eventually([&] { return turnsAsked(home) >= turns; }, 5s))
            return turnsAsked(home) == turns;
    }
    return false;
}

TEST(ShellProgramSpeech, AHungSpeechServiceNeitherHoldsTheQuestionsNorTheEndOnSIGTERM)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    SocketStandIn service(SocketStandIn::Mode::NeverAnswers);
    ASSERT_TRUE(service.listening());
    Home home;
    home.storeKey();
    Program app;
    app.start(home, {}, { { "SPEECHD_ADDRESS", QString::fromUtf8(service.address()) } });
    QString panel;
    ASSERT_TRUE(eventually([&] { return !(panel = visiblePanel()).isEmpty(); }, 15s));
    spin(500ms);

    ASSERT_TRUE(askUntilSent(home, panel, "why?", 1)) << app.output().toStdString();
    // The reply is being read aloud to a service that never answers.
    spin(500ms);
    EXPECT_TRUE(askUntilSent(home, panel, "and then?", 2)) << "the second question is sent too";
    spin(500ms);

    app.send(SIGTERM);
    const bool ended = app.finished(15s);
    std::printf("hung speech service: the app ended %lld ms after SIGTERM\n",
        static_cast<long long>(app.sinceSignal.elapsed()));
    ASSERT_TRUE(ended);
    EXPECT_TRUE(app.endedNormallyWith(0)) << app.output().toStdString();
}

} // namespace

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)
