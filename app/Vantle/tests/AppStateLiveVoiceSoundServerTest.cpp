// test-label: audio
// test-main: own
// A live conversation through the state on the real devices of a sound server of this test's own
// (so that taking its devices away disturbs no other test): an answer heard to the end is not cut
// when the learner speaks afterwards, and devices taken away mid-call end the conversation once.
#include "HeardAnswerChecks.h"
#include "LiveVoiceRig.h"
#include "PrivateSoundServer.h"
#include "Tone.h"

#include "text/L10n.h"
#include "text/Strings.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using vantle::AppState;
using vantle::PhaseKind;
using namespace staterig;
using namespace soundserver;

namespace {

const vantle::Strings &en = vantle::Strings::english();

class AppStateLiveVoiceSoundServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vantle::L10n::setCurrent(vantle::AppLanguage::english);
        loadDevices();
        // The desktop's devices, as the app has them.
        ASSERT_TRUE(live.boot({}, {}, [](AppState::Options &options) { options.voiceAudio = nullptr; }));
        runTask(live.state->toggleListeningForTesting());
        ASSERT_EQ(live.state->phaseKind(), PhaseKind::Live);
        ASSERT_TRUE(
            eventually([&] { return live.server.connectionCount() == 1 && live.server.current().socket; }));
        // The microphone streams: the devices run.
        ASSERT_TRUE(
            eventually([&] { return !live.server.eventsOfType("input_audio_buffer.append").isEmpty(); }));
    }
    void TearDown() override
    {
        live.state.reset();
        loadDevices();
    }

    LiveRig live;
};

TEST_F(AppStateLiveVoiceSoundServer, AnAnswerHeardToTheEndIsNotCutLater)
{
    expectOnlyUnheardAnswersCut(live.server, { { 300, 2300, false }, { 3000, 1000, true } });
    EXPECT_EQ(live.state->phaseKind(), PhaseKind::Live);
}

// The output device goes (its module unloaded, the microphone over its monitor with it) and no
// other is left for the sound server to move the streams to.
TEST_F(AppStateLiveVoiceSoundServer, LostDevicesEndTheConversationOnceWithTheAudioText)
{
    AppState &state = *live.state;
    live.server.sendEvent(FakeRealtimeServer::audioDelta(QStringLiteral("item_1"), 0, tone(3000)));
    spin(300ms);
    QSignalSpy phases(&state, &AppState::phaseChanged);
    QSignalSpy notices(&state, &AppState::noticeChanged);
    const QString index = moduleIndex(QStringLiteral("sink_name=nubo_sink"));
    ASSERT_FALSE(index.isEmpty());
    pactl({ QStringLiteral("unload-module"), index });

    ASSERT_TRUE(eventually([&] { return state.phaseKind() == PhaseKind::Idle; }, 8s)) << "live and deaf";
    spin(300ms);
    EXPECT_EQ(phases.count(), 1);
    EXPECT_EQ(notices.count(), 1);
    const QString shape = en.audioUnavailable(QStringLiteral("@"));
    const QString prefix = shape.left(shape.indexOf(QLatin1Char('@')));
    EXPECT_TRUE(state.noticeText().startsWith(prefix)) << state.noticeText().toStdString();
    EXPECT_FALSE(state.voiceForTesting()->isLive());
    EXPECT_TRUE(eventually([&] { return live.server.current().closed; }));
}

} // namespace

int main(int argc, char **argv)
{
    return runTestsOnOwnSoundServer(argc, argv);
}
