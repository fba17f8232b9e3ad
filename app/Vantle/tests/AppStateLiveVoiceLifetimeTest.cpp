// test-main: own
// The state destroyed while a talk action, a live start or a function call waits: nothing resumes
// into it, nothing is opened, and callbacks copied out of its voice do nothing once it is gone.
#include "LiveVoiceRig.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using vantle::AppState;
using vantle::Phase;
using vantle::PhaseKind;
using nlohmann::json;
using namespace staterig;

namespace {

// AppState is destroyed at chosen moments, and the tests check what is left behind: tasks still
// held, callbacks copied out of its voice, and audio capture still running. Held tasks are run to
// their end after the state is gone, and the absence of a realtime connection and of a transcripts
// directory shows that nothing went on. The last test uses shutdown() instead and checks that
// later talk actions change no phase.
TEST(AppStateLiveVoiceLifetime, DestroyedDuringEachWait)
{
    enum class Wait { Session, Credentials, Microphone, Consultation };
    struct Row
    {
        const char *name;
        Wait wait;
    };
    const Row rows[] = {
        { "the session request", Wait::Session },
        { "the credentials request", Wait::Credentials },
        { "the voice's microphone check", Wait::Microphone },
        { "a consultation asked by the voice model", Wait::Consultation },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LiveRig live;
        bool asked = false;
        // Setting the flag before sleeping lets the test see that the check has begun while its
        // answer is still 400 ms away.
        live.microphone = [&]() -> QCoro::Task<bool> {
            asked = true;
            co_await QCoro::sleepFor(400ms);
            co_return true;
        };
        // Delays the default answer by 400 ms, which holds the request open while the state is
        // destroyed.
        const json slow = { { "delay_ms", 400 }, { "action", "default" } };
        json sessions = row.wait == Wait::Session ? json::array({ slow }) : json::array();
        json realtime = json::array({ credentialsAnswer(live.server) });
        if (row.wait == Wait::Credentials)
            realtime[0]["delay_ms"] = 400;
        json turns = row.wait == Wait::Consultation ? json::array({ slow }) : json::array();
        ASSERT_TRUE(live.boot(sessions, realtime, {}, turns));
        // With a session already held, the start goes past the session request to the later waits.
        // The Session row leaves it out so that the request is made.
        if (row.wait != Wait::Session)
            live.state->setSessionForTesting(heldSession());
        // Saving is on, so a transcript written late would create the directory that is checked at
        // the end.
        live.state->setSaveTranscript(true);

        std::optional<QCoro::Task<void>> talking;
        std::optional<QCoro::Task<QString>> answering;
        if (row.wait == Wait::Consultation) {
            // The phase is set directly, so this row consults without opening a realtime
            // connection.
            live.state->setPhase(Phase::of(PhaseKind::Live));
            RealtimeProtocol::FunctionCall call;
            call.callID = QStringLiteral("call_1");
            call.name = QStringLiteral("consult_tutor");
            call.arguments = QStringLiteral(R"({"question":"why?"})");
            auto onToolCall = live.state->voiceForTesting()->onToolCall;
            answering.emplace(onToolCall(call));
        } else {
            talking.emplace(live.state->toggleListeningForTesting());
        }
        // The microphone check is not a request to the backend, so that row watches its flag. The
        // others wait for the first recorded request.
        ASSERT_TRUE(eventually([&] { return row.wait == Wait::Microphone ? asked : !live.requests().empty(); }));
        live.state.reset();
        // A tool call has to end with an answer even when the state is gone, so it returns an
        // error as JSON. A talk action has no result and just has to finish.
        if (answering) {
            EXPECT_EQ(runTask(std::move(*answering)), QStringLiteral(R"({"error":"the app is shutting down"})"));
        } else {
            runTask(std::move(*talking));
        }
        // 600 ms is longer than the 400 ms delays, so late answers arrive within it.
        spin(600ms); // whatever was still waiting has had its turn
        EXPECT_EQ(live.server.connectionCount(), 0);
        EXPECT_FALSE(QDir(live.rig.support + QStringLiteral("/transcripts")).exists());
    }
}

TEST(AppStateLiveVoiceLifetime, CallbacksCopiedOutDoNothingOnceTheStateIsGone)
{
    Rig rig;
    auto options = rig.options();
    auto state = std::make_unique<AppState>(options);
    state->setSaveTranscript(true);
    // This reference dangles after the reset, so the callbacks are copied out first and only the
    // copies are called.
    RealtimeVoice &voice = *state->voiceForTesting();
    const auto userTranscript = voice.onUserTranscript;
    const auto assistantTranscript = voice.onAssistantTranscript;
    const auto speechStarted = voice.onSpeechStarted;
    const auto notice = voice.onNotice;
    const auto ended = voice.onEnded;
    const auto toolCall = voice.onToolCall;
    state.reset();

    // With transcript saving on, either of these two lines would leave a file if it still reached
    // the state.
    userTranscript(QStringLiteral("hello"));
    assistantTranscript(QStringLiteral("hi"));
    speechStarted();
    notice(QStringLiteral("n"));
    ended(QStringLiteral("dropped"));
    RealtimeProtocol::FunctionCall call;
    call.name = QStringLiteral("discard_pending_edit");
    EXPECT_EQ(runTask(toolCall(call)), QStringLiteral(R"({"error":"the app is shutting down"})"));
    EXPECT_FALSE(QDir(rig.support + QStringLiteral("/transcripts")).exists());
}

// Destroyed mid-conversation without a shutdown, over a capture that hands over the chunk it was
// reading as it stops: that chunk still finds the level meter there.
TEST(AppStateLiveVoiceLifetime, DestroyedMidConversationStopsCaptureWhileTheMeterIsThere)
{
    LiveRig live;
    ASSERT_TRUE(live.boot({}, {}));
    runTask(live.state->toggleListeningForTesting());
    ASSERT_EQ(live.state->phaseKind(), PhaseKind::Live);
    ASSERT_TRUE(
        eventually([&] { return live.server.connectionCount() == 1 && live.server.current().socket; }));
    FakeVoiceAudio &audio = *live.rig.audio;
    // This is the chunk the fake hands over while stopping, the second one the handler should
    // count.
    audio.chunkAtStop = QByteArray(960, '\x40');

    // Once the state's QObject part is being destroyed its members, the meter among them, are gone.
    bool membersGone = false;
    QObject::connect(live.state.get(), &QObject::destroyed, [&] { membersGone = true; });
    int chunksWithMeter = 0;
    int chunksAfterMeter = 0;
    // The right-hand side is evaluated before the assignment, so forward holds the original
    // handler and the wrapper does not call itself.
    audio.handler = [&, forward = audio.handler](const QByteArray &chunk) {
        if (membersGone) {
            ++chunksAfterMeter; // forwarding it would write into freed memory
            return;
        }
        ++chunksWithMeter;
        forward(chunk);
    };
    // One chunk sent by hand shows that the wrapper is in place and counting before the state
    // goes.
    audio.handler(QByteArray(960, '\x20'));
    ASSERT_EQ(chunksWithMeter, 1);

    live.state.reset();
    // Cleared so that the rig keeps no pointer to the audio after the state is gone. The counts
    // below are locals and do not need it.
    live.rig.audio = nullptr;
    EXPECT_EQ(chunksAfterMeter, 0) << "capture stopped after the meter went";
    // One chunk by hand and one at the stop make 2; a count of 1 would mean the last chunk never
    // came.
    EXPECT_EQ(chunksWithMeter, 2) << "the last chunk was handed over while the meter was there";
}

TEST(AppStateLiveVoiceLifetime, NoTalkActionAfterShutdown)
{
    Rig rig;
    auto state = rig.make();
    state->setPhase(Phase::of(PhaseKind::Idle));
    state->shutdown();
    // Created after the shutdown, so it counts only what follows.
    QSignalSpy phases(state.get(), &AppState::phaseChanged);
    runTask(state->toggleListeningForTesting());
    // setPhase still works after a shutdown and causes the one change counted. The toggles before
    // and after it, from Idle and from Listening, add none.
    state->setPhase(Phase::of(PhaseKind::Listening));
    runTask(state->toggleListeningForTesting());
    EXPECT_EQ(state->phaseKind(), PhaseKind::Listening);
    EXPECT_EQ(phases.count(), 1);
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, since the platform is chosen there; a value from the
    // caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
