// test-label: audio
// test-main: own
// A live conversation through the state on the real devices of a sound server of this test's own
// (so that taking its devices away disturbs no other test): an answer heard to the end is not cut
// when the learner speaks afterwards, and devices taken away mid-call end the conversation once.
#include "LiveVoiceRig.h"
#include "PrivateSoundServer.h"
#include "Tone.h"

#include "text/L10n.h"
#include "text/Strings.h"

#include <QApplication>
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
    struct Row
    {
        double answerMs;
        int speechAfterStartMs;
        bool truncated;
    };
    const Row rows[] = {
        { 300, 2300, false },
        { 3000, 1000, true },
    };
    int item = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(
            ::testing::Message() << row.answerMs << " ms answer, speech after " << row.speechAfterStartMs);
        const QString id = QStringLiteral("item_%1").arg(++item);
        const qsizetype before = live.server.eventsOfType("conversation.item.truncate").size();
        live.server.sendEvent(FakeRealtimeServer::audioDelta(id, 0, tone(row.answerMs)));
        spin(std::chrono::milliseconds(row.speechAfterStartMs)); // the answer plays in real time
        live.server.sendEvent(FakeRealtimeServer::speechStarted());
        spin(300ms);
        const auto truncations = live.server.eventsOfType("conversation.item.truncate");
        if (!row.truncated) {
            EXPECT_EQ(truncations.size(), before) << "cut an answer that had been played out";
            continue;
        }
        ASSERT_EQ(truncations.size(), before + 1);
        EXPECT_EQ(truncations.last()["item_id"], id);
        const int heard = truncations.last()["audio_end_ms"].toInt();
        EXPECT_GT(heard, 500);
        EXPECT_LE(heard, row.speechAfterStartMs + 50) << "more than was played";
    }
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
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    SoundServer sound;
    if (!sound.ok()) {
        std::fprintf(stderr, "no PulseAudio\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
