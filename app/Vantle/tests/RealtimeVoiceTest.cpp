// test-label: qt
#include "voice/RealtimeVoice.h"
#include "audio/AudioIO.h"
#include "text/L10n.h"
#include "voice/RealtimeVoiceError.h"
#include <Playhead.h>

#include <FakeRealtimeServer.h>
#include <FakeVoiceAudio.h>

#include <QJsonArray>
#include <QTest>

#include <RunTask.h>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {

// Builds mono-length PCM at 24 samples per ms and two bytes per sample, so speech(1000) is 48000
// bytes. The sample count is cut to an int before it is doubled, which keeps the length even: a
// fraction of a ms can't split a sample. Tests depend on the length, not on the constant fill
// byte.
QByteArray speech(double ms)
{
    return QByteArray(int(ms * 24) * 2, '\x10');
}

// Looks at one connection rather than the whole server, so that a test with a restart can tell
// what went to the old conversation from what went to the new one. An event whose type is not a
// string reads as an empty type and does not match a real name.
int countOfType(const FakeRealtimeServer::Connection &connection, const QString &type)
{
    return int(std::count_if(connection.events.begin(), connection.events.end(),
        [&](const QJsonObject &event) { return event["type"].toString() == type; }));
}

// Keeps the event loop running while it polls, so sockets and coroutines make progress. It gives
// false on timeout, so the result has to be checked. It returns as soon as the condition holds and
// therefore can't show that nothing more arrives; tests for that use a fixed wait.
template<class Pred> bool waitUntil(Pred pred, int ms = 3000)
{
    return QTest::qWaitFor(pred, ms);
}

// Joins a client with fake audio to a server on real sockets. Network steps take real time, but
// playback is reckoned from the hand-set clock, so a slow machine doesn't change the expected
// milliseconds. Callbacks append to lists, which lets a test check how often something was
// reported as well as its text.
class RealtimeVoiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vantle::L10n::setCurrent(vantle::AppLanguage::english);
        ASSERT_TRUE(server.listen());
        // The fake audio and the client read the same clock member through lambdas, so setting it
        // moves both at once. Two separate clocks would let the played position and the client's
        // reckoning drift apart.
        auto fake = std::make_unique<FakeVoiceAudio>([this] { return clock; });
        // The pointer must be taken before the move below hands the object to the client. From
        // then on the client owns it, and this pointer is good for as long as the client lives.
        audio = fake.get();
        RealtimeVoice::Options options;
        options.clock = [this] { return clock; };
        // Has to stay well under the 3000 ms for which the stalled upgrade test waits for the end
        // of the conversation.
        options.handshakeTimeout = std::chrono::milliseconds(400);
        voice = std::make_unique<RealtimeVoice>(std::move(fake), options);
        // The marker keeps an end without a text apart from an end with an empty one.
        voice->onEnded = [this](std::optional<QString> text) { ended.append(text.value_or("<none>")); };
        voice->onNotice = [this](const QString &text) { notices.append(text); };
        voice->onSpeechStarted = [this] { ++speechStarts; };
        voice->onUserTranscript = [this](const QString &text) { userLines.append(text); };
        voice->onAssistantTranscript = [this](const QString &text) { assistantLines.append(text); };
    }

    // The default secret turns up again in the expected subprotocol header of the handshake test,
    // so the two must change together.
    nubo::wire::RealtimeCredentials credentials(const QString &url, const std::string &secret = "ek_test123")
    {
        return { secret, 1767225600, "gpt-realtime", url.toStdString() };
    }

    // Starting can report Live while the socket is still connecting, so this also waits until the
    // server has the new connection. Tests may then use the server's current connection. The
    // checks here don't abort, so the outcome is returned even when the wait fails.
    RealtimeVoice::StartOutcome startLive()
    {
        // Taken before the start: on a restart the previous connection is still listed, and
        // without this count the wait could end at once with the old one as current.
        const int before = server.connectionCount();
        auto outcome = runTask(voice->start(credentials(server.url())));
        EXPECT_TRUE(waitUntil([&] { return server.connectionCount() > before && server.current().socket; }));
        QTest::qWait(20);
        return outcome;
    }

    // Sends an event and gives the client a moment to handle it.
    void deliver(const QJsonObject &event)
    {
        // The 30 ms are real time and leave the fake clock alone, so deliveries in a row all
        // happen at the same playback time.
        server.sendEvent(event);
        QTest::qWait(30);
    }

    // In milliseconds, moved by the tests alone. It is a double so that a position such as 1250.7
    // can check how fractions are reported.
    double clock = 0;
    FakeRealtimeServer server;
    FakeVoiceAudio *audio = nullptr;
    std::unique_ptr<RealtimeVoice> voice;
    QStringList ended, notices, userLines, assistantLines;
    int speechStarts = 0;
};

