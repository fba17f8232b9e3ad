// test-label: audio
// test-main: own
// Replies read aloud by the desktop's synthesizer while the sound server goes away and comes back,
// on a PulseAudio daemon and a speech service of this test's own: speaking ends at once when the
// server goes, a reply while it is away is shown but not spoken, and the first reply after it is
// back is heard again.
#include "ConsultRig.h"
#include "PrivateSoundServer.h"

#include "speech/Speaker.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTextToSpeech>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using vantle::PhaseKind;
using namespace consultrig;

namespace {

const std::string kLongReply
    = "This reply is long enough to be still read aloud when the sound server goes away, "
      "and it goes on for a good while longer, sentence after sentence, so that nothing "
      "but the server's going can end it early.";

// Whether the server's sink carries sound (not silence) within the next half second, read from its
// monitor.
bool sinkPlays()
{
    QProcess recorder;
    recorder.start(QStringLiteral("parec"),
        { QStringLiteral("--device=nubo_sink.monitor"), QStringLiteral("--raw"),
            QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
            QStringLiteral("--latency-msec=20") });
    if (!recorder.waitForStarted(5000))
        return false;
    staterig::spin(500ms);
    recorder.kill();
    recorder.waitForFinished(5000);
    const QByteArray pcm = recorder.readAllStandardOutput();
    constexpr int kHeard = 300; // well above the silence of an idle sink, far below speech
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
        const auto sample = static_cast<qint16>(quint8(pcm[i]) | (quint8(pcm[i + 1]) << 8));
        if (std::abs(int(sample)) > kHeard)
            return true;
    }
    return false;
}

TEST(AppStateSoundServerReturn, SpeakingEndsWhenTheServerGoesAndSpeechReturnsWithIt)
{
    if (!QTextToSpeech::availableEngines().contains(QStringLiteral("speechd")))
        GTEST_SKIP() << "no speechd engine";
    // The speech service the engine starts for itself lives in a runtime folder of this test's
    // own, and plays through this test's server.
    QTemporaryDir runtime;
    staterig::ScopedEnv env { { "XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()) } };
    qunsetenv("SPEECHD_ADDRESS");

    Consult c;
    c.adjust = [](vantle::AppState::Options &options) {
        options.speak = nullptr;
        options.stopSpeaking = nullptr;
        options.speakerEngine = QStringLiteral("speechd");
    };
    const Json turn { { "status", 200 }, { "body", turnBody(Json::array(), Json::array(), kLongReply) } };
    ASSERT_TRUE(c.boot(Json { { "turns", Json::array({ turn, turn, turn }) } }, false));
    vantle::AppState &state = *c.state;

    runTask(state.sendTyped(QStringLiteral("why?")));
    ASSERT_EQ(state.phaseKind(), PhaseKind::Speaking);
    ASSERT_TRUE(eventually(sinkPlays, 20s)) << "the reply is never heard";

    QElapsedTimer sinceKill;
    sinceKill.start();
    soundserver::ownSoundServer()->kill();
    ASSERT_TRUE(eventually([&] { return state.phaseKind() == PhaseKind::Idle; }, 6s)) << "still speaking";
    std::printf("sound server gone: idle %lld ms after it\n", static_cast<long long>(sinceKill.elapsed()));

    // While it is away a reply is shown, and ends at once.
    runTask(state.sendTyped(QStringLiteral("and now?")));
    EXPECT_EQ(state.lines()->lines().back().text, QString::fromStdString(kLongReply));
    EXPECT_TRUE(eventually([&] { return state.phaseKind() == PhaseKind::Idle; }, 1s));

    soundserver::ownSoundServer()->start();
    ASSERT_TRUE(soundserver::ownSoundServer()->ok());
    ASSERT_NE(state.speakerForTesting(), nullptr);
    ASSERT_TRUE(eventually([&] { return state.speakerForTesting()->hearsSoundServer(); }, 10s));
    ASSERT_FALSE(sinkPlays());
    runTask(state.sendTyped(QStringLiteral("and once it is back?")));
    EXPECT_EQ(state.phaseKind(), PhaseKind::Speaking);
    EXPECT_TRUE(eventually(sinkPlays, 20s)) << "speech did not come back with the server";
    state.shutdown();
}

} // namespace

int main(int argc, char **argv)
{
    return soundserver::runTestsOnOwnSoundServer(argc, argv);
}
