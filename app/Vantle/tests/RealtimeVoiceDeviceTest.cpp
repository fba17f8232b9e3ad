// test-label: audio
// The voice client end to end: a real WebSocket to the fake service and the real microphone and
// speaker of the test sound server.
#include "text/L10n.h"
#include "voice/RealtimeVoice.h"

#include "Tone.h"

#include <FakeRealtimeServer.h>

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(RealtimeVoiceDevice, StreamsTheMicrophoneAndTruncatesWhatWasNotHeard)
{
    vantle::L10n::setCurrent(vantle::AppLanguage::english);
    FakeRealtimeServer server;
    ASSERT_TRUE(server.listen());
    RealtimeVoice voice;
    QStringList ended;
    voice.onEnded = [&](std::optional<QString> text) { ended.append(text.value_or("")); };

    bool live = false;
    // A named value: g++ 12 destroys a braced temporary argument of a co_await twice.
    const nubo::wire::RealtimeCredentials credentials { "ek_device", 0, "gpt-realtime",
        server.url().toStdString() };
    auto start = [&]() -> QCoro::Task<> {
        live = co_await voice.start(credentials) == RealtimeVoice::StartOutcome::Live;
    };
    QCoro::waitFor(start());
    ASSERT_TRUE(live);

    // Microphone chunks arrive as append events, about 1024 samples each.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return server.eventsOfType("input_audio_buffer.append").size() >= 5; }, 5000));
    const QByteArray chunk = QByteArray::fromBase64(
        server.eventsOfType("input_audio_buffer.append")[2]["audio"].toString().toLatin1());
    EXPECT_NEAR(chunk.size() / 2, 1024, 256);

    // Two seconds of speech, interrupted after about half a second.
    server.sendEvent(FakeRealtimeServer::audioDelta("item_1", 0, tone(2000)));
    QTest::qWait(500);
    server.sendEvent(FakeRealtimeServer::speechStarted());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !server.eventsOfType("conversation.item.truncate").isEmpty(); }, 3000));
    const int heard = server.eventsOfType("conversation.item.truncate")[0]["audio_end_ms"].toInt();
    EXPECT_GT(heard, 200);
    EXPECT_LT(heard, 1500);

    voice.stop();
    QTest::qWait(100);
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_FALSE(voice.isLive());
}

} // namespace