// Each refusal must come as an exception and leave no running audio and no connection behind. One
// client takes all the rows, so a refused start must not spoil the next.
TEST_F(RealtimeVoiceTest, RefusesUnusableCredentialsBeforeOpeningAnything)
{
    const QString port = QString::number(server.port());
    // The first four rows pair a well-formed secret with an unusable address, the last four a good
    // address with an unusable secret. The secret travels inside the subprotocol header, where a
    // slash or a space does not belong in a token and a line break would begin a header of its
    // own.
    const QList<QPair<QString, std::string>> rows = {
        { "WSS://127.0.0.1:" + port + "/v1/realtime", "ek_1" },
        { "https://127.0.0.1:" + port + "/v1/realtime", "ek_1" },
        { "not a url", "ek_1" },
        { "ws://example.invalid/v1/realtime", "ek_1" }, // plain ws only to this machine
        { server.url(), "" },
        { server.url(), "ek/1" },
        { server.url(), "ek 1" },
        { server.url(), "ek_1\r\nAuthorization: x" },
    };
    for (const auto &[url, secret] : rows) {
        try {
            runTask(voice->start(credentials(url, secret)));
            ADD_FAILURE() << "accepted " << url.toStdString() << " / " << secret;
        } catch (const RealtimeVoiceError &e) {
            EXPECT_EQ(e.kind(), RealtimeVoiceError::Kind::BadCredentials);
            EXPECT_EQ(e.localizedDescription(), "The backend returned invalid voice credentials.");
        }
        EXPECT_FALSE(voice->isLive());
        EXPECT_FALSE(audio->running);
    }
    // Gives a connection opened by mistake time to reach the server; counting at once could miss
    // it.
    QTest::qWait(50);
    EXPECT_EQ(server.connectionCount(), 0);
}

// The address passed here is bad as well. Getting MicrophoneDenied and not BadCredentials is what
// proves that the permission is asked for before the credentials are checked.
TEST_F(RealtimeVoiceTest, MicrophoneRefusalComesFirst)
{
    RealtimeVoice::Options options;
    options.requestMicrophone = []() -> QCoro::Task<bool> { co_return false; };
    RealtimeVoice denied(std::make_unique<FakeVoiceAudio>(), options);
    try {
        runTask(denied.start(credentials("not a url")));
        ADD_FAILURE() << "started without the microphone";
    } catch (const RealtimeVoiceError &e) {
        EXPECT_EQ(e.kind(), RealtimeVoiceError::Kind::MicrophoneDenied);
    }
}

TEST_F(RealtimeVoiceTest, HandshakeCarriesOnlyTheTwoSubprotocols)
{
    EXPECT_EQ(startLive(), RealtimeVoice::StartOutcome::Live);
    EXPECT_TRUE(voice->isLive());
    const auto &c = server.current();
    EXPECT_EQ(c.protocolHeader, "realtime, openai-insecure-api-key.ek_test123");
    // HTTP header names ignore case, so they are lowered before comparing. The secret may appear
    // in the subprotocol list but not in an authorization header.
    for (const QByteArray &name : c.headerNames)
        EXPECT_NE(name.toLower(), "authorization");
    EXPECT_TRUE(c.events.isEmpty()); // nothing is sent when the socket opens

    // Two little-endian samples, 1 and 2. The explicit length is needed because the data holds
    // zero bytes, at which a plain C string would end. The four bytes 01 00 02 00 become AQACAA==
    // in base64.
    audio->handler(QByteArray("\x01\x00\x02\x00", 4));
    ASSERT_TRUE(waitUntil([&] { return server.current().events.size() == 1; }));
    // Compares the raw text, so it also pins the compact form and the alphabetical key order in
    // which Qt writes a JSON object.
    EXPECT_EQ(server.current().rawMessages[0], R"({"audio":"AQACAA==","type":"input_audio_buffer.append"})");
}

