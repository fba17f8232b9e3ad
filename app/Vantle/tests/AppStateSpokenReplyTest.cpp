// test-label: audio
// A typed question's reply read aloud by the desktop's synthesizer: the phase goes from speaking to
// idle once, when the reply has been spoken.
#include "ConsultRig.h"

#include <QTextToSpeech>

#include <gtest/gtest.h>

using vantle::PhaseKind;
using namespace consultrig;

namespace {

TEST(AppStateSpokenReply, SpeakingEndsInIdleOnce)
{
    if (!QTextToSpeech::availableEngines().contains(QStringLiteral("speechd")))
        GTEST_SKIP() << "no speechd engine";
    Consult c;
    c.adjust = [](vantle::AppState::Options &options) {
        options.speak = nullptr;
        options.stopSpeaking = nullptr;
        options.speakerEngine = QStringLiteral("speechd");
    };
    ASSERT_TRUE(c.boot(Json::object(), false));
    std::vector<PhaseKind> phases;
    QObject::connect(c.state.get(), &vantle::AppState::phaseChanged, c.state.get(),
        [&] { phases.push_back(c.state->phaseKind()); });
    runTask(c.state->sendTyped(QStringLiteral("why?")));
    EXPECT_EQ(c.state->phaseKind(), PhaseKind::Speaking);
    ASSERT_TRUE(eventually([&] { return c.state->phaseKind() == PhaseKind::Idle; }, 20s));
    spin(500ms);
    EXPECT_EQ(phases, (std::vector<PhaseKind> { PhaseKind::Thinking, PhaseKind::Speaking, PhaseKind::Idle }));
    c.state->shutdown();
}

} // namespace
