// test-label: audio
// A live conversation end to end: the real backend program, the fake provider standing at its
// realtime address and relaying to a fake realtime service, the desktop's audio devices, and an
// editor window on the real bridge. The voice model's calls run real tutor turns and act on the
// editor; the conversation ends when the service drops it. And the dictation that stands in when
// live voice is not configured, heard through the test sound server.
#include "ConsultRig.h"
#include "LiveVoiceRig.h"

#include "screen/ScreenOverlay.h"
#include "speech/SphinxRecognizer.h"
#include "text/Strings.h"

#include <FakeRealtimeServer.h>
#include <fake_provider.h>

#include <QProcess>
#include <QTextToSpeech>

#include <gtest/gtest.h>

using vantle::AppState;
using vantle::PhaseKind;
using namespace consultrig;
namespace provider = nubo::testing;

namespace {

#ifdef NUBO_REAL_BACKEND

// Two tests take AppState through a whole spoken exchange. In the first, built only with
// NUBO_REAL_BACKEND, function calls sent by the realtime server pass through the state to the
// backend and the scripted editor, and the outputs that come back are compared in order. Its steps
// build on each other: a consultation leaves a pending edit, speech marks it, one call applies it
// and another discards. In the second, refused voice credentials lead to dictation, whose
// recognized words go out as a turn.
nubo::fake::EditorPeer::Script editorThatCannotOpen()
{
    return [](const Json &request) {
        const std::string type = request.value("type", "");
        Json reply = { { "type", nubo::fake::replyTypeFor(type) }, { "request_id", request["request_id"] } };
        // Answering open_file with opened set to false is what puts the path into open_failed in
        // the consultation's output, while apply_edit succeeds. A request of another type gets a
        // default Answer.
        if (type == "get_editor_context")
            reply["context"] = { { "file_path", "src/main.py" }, { "language_id", "python" },
                { "content", "total = total + 1\n" } };
        else if (type == "open_file")
            reply["opened"] = false;
        else if (type == "apply_edit")
            reply["applied"] = true;
        else
            return nubo::fake::EditorPeer::Answer {};
        return nubo::fake::EditorPeer::Answer { reply, 0ms, std::nullopt };
    };
}

// The outputs the service received, in order, and whether each was followed by response.create.
QStringList outputsOf(const FakeRealtimeServer::Connection &connection)
{
    // An answered call adds two entries, its output text and then the response.create marker, so
    // the list grows to 2, 4 and 6 over the three calls. Other events are skipped.
    QStringList out;
    for (const QJsonObject &event : connection.events) {
        const QJsonObject item = event.value("item").toObject();
        if (item.value("type").toString() == QLatin1String("function_call_output"))
            out << item.value("output").toString();
        else if (event.value("type").toString() == QLatin1String("response.create"))
            out << QStringLiteral("response.create");
    }
    return out;
}

// The arguments travel as a string holding JSON, not as a nested object, so a call without
// arguments still passes "{}".
QJsonObject callOf(const char *id, const char *name, const char *arguments = "{}")
{
    return { { "call_id", id }, { "name", name }, { "arguments", arguments } };
}

TEST(AppStateLiveVoiceEndToEnd, TheModelsCallsRunRealTurnsAndActOnTheEditor)
{
    FakeRealtimeServer server;
    ASSERT_TRUE(server.listen());
    provider::FakeProvider fake;
    // The server has to be listening by now, since its port is read here.
    fake.relayRealtimeTo(server.port());
    // The first action fails in the scripted editor and the second becomes the pending edit, so
    // one reply exercises both outcomes.
    const Json actions = Json::array({
        { { "kind", "open_file" }, { "file_path", "src/missing.py" }, { "start_line", 1 }, { "end_line", 1 },
            { "message", "" }, { "new_text", "" } },
        { { "kind", "propose_edit" }, { "file_path", "src/main.py" }, { "start_line", 1 }, { "end_line", 1 },
            { "message", "Start from zero." }, { "new_text", "total = 0" } },
    });
    // Two boxes here give the two annotations expected on the overlay after the consultation.
    const Json marks = Json::array({ box(100), box(400) });
    fake.setDefault(provider::Route::Responses,
        { 200, provider::replies::completed(provider::replies::replyObject("Start the total at zero.", "n", actions, marks)) });

    // Declared before the Consult, so the address is in place when the backend starts and is
    // restored only after the Consult is gone.
    staterig::ScopedEnv env;
    env.set("NUBO_OPENAI_BASE_URL", QByteArray::fromStdString(fake.baseUrl() + "/"));
    Consult c;
    c.rig.program = QStringLiteral(NUBO_REAL_BACKEND);
    // The desktop's microphone and speaker.
    c.adjust = [](AppState::Options &options) { options.voiceAudio = nullptr; };
    ASSERT_TRUE(c.boot());
    AppState &state = *c.state;
    // The script is in place before the workspace is reported, so requests that follow the report
    // already find their answers.
    c.peer->setScript(editorThatCannotOpen());
    c.peer->reportWorkspace(true, "demo");
    ASSERT_TRUE(eventually([&] { return state.projectAccess(); }));

    // A session the backend does not know: one new session, then live.
    nubo::wire::Session unknown;
    // A well-formed id that this backend never issued. The start has to replace it, which the
    // changed session id below shows.
    unknown.id = "0f0f0f0f-0000-4000-8000-000000000001";
    unknown.spokenLanguage = "en-US";
    state.setSessionForTesting(unknown);
    runTask(state.toggleListeningForTesting());
    ASSERT_EQ(state.phaseKind(), PhaseKind::Live) << state.noticeText().toStdString();
    ASSERT_TRUE(state.sessionForTesting());
    EXPECT_NE(state.sessionForTesting()->id, unknown.id);
    // One request for client secrets in all: replacing the session does not cost a second one.
    EXPECT_EQ(fake.requests(provider::Route::ClientSecrets).size(), 1u);
    ASSERT_TRUE(eventually([&] { return server.connectionCount() == 1 && server.current().socket; }));

    server.sendEvent(FakeRealtimeServer::responseDone({ callOf("c1", "consult_tutor", R"({"question":"why is the total wrong?"})") }));
    ASSERT_TRUE(eventually([&] { return outputsOf(server.current()).size() == 2; }));
    // The output is compared as text, so key order and spacing count as well as values; the keys
    // stand in alphabetical order.
    EXPECT_EQ(outputsOf(server.current()),
        (QStringList { QStringLiteral(R"({"drew_on_screen":true,"editor_connected":true,"notes":"n",)"
                                      R"("open_failed":["src/missing.py"],)"
                                      R"("pending_edit":{"file":"src/main.py","summary":"Start from zero."},)"
                                      R"("project_access":true,"say":"Start the total at zero."})"),
            QStringLiteral("response.create") }));
    ASSERT_TRUE(state.hasPendingEdit());
    // False until speech is heard after the proposal. The speechStarted event below is what turns
    // it true, before the edit is applied.
    EXPECT_FALSE(state.pendingEdit()->learnerSpokeAfter);
    EXPECT_EQ(state.overlayForTesting()->shownAnnotations().size(), 2u);

    server.sendEvent(FakeRealtimeServer::speechStarted());
    ASSERT_TRUE(eventually([&] { return state.hasPendingEdit() && state.pendingEdit()->learnerSpokeAfter; }));

    server.sendEvent(FakeRealtimeServer::responseDone({ callOf("c2", "apply_pending_edit") }));
    ASSERT_TRUE(c.peer->waitFor("apply_edit"));
    // Entries 0 and 1 belong to the consultation, so this call's output is at index 2 and its
    // response.create at index 3.
    ASSERT_TRUE(eventually([&] { return outputsOf(server.current()).size() == 4; }));
    EXPECT_EQ(outputsOf(server.current()).at(2), QStringLiteral(R"({"applied":true})"));
    EXPECT_FALSE(state.hasPendingEdit());

    // The count is taken first because earlier steps may already have sent clear_actions; only one
    // more is expected. No edit is pending any more, yet the discard still clears the editor and
    // answers with discarded set to true.
    const std::size_t clearsBefore = c.peer->receivedOfType("clear_actions").size();
    server.sendEvent(FakeRealtimeServer::responseDone({ callOf("c3", "discard_pending_edit") }));
    ASSERT_TRUE(eventually([&] { return c.peer->receivedOfType("clear_actions").size() == clearsBefore + 1; }));
    ASSERT_TRUE(eventually([&] { return outputsOf(server.current()).size() == 6; }));
    EXPECT_EQ(outputsOf(server.current()).at(4), QStringLiteral(R"({"discarded":true})"));

    // The service ends the connection, not the learner, so the state has to return to Idle by
    // itself and show the dropped-call notice.
    server.close(1011);
    ASSERT_TRUE(eventually([&] { return state.phaseKind() == PhaseKind::Idle; }));
    EXPECT_EQ(state.noticeText(), vantle::Strings::english().callDropped);
    state.shutdown();
}

#endif

// Speaks `text` with espeak-ng into the test sound server's output, which the default input hears.
bool sayIntoMicrophone(const QString &text, const QString &dir)
{
    // QProcess::execute waits for the program and returns a negative number if it cannot start or
    // crashes, so a missing program and a failed one both give false. When this returns true,
    // paplay has finished with the clip.
    const QString wav = dir + QStringLiteral("/say.wav");
    if (QProcess::execute(QStringLiteral("espeak-ng"), { "-v", "en-us", "-s", "140", "-w", wav, text }) != 0)
        return false;
    return QProcess::execute(QStringLiteral("paplay"), { "--device=nubo_sink", wav }) == 0;
}

// Without live voice the learner dictates: what the recognizer heard becomes a typed question,
// whose reply the synthesizer reads aloud.
TEST(AppStateDictation, HeardWordsAreAskedAndTheReplyIsSpoken)
{
    if (!QTextToSpeech::availableEngines().contains(QStringLiteral("speechd")))
        GTEST_SKIP() << "no speechd engine";
    staterig::LiveRig live;
    QFile grammar(live.rig.dir.path() + QStringLiteral("/dictation.gram"));
    ASSERT_TRUE(grammar.open(QIODevice::WriteOnly));
    // The recognizer is limited to these two phrases, which lets the utterance be compared word
    // for word further down.
    grammar.write("#JSGF V1.0;\ngrammar dictation;\npublic <phrase> = what is a loop | open the file;\n");
    // Closing flushes the text to disk before the recognizer opens the file by name.
    grammar.close();
    const Json turn = { { "status", 200 },
        { "body", turnBody(Json::array(), Json::array(), "A loop runs the same code again.", "") } };
    // The 503 with voice_not_configured answers the credentials request, and the talk action then
    // ends in Listening instead of Live.
    ASSERT_TRUE(live.boot({}, Json::array({ staterig::errorAnswer(503, "voice_not_configured", "no voice") }),
        [&](AppState::Options &options) {
            // The whole model is assigned first and its grammar replaced afterwards; the other way
            // round the assignment would overwrite the grammar.
            options.listenerOptions.model = SphinxRecognizer::englishModel();
            options.listenerOptions.model.grammar = grammar.fileName();
        },
        Json::array({ turn })));
    AppState &state = *live.state;

    runTask(state.toggleListeningForTesting());
    ASSERT_EQ(state.phaseKind(), PhaseKind::Listening) << state.noticeText().toStdString();
    spin(300ms);
    ASSERT_TRUE(sayIntoMicrophone(QStringLiteral("what is a loop"), live.rig.dir.path()));
    spin(300ms);

    // A second action while the first one stops the recognizer is ignored.
    std::vector<PhaseKind> phases;
    // Connected only once Listening is reached, so the record starts with the change that ends it.
    QObject::connect(&state, &AppState::phaseChanged, &state, [&] { phases.push_back(state.phaseKind()); });
    state.toggleListening();
    state.toggleListening();
    // Idle comes both first and last in the sequence, so the last phase alone would match too
    // early; the count of four tells the two apart. The long limit leaves room for recognition and
    // for reading the reply aloud.
    ASSERT_TRUE(eventually([&] { return !phases.empty() && phases.back() == PhaseKind::Idle && phases.size() >= 4; }, 30s));
    EXPECT_EQ(phases, (std::vector<PhaseKind> { PhaseKind::Idle, PhaseKind::Thinking, PhaseKind::Speaking, PhaseKind::Idle }));

    const auto requests = live.requests();
    // Live voice is tried once, and the question then goes out as a single turn, so the ignored
    // second toggle sent nothing.
    ASSERT_EQ(staterig::routesOf(requests), (std::vector<std::string> { "sessions", "realtime", "turns" }));
    EXPECT_EQ(bodyOf(requests[2]).value("utterance", ""), "what is a loop");
    ASSERT_EQ(state.lines()->count(), 2);
    state.shutdown();
}

} // namespace
