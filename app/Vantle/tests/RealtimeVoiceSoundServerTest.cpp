// test-label: audio
// test-main: own
// The voice client on real devices of a sound server of this test's own (so that taking its
// devices away disturbs no other test): answers heard to the end are not cut afterwards, and a
// microphone or speaker that goes away mid-call ends the conversation once.
#include "text/L10n.h"
#include "voice/RealtimeVoice.h"

#include "HeardAnswerChecks.h"
#include "PrivateSoundServer.h"
#include "Tone.h"

#include <FakeRealtimeServer.h>

#include <QTest>

#include <RunTask.h>
#include <gtest/gtest.h>

namespace {

using namespace soundserver;

class RealtimeVoiceSoundServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vantle::L10n::setCurrent(vantle::AppLanguage::english);
        loadDevices();
        ASSERT_TRUE(server.listen());
        voice.onEnded = [this](std::optional<QString> text) { ended.append(text.value_or("")); };
        const nubo::wire::RealtimeCredentials credentials { "ek_device", 0, "gpt-realtime",
            server.url().toStdString() };
        ASSERT_EQ(runTask(voice.start(credentials)), RealtimeVoice::StartOutcome::Live);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 1 && server.current().socket; }, 5000));
        // The microphone streams: the devices run.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !server.eventsOfType("input_audio_buffer.append").isEmpty(); }, 5000));
    }
    void TearDown() override
    {
        voice.stop();
        loadDevices();
    }

    FakeRealtimeServer server;
    RealtimeVoice voice;
    QStringList ended;
};

TEST_F(RealtimeVoiceSoundServer, AnAnswerHeardToTheEndIsNotCutLater)
{
    expectOnlyUnheardAnswersCut(
        server, { { 300, 2300, false }, { 3000, 5000, false }, { 3000, 1000, true } });
    EXPECT_TRUE(ended.isEmpty());
}

// The output device goes (its module unloaded, the microphone over its monitor with it) and no
// other is left for the sound server to move the streams to.
TEST_F(RealtimeVoiceSoundServer, LostDevicesEndTheConversationOnce)
{
    server.sendEvent(FakeRealtimeServer::audioDelta("item_1", 0, tone(3000)));
    QTest::qWait(300);
    const QString index = moduleIndex(QStringLiteral("sink_name=nubo_sink"));
    ASSERT_FALSE(index.isEmpty());
    pactl({ QStringLiteral("unload-module"), index });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 8000)) << "the conversation stayed live and deaf";
    QTest::qWait(300);
    ASSERT_EQ(ended.size(), 1);
    EXPECT_TRUE(ended[0].startsWith("Could not open the microphone (")) << ended[0].toStdString();
    EXPECT_FALSE(voice.isLive());
}

} // namespace

int main(int argc, char **argv)
{
    return runTestsOnOwnSoundServer(argc, argv);
}