TEST_F(RealtimeVoiceTest, SendsBeforeTheHandshakeGoOutInOrder)
{
    // Does not use startLive, which would wait for the connection and so miss the time this test
    // is about.
    runTask(voice->start(credentials(server.url())));
    // Still connecting: none of these may be lost.
    for (char i = 1; i <= 3; ++i)
        audio->handler(QByteArray(2, i));
    // Runs what is already posted, so work the handler may have put off is done before the text is
    // sent. It does not wait for the network, so the handshake stays pending.
    QCoreApplication::sendPostedEvents();
    voice->sendText("hi");
    // Five events: three microphone chunks, then the item and the response request that one typed
    // text produces.
    ASSERT_TRUE(
        waitUntil([&] { return server.connectionCount() == 1 && server.current().events.size() == 5; }));
    const auto &events = server.current().events;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(events[i]["type"], "input_audio_buffer.append");
    EXPECT_EQ(events[3]["type"], "conversation.item.create");
    EXPECT_EQ(events[4]["type"], "response.create");
}

TEST_F(RealtimeVoiceTest, BargeInTruncatesAtWhatWasHeard)
{
    startLive();
    deliver(FakeRealtimeServer::audioDelta("item_1", 0, speech(1000)));
    deliver(FakeRealtimeServer::audioDelta("item_1", 1, speech(2000))); // other content index: 0 is kept
    // The two chunks play back to back from 0 to 3000 ms, so 1250.7 ms have been heard. The report
    // is cut down to 1250, not rounded to 1251, and carries the content index of the item's first
    // chunk although the position lies within the second.
    clock = 1250.7;
    deliver(FakeRealtimeServer::speechStarted());
    ASSERT_TRUE(waitUntil([&] { return !server.eventsOfType("conversation.item.truncate").isEmpty(); }));
    const QJsonObject truncate = server.eventsOfType("conversation.item.truncate")[0];
    EXPECT_EQ(truncate["audio_end_ms"].toInt(), 1250);
    EXPECT_EQ(truncate["item_id"], "item_1");
    EXPECT_EQ(truncate["content_index"].toInt(), 0);
    EXPECT_EQ(audio->restarts, 1);
    EXPECT_EQ(speechStarts, 1);

    // A late chunk of the interrupted item begins a new reckoning from now.
    deliver(FakeRealtimeServer::audioDelta("item_1", 0, speech(500)));
    // The interruption cleared the old count, so the late chunk starts at zero: the second report
    // is 100 and not 1350.
    clock += 100;
    deliver(FakeRealtimeServer::speechStarted());
    ASSERT_TRUE(waitUntil([&] { return server.eventsOfType("conversation.item.truncate").size() == 2; }));
    EXPECT_EQ(server.eventsOfType("conversation.item.truncate")[1]["audio_end_ms"].toInt(), 100);
}

TEST_F(RealtimeVoiceTest, NoTruncationOnceTheItemHasPlayedOut)
{
    startLive();
    deliver(FakeRealtimeServer::audioDelta("item_1", 0, speech(3000)));
    // The answer ended at 3000 ms, so at 3200 nothing of it is unheard and there is nothing to
    // cut.
    clock = 3200;
    deliver(FakeRealtimeServer::speechStarted());
    deliver(FakeRealtimeServer::speechStarted()); // nothing playing at all
    EXPECT_TRUE(server.eventsOfType("conversation.item.truncate").isEmpty());
    EXPECT_EQ(audio->restarts, 0);
    // The callback comes for each speech start, also when no answer is cut.
    EXPECT_EQ(speechStarts, 2);
}

TEST_F(RealtimeVoiceTest, NetworkGapsDoNotCountAsHeard)
{
    startLive();
    deliver(FakeRealtimeServer::audioDelta("item_1", 0, speech(500)));
    clock = 2000; // the speaker ran dry for 1.5 s before the next chunk arrived
    deliver(FakeRealtimeServer::audioDelta("item_1", 0, speech(500)));
    // The first chunk played from 0 to 500 and the second began only when it arrived at 2000. By
    // 2200 that makes 500 + 200 = 700 ms heard; counting the silent gap would claim the whole 1000
    // ms.
    clock = 2200;
    deliver(FakeRealtimeServer::speechStarted());
    ASSERT_TRUE(waitUntil([&] { return !server.eventsOfType("conversation.item.truncate").isEmpty(); }));
    EXPECT_EQ(server.eventsOfType("conversation.item.truncate")[0]["audio_end_ms"].toInt(), 700);
}

