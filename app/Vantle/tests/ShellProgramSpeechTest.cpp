// test-label: qt
// test-main: own
// The `vantle` program as the learner runs it, on a display of this test's own with a window
// manager and the fake backend, while the desktop's speech service takes connections and never
// answers: a typed question is answered, read aloud to no one, and the app still ends on SIGTERM.
#include "PanelTyping.h"
#include "PrivateDisplay.h"
#include "ProgramRig.h"
#include "SpeechServiceStandIn.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>

using namespace programrig;
using namespace paneltyping;
using namespace speechstandin;

namespace {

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
