// test-label: qt
// A typed question's reply read aloud while the desktop's speech service misbehaves: one that
// takes the connection and never answers, one that drops every connection, one that can reach no
// sound server. The panel keeps working throughout and speaking always ends in idle.
#include "ConsultRig.h"
#include "SpeechServiceStandIn.h"

#include <QElapsedTimer>
#include <QTextToSpeech>

#include <gtest/gtest.h>

using vantle::PhaseKind;
using namespace consultrig;
using namespace speechstandin;

namespace {

bool speechdInstalled()
{
    return QTextToSpeech::availableEngines().contains(QStringLiteral("speechd"));
}

// A booted state whose replies go to the real speaker, pointed at `address`.
struct SpokenRig
{
    Consult c;
    staterig::ScopedEnv env;
    MainThreadWatchdog watchdog;
    std::vector<PhaseKind> phases;
    std::unique_ptr<SocketStandIn> service;

    // Boots against a socket of the test's own that behaves as `mode` says.
    bool bootOn(SocketStandIn::Mode mode)
    {
        service = std::make_unique<SocketStandIn>(mode);
        return service->listening() && boot(service->address());
    }

    bool boot(const QByteArray &address, SpeechBounds bounds = {}, Json script = Json::object())
    {
        env.set("SPEECHD_ADDRESS", address);
        c.adjust = [bounds](vantle::AppState::Options &options) {
            options.speak = nullptr;
            options.stopSpeaking = nullptr;
            options.speakerEngine = QStringLiteral("speechd");
            options.speakerBounds = bounds;
        };
        if (!c.boot(std::move(script), false))
            return false;
        QObject::connect(c.state.get(), &vantle::AppState::phaseChanged, c.state.get(),
            [this] { phases.push_back(c.state->phaseKind()); });
        return true;
    }
    void ask(const QString &question) { runTask(c.state->sendTyped(question)); }
    PhaseKind phase() const { return c.state->phaseKind(); }
    // How long after now the phase is idle; -1 when it is not within `limit`.
    qint64 msUntilIdle(std::chrono::milliseconds limit)
    {
        QElapsedTimer since;
        since.start();
        if (!eventually([&] { return phase() == PhaseKind::Idle; }, limit))
            return -1;
        return since.elapsed();
    }
};

class AppStateSpeechService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!speechdInstalled())
            GTEST_SKIP() << "no speechd engine";
    }
};

Json replying(const std::string &reply)
{
    return Json { { "turns",
        Json::array(
            { Json { { "status", 200 }, { "body", turnBody(Json::array(), Json::array(), reply) } } }) } };
}

TEST_F(AppStateSpeechService, AHungServiceTakesBothQuestionsAndAReplyNotStartedIn5sEnds)
{
    SpokenRig rig;
    ASSERT_TRUE(rig.bootOn(SocketStandIn::Mode::NeverAnswers));

    rig.ask(QStringLiteral("why?"));
    EXPECT_EQ(rig.phase(), PhaseKind::Speaking);
    rig.ask(QStringLiteral("and then?"));
    EXPECT_EQ(rig.c.requests("turns").size(), 2u);
    EXPECT_EQ(rig.phase(), PhaseKind::Speaking);

    const qint64 idleAfter = rig.msUntilIdle(15s);
    std::printf("hung service: idle %lld ms after the second reply\n", static_cast<long long>(idleAfter));
    EXPECT_GE(idleAfter, 4000);
    EXPECT_LE(idleAfter, 8000);
    staterig::spin(300ms);
    EXPECT_EQ(rig.phases,
        (std::vector<PhaseKind> { PhaseKind::Thinking, PhaseKind::Speaking, PhaseKind::Thinking,
            PhaseKind::Speaking, PhaseKind::Idle }));

    QElapsedTimer shutdown;
    shutdown.start();
    rig.c.state->shutdown();
    std::printf("hung service: shutdown took %lld ms\n", static_cast<long long>(shutdown.elapsed()));
    EXPECT_LT(shutdown.elapsed(), 1000 + 1500) << "the backend's stop and the speech thread's 1 s";
}

TEST_F(AppStateSpeechService, ATalkActionWhileAHungServiceSpeaksLeavesThePanelWorking)
{
    SpokenRig rig;
    ASSERT_TRUE(rig.bootOn(SocketStandIn::Mode::NeverAnswers));

    rig.ask(QStringLiteral("why?"));
    ASSERT_EQ(rig.phase(), PhaseKind::Speaking);
    rig.c.state->toggleListening();
    EXPECT_TRUE(eventually([&] { return rig.phase() != PhaseKind::Speaking; }, 3s));
    rig.c.state->setDraft(QStringLiteral("still here"));
    EXPECT_EQ(rig.c.state->draft(), QStringLiteral("still here"));
    rig.c.state->shutdown();
}

TEST_F(AppStateSpeechService, AServiceThatClosesAtOnceEndsSpeakingWithin6s)
{
    SpokenRig rig;
    ASSERT_TRUE(rig.bootOn(SocketStandIn::Mode::ClosesAtOnce));

    rig.ask(QStringLiteral("why?"));
    const qint64 idleAfter = rig.msUntilIdle(6s);
    std::printf("closing service: idle %lld ms after the reply\n", static_cast<long long>(idleAfter));
    EXPECT_GE(idleAfter, 0);
    // The next reply finishes too.
    rig.ask(QStringLiteral("and then?"));
    EXPECT_GE(rig.msUntilIdle(6s), 0);
    rig.c.state->shutdown();
}

TEST_F(AppStateSpeechService, ANoSoundServerServiceEndsSpeakingAtTheReplysLengthBound)
{
    if (!SilentDaemon::installed())
        GTEST_SKIP() << "no speech-dispatcher";
    SilentDaemon daemon;
    ASSERT_TRUE(eventually([&] { return daemon.listening(); }, 10s)) << daemon.output().toStdString();
    const std::string reply = "A reply long enough that its bound is well past five seconds.";
    // The length bound as it is; the start bound out of its way, since a daemon on a loaded
    // machine may take longer than it to start its first utterance.
    SpeechBounds bounds;
    bounds.startTimeout = 60s;
    const qint64 bound = bounds.longestFor(QString::fromStdString(reply)).count();
    SpokenRig rig;
    ASSERT_TRUE(rig.boot(daemon.address(), bounds, replying(reply)));

    rig.ask(QStringLiteral("why?"));
    ASSERT_EQ(rig.phase(), PhaseKind::Speaking) << rig.c.state->phaseMessage().toStdString();
    const qint64 idleAfter = rig.msUntilIdle(std::chrono::milliseconds(bound + 5000));
    std::printf("no sound server: idle %lld ms after the reply (bound %lld ms)\n",
        static_cast<long long>(idleAfter), static_cast<long long>(bound));
    ASSERT_GE(idleAfter, 0) << "still speaking past the reply's bound";
    EXPECT_GE(idleAfter, bound - 1000) << "speaking ended before its bound: the daemon did speak";
    EXPECT_LE(idleAfter, bound + 3000);
    EXPECT_TRUE(daemon.running());
    rig.c.state->shutdown();
}

} // namespace