TEST_F(RealtimeVoiceTest, TypedTextInterruptsThenAsks)
{
    startLive();
    deliver(FakeRealtimeServer::audioDelta("item_9", 2, speech(2000)));
    clock = 300;
    voice->sendText(QString::fromUtf8("¿y esto?"));
    // The order matters: the running answer is cut first, then the text is added, then a response
    // is asked for. The content index 2 must be the one the audio chunk came with.
    ASSERT_TRUE(waitUntil([&] { return server.current().events.size() == 3; }));
    const auto &events = server.current().events;
    EXPECT_EQ(events[0]["type"], "conversation.item.truncate");
    EXPECT_EQ(events[0]["audio_end_ms"].toInt(), 300);
    EXPECT_EQ(events[0]["content_index"].toInt(), 2);
    EXPECT_EQ(events[1]["type"], "conversation.item.create");
    EXPECT_EQ(events[1]["item"]["content"][0]["text"], QString::fromUtf8("¿y esto?"));
    EXPECT_EQ(events[2]["type"], "response.create");
}

TEST_F(RealtimeVoiceTest, FunctionCallsAreAnsweredInOrderThenOneResponse)
{
    QStringList seen;
    voice->onToolCall = [&](RealtimeProtocol::FunctionCall call) -> QCoro::Task<QString> {
        seen.append(call.name);
        // The first call takes 60 ms and the second 5, so answers sent as they finish from calls
        // run side by side would come out as c2, c1.
        co_await QCoro::sleepFor(std::chrono::milliseconds(call.callID == "c1" ? 60 : 5));
        co_return RealtimeProtocol::json({ { "say", call.callID } });
    };
    startLive();
    server.sendEvent(FakeRealtimeServer::responseDone(
        { { { "call_id", "c1" }, { "name", "consult_tutor" }, { "arguments", "{\"question\":\"x\"}" } },
            { { "call_id", "c2" }, { "name", "discard_pending_edit" } } }));
    // Two outputs and a single response request make three events. A request after each output
    // would give four and put one between the outputs.
    ASSERT_TRUE(waitUntil([&] { return server.current().events.size() == 3; }));
    const auto &events = server.current().events;
    EXPECT_EQ(events[0]["item"]["call_id"], "c1");
    EXPECT_EQ(events[0]["item"]["output"], R"({"say":"c1"})");
    EXPECT_EQ(events[1]["item"]["call_id"], "c2");
    EXPECT_EQ(events[2]["type"], "response.create");
    EXPECT_EQ(seen, (QStringList { "consult_tutor", "discard_pending_edit" }));
}

// The fixture sets no tool handler. Both calls still get an output, so neither stays open, and one
// response request follows them.
TEST_F(RealtimeVoiceTest, WithoutAHandlerEveryCallIsUnavailable)
{
    startLive();
    server.sendEvent(FakeRealtimeServer::responseDone(
        { { { "call_id", "a" }, { "name", "x" } }, { { "call_id", "b" }, { "name", "y" } } }));
    ASSERT_TRUE(waitUntil([&] { return server.current().events.size() == 3; }));
    EXPECT_EQ(server.current().events[0]["item"]["output"], R"({"error":"tool unavailable"})");
    EXPECT_EQ(server.current().events[1]["item"]["call_id"], "b");
    EXPECT_EQ(server.current().events[2]["type"], "response.create");
}

TEST_F(RealtimeVoiceTest, StopWhileAFunctionRunsSendsNothingMore)
{
    bool finished = false;
    voice->onToolCall = [&](RealtimeProtocol::FunctionCall) -> QCoro::Task<QString> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        finished = true;
        co_return QStringLiteral("{}");
    };
    startLive();
    server.sendEvent(FakeRealtimeServer::responseDone({ { { "call_id", "a" }, { "name", "x" } } }));
    // Long enough for the call to be handed over, yet shorter than its 100 ms sleep, so the stop
    // falls in the middle of it.
    QTest::qWait(30);
    voice->stop();
    startLive(); // a new conversation must not get the old answer either
    // The handler writes to a local of this test after its sleep. Waiting for that proves the old
    // answer was ready to send, and also keeps the variable alive until the write is done.
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    QTest::qWait(50);
    EXPECT_TRUE(server.connection(0).events.isEmpty());
    EXPECT_TRUE(server.connection(1).events.isEmpty());
    EXPECT_TRUE(ended.isEmpty());
}

// After the learner hung up, the rest of the model's calls are never run: the call under way
// finishes, nothing of it is sent, and the next one is not handed over.
TEST_F(RealtimeVoiceTest, CallsLeftWhenTheConversationEndsAreNotRun)
{
    // Three ways for a conversation to end during a call: the user stops it, the server closes it,
    // or a new start takes its place.
    const QList<std::function<void()>> endings = {
        [&] { voice->stop(); },
        [&] { server.close(1011); },
        [&] { startLive(); },
    };
    for (int i = 0; i < endings.size(); ++i) {
        SCOPED_TRACE(i);
        QStringList handed;
        bool firstFinished = false;
        voice->onToolCall = [&](RealtimeProtocol::FunctionCall call) -> QCoro::Task<QString> {
            handed.append(call.callID);
            co_await QCoro::sleepFor(std::chrono::milliseconds(150));
            firstFinished = true;
            co_return QStringLiteral("{}");
        };
        startLive();
        // Index of this round's connection, as earlier rounds stay in the server's list. The check
        // below runs from here to the last one, so it also covers the connection opened by the
        // restart ending.
        const int asking = server.connectionCount() - 1;
        server.sendEvent(FakeRealtimeServer::responseDone(
            { { { "call_id", "shot" }, { "name", "consult_tutor" } }, { { "call_id", "marks" }, { "name", "x" } } }));
        ASSERT_TRUE(waitUntil([&] { return !handed.isEmpty(); }));
        endings[i]();
        ASSERT_TRUE(waitUntil([&] { return firstFinished; }));
        // Longer than the handler's 150 ms, so a second call started by mistake would show in the
        // list and would also have had time to send its answer.
        QTest::qWait(250);
        EXPECT_EQ(handed, QStringList { "shot" });
        for (int c = asking; c < server.connectionCount(); ++c) {
            EXPECT_EQ(countOfType(server.connection(c), "conversation.item.create"), 0);
            EXPECT_EQ(countOfType(server.connection(c), "response.create"), 0);
        }
        voice->stop();
    }
}

TEST_F(RealtimeVoiceTest, AThrowingHandlerIsAnsweredWithAnErrorAndTheRelayGoesOn)
{
    // One thrown value is no std::exception, so a relay that caught just that type would fail the
    // first round.
    const QList<std::function<void()>> throws = {
        [] { throw 42; },
        [] { throw std::runtime_error("boom"); },
    };
    for (const auto &fail : throws) {
        voice->onToolCall = [&](RealtimeProtocol::FunctionCall call) -> QCoro::Task<QString> {
            // Suspending first makes the throw happen after the coroutine is resumed, not during
            // the call that started it.
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            if (call.callID == "bad")
                fail();
            co_return QStringLiteral("{\"ok\":true}");
        };
        startLive();
        server.sendEvent(FakeRealtimeServer::responseDone(
            { { { "call_id", "bad" }, { "name", "x" } }, { { "call_id", "good" }, { "name", "y" } } }));
        ASSERT_TRUE(waitUntil([&] { return server.current().events.size() == 3; }));
        const auto &events = server.current().events;
        EXPECT_EQ(events[0]["item"]["call_id"], "bad");
        EXPECT_EQ(events[0]["item"]["output"], R"({"error":"tool failed"})");
        EXPECT_EQ(events[1]["item"]["call_id"], "good");
        EXPECT_EQ(events[1]["item"]["output"], R"({"ok":true})");
        EXPECT_EQ(events[2]["type"], "response.create");
        EXPECT_TRUE(voice->isLive());
    }
}

// A speaker whose played count stops a few milliseconds short of the end of what it was given,
// as the real one does: an answer that has been heard to the end is not cut afterwards.
TEST_F(RealtimeVoiceTest, AnAnswerHeardToTheEndIsNotTruncatedLater)
{
    // With a 300 ms answer the played count then stops at 293. Taking every count below 300 for
    // unheard audio would cut a finished answer two seconds later.
    audio->stuckTailMs = 7;
    struct Row
    {
        // Length of the whole answer, sent as two equal chunks.
        double answerMs;
        double speechAtMs; // after the first chunk was handed over
        // The expected position of the cut; no value means that no truncation and no speaker
        // restart may happen.
        std::optional<int> truncatedAt;
    };
    // The first two rows speak 2000 ms after the answer has ended and expect no cut. The last two
    // speak during it, at 150 of 300 ms and at 1250.7 of 3000 ms, where the stuck tail must not
    // change the result.
    const Row rows[] = {
        { 300, 2300, std::nullopt },
        { 3000, 5000, std::nullopt },
        { 300, 150, 150 },
        { 3000, 1250.7, 1250 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << row.answerMs << " ms answer, speech at " << row.speechAtMs);
        startLive();
        // The fake counts restarts over all rounds, so each row compares with the count at its own
        // beginning.
        const int restarts = audio->restarts;
        clock += 1000;
        const double began = clock;
        // The clock stands still between the two halves, so the second queues directly behind the
        // first and leaves no gap.
        deliver(FakeRealtimeServer::audioDelta("item_1", 0, speech(row.answerMs / 2)));
        deliver(FakeRealtimeServer::audioDelta("item_1", 0, speech(row.answerMs / 2)));
        clock = began + row.speechAtMs;
        deliver(FakeRealtimeServer::speechStarted());
        QTest::qWait(50);
        const auto &events = server.current().events;
        const int truncations = countOfType(server.current(), "conversation.item.truncate");
        if (row.truncatedAt) {
            ASSERT_EQ(truncations, 1);
            EXPECT_EQ(events.last()["audio_end_ms"].toInt(), *row.truncatedAt);
            EXPECT_EQ(audio->restarts, restarts + 1);
        } else {
            EXPECT_EQ(truncations, 0);
            EXPECT_EQ(audio->restarts, restarts);
        }
        voice->stop();
    }
}

TEST_F(RealtimeVoiceTest, ALostDeviceEndsTheConversationOnceWithTheAudioText)
{
    // A device can be lost while the conversation merely runs, or when the speaker has to start
    // again after an interruption. All three cases must end in the same way.
    const QList<std::function<void()>> losses = {
        [&] { audio->lose("microphone: QAudio 2 IOError"); },
        [&] { audio->lose("speaker: QAudio 2 IOError"); },
        [&] { // the speaker does not come back after a barge-in
            audio->failRestart = true;
            deliver(FakeRealtimeServer::audioDelta("item_1", 0, speech(2000)));
            clock += 100;
            deliver(FakeRealtimeServer::speechStarted());
        },
    };
    for (int i = 0; i < losses.size(); ++i) {
        SCOPED_TRACE(i);
        ended.clear();
        // The last round sets this flag; clearing it before each start keeps the rounds
        // independent.
        audio->failRestart = false;
        startLive();
        losses[i]();
        ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }));
        QTest::qWait(50);
        ASSERT_EQ(ended.size(), 1);
        // The text begins the same way for a lost speaker as for a lost microphone; the device's
        // own detail stands in the parentheses.
        EXPECT_TRUE(ended[0].startsWith("Could not open the microphone (")) << ended[0].toStdString();
        EXPECT_TRUE(ended[0].contains("QAudio")) << "the detail is kept";
        EXPECT_FALSE(voice->isLive());
        EXPECT_TRUE(waitUntil([&] { return server.current().closed; }));
        // A loss reported for a conversation already over changes nothing.
        audio->running = true;
        // The conversation is already over here, so the count of ends must stay at one.
        audio->lose("speaker: QAudio 2 IOError");
        QTest::qWait(50);
        EXPECT_EQ(ended.size(), 1);
    }
    audio->failRestart = false;
}

TEST_F(RealtimeVoiceTest, GarbageIsIgnoredAndTheConversationGoesOn)
{
    startLive();
    // Covers text that is no JSON, JSON that is no object, a type that is no string, a missing
    // type and a known name in the wrong case. None may end the conversation, and the check of the
    // notices below shows that none is reported to the user either.
    for (const char *text :
        { "not json", "[1,2]", "\"s\"", "{\"type\":5}", "{}", "{\"type\":\"SESSION.CREATED\"}" })
        server.send(QString::fromLatin1(text));
    server.sendBinary(QByteArray("\x00\x01", 2));
    deliver(FakeRealtimeServer::sessionCreated());
    deliver(FakeRealtimeServer::userTranscript("  why?\n"));
    deliver(FakeRealtimeServer::assistantTranscript("Because."));
    // An error event from the service is shown as a notice with a prefix and does not end the
    // conversation.
    deliver(FakeRealtimeServer::errorEvent("slow down"));
    EXPECT_TRUE(voice->isLive());
    EXPECT_TRUE(ended.isEmpty());
    // The transcript was sent with blanks around it and a line break at its end; the callback gets
    // it trimmed.
    EXPECT_EQ(userLines, QStringList { "why?" });
    EXPECT_EQ(assistantLines, QStringList { "Because." });
    EXPECT_EQ(notices, QStringList { "Voice: slow down" });
}

TEST_F(RealtimeVoiceTest, EveryKindOfDropEndsOnceWithTheDroppedText)
{
    const QString dropped = "The voice conversation dropped. Check the OpenAI key and your connection.";
    // Even a normal close with code 1000 counts as a drop, since the client did not ask for it.
    // The last row is one byte over the size limit: each letter takes one byte in UTF-8.
    const QList<std::function<void()>> drops = {
        [&] { server.close(1000); },
        [&] { server.close(1011); },
        [&] { server.reset(); },
        [&] { server.send(QString(RealtimeVoice::kMaxMessageBytes + 1, QChar('a'))); },
    };
    for (const auto &drop : drops) {
        ended.clear();
        startLive();
        drop();
        ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }, 5000));
        QTest::qWait(50);
        EXPECT_EQ(ended, QStringList { dropped });
        EXPECT_FALSE(voice->isLive());
        EXPECT_FALSE(audio->running);
    }
}

// Qt fails some sockets before open returns (here a path that would break the request line): the
// start is a drop, told once, with no microphone opened, whatever the drop's handler does; a later
// start goes live as usual.
TEST_F(RealtimeVoiceTest, ASocketFailingWhileItOpensEndsTheStartAsADrop)
{
    QString broken = server.url();
    broken.replace(QStringLiteral("/v1/realtime"), QStringLiteral("/v1/realtime%0D%0AX-Extra:%20yes"));
    int captures = 0;
    // Counts starts of the fake audio, which shows whether a microphone was opened at all.
    audio->onStarted = [&] { ++captures; };
    const struct
    {
        const char *name;
        std::function<void()> alsoOnEnded;
    } rows[] = {
        { "a handler that only records", [] {} },
        { "a handler that stops the client", [&] { voice->stop(); } },
        { "a handler that stops it twice",
            [&] {
                voice->stop();
                voice->stop();
            } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ended.clear();
        // Records the end first and then calls back into the client, which is still inside its
        // start. A stop from there must neither report a second end nor change the outcome.
        voice->onEnded = [&](std::optional<QString> text) {
            ended.append(text.value_or("<none>"));
            row.alsoOnEnded();
        };
        // This failure is returned as an outcome and told through the callback; it is not thrown
        // as bad credentials are.
        EXPECT_EQ(runTask(voice->start(credentials(broken))), RealtimeVoice::StartOutcome::Dropped);
        EXPECT_EQ(ended, QStringList { vantle::L10n::current().callDropped });
        EXPECT_EQ(captures, 0);
        EXPECT_FALSE(voice->isLive());
        QTest::qWait(100);
        EXPECT_EQ(ended.size(), 1);
        EXPECT_EQ(server.connectionCount(), 0);
    }

    EXPECT_EQ(startLive(), RealtimeVoice::StartOutcome::Live);
    EXPECT_EQ(captures, 1);
}

TEST_F(RealtimeVoiceTest, RefusedOrStalledUpgradesEndTheConversation)
{
    for (auto mode : { FakeRealtimeServer::Upgrade::Refuse, FakeRealtimeServer::Upgrade::Stall }) {
        FakeRealtimeServer raw(mode);
        ASSERT_TRUE(raw.listen());
        ended.clear();
        // The start does not wait for the upgrade, so it gives Live even here, and the failure
        // comes later through the end callback. A refusal can be told at once, a stall after the
        // 400 ms handshake limit.
        EXPECT_EQ(runTask(voice->start(credentials(raw.url()))), RealtimeVoice::StartOutcome::Live);
        ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }, 3000));
        QTest::qWait(50);
        EXPECT_EQ(ended.size(), 1);
        EXPECT_FALSE(voice->isLive());
        // One connection means that the client does not try again by itself.
        EXPECT_EQ(raw.rawConnectionCount(), 1);
    }
}

TEST_F(RealtimeVoiceTest, RestartClosesTheOldSocketQuietlyAndIgnoresIt)
{
    // The second start replaces the first conversation without a stop in between. That must close
    // the old socket with the normal code 1000 and report no end.
    startLive();
    startLive();
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 2 && server.connection(0).closed; }));
    EXPECT_EQ(server.connection(0).closeCode, 1000);
    // The 0 picks the first connection, the one already replaced.
    server.sendEvent(FakeRealtimeServer::userTranscript("old"), 0);
    QTest::qWait(50);
    EXPECT_TRUE(userLines.isEmpty());
    EXPECT_TRUE(ended.isEmpty());

    // A chunk captured for a stopped conversation is dropped.
    auto oldHandler = audio->handler;
    voice->stop();
    voice->stop();
    // This copy of the handler was taken before the stop, as a capture still under way might hold
    // it. The second stop above must do nothing.
    oldHandler(QByteArray(4, 'x'));
    QTest::qWait(50);
    EXPECT_TRUE(server.connection(1).events.isEmpty());
    EXPECT_TRUE(ended.isEmpty());
}

TEST_F(RealtimeVoiceTest, StopDuringTheMicrophoneQuestionWins)
{
    RealtimeVoice::Options options;
    options.requestMicrophone = []() -> QCoro::Task<bool> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        co_return true;
    };
    RealtimeVoice slow(std::make_unique<FakeVoiceAudio>(), options);
    // A QCoro task begins to run when it is called, so the start is already waiting in the 50 ms
    // permission question when the stop comes.
    auto pending = slow.start(credentials(server.url()));
    slow.stop();
    // The permission is granted after the stop, yet the start must not go on: it ends as
    // Superseded, without an exception and without a connection.
    EXPECT_EQ(runTask(std::move(pending)), RealtimeVoice::StartOutcome::Superseded);
    EXPECT_FALSE(slow.isLive());
    QTest::qWait(50);
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(RealtimeVoiceTest, AudioFailureClosesTheNewSocket)
{
    audio->failStart = true;
    try {
        runTask(voice->start(credentials(server.url())));
        ADD_FAILURE() << "started without audio";
    } catch (const RealtimeVoiceError &e) {
        EXPECT_EQ(e.kind(), RealtimeVoiceError::Kind::AudioUnavailable);
        EXPECT_TRUE(e.localizedDescription().startsWith("Could not open the microphone ("));
    }
    EXPECT_FALSE(voice->isLive());
    QTest::qWait(100);
    // The socket may or may not have reached the server before the audio failed. Both are fine as
    // long as none stays open.
    EXPECT_TRUE(server.connectionCount() == 0 || server.current().closed);
    // The caller has learned of the failure from the exception, so it must not be told again
    // through the end callback.
    EXPECT_TRUE(ended.isEmpty());
}

TEST_F(RealtimeVoiceTest, NoEchoCancellationGivesOneNotice)
{
    // Must be set before the start, where the notice arises. Comparing the whole list checks that
    // it comes exactly once.
    audio->echo = false;
    startLive();
    EXPECT_EQ(notices,
        QStringList {
            "This audio device has no echo cancellation. Use headphones so the nubo does not hear itself." });
}

TEST(Playhead, PlaysBackToBackAndIdlesInGaps)
{
    Playhead p;
    p.queued(0, 100);
    p.queued(10, 100); // behind the first: 100..200
    // At 150 the first chunk is done and 50 ms of the second have played; at 500 both are done and
    // the count rests at 200.
    EXPECT_DOUBLE_EQ(p.played(150), 150);
    EXPECT_DOUBLE_EQ(p.played(500), 200);
    p.queued(1000, 50); // after a gap
    // The new chunk starts at 1000 and not at 200 where the queue ran dry, so 200 + 20 = 220 ms
    // have played.
    EXPECT_DOUBLE_EQ(p.played(1020), 220);
    // Drops the 30 ms still unplayed but keeps what was counted, so the total stays at 220 however
    // late it is read.
    p.flush(1020);
    EXPECT_DOUBLE_EQ(p.played(5000), 220);
}

} // namespace
