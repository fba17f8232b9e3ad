// test-label: qt
// The state with the real backend program and a fake provider: boot, a new key, shutdown, and
// questions to the tutor with an editor window that answers its lookups.
#include "ConsultRig.h"

#include "screen/ScreenOverlay.h"

#include <fake_provider.h>

#include <NuboCore/BackendClient.h>

#include <gtest/gtest.h>

using vantle::AppState;
using vantle::PhaseKind;
using namespace staterig;
namespace provider = nubo::testing;

namespace {

// Kept at file scope because the handler given to qInstallMessageHandler is a plain function
// pointer and can carry no captured state.
QStringList g_messages;

// While installed, this stands in for Qt's usual handler, so messages are collected and not
// printed. Type and context are dropped because the test searches only the text.
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

#ifdef NUBO_REAL_BACKEND
TEST(AppStateRealBackend, ANewKeyReplacesTheBackendAndReachesTheProvider)
{
    provider::FakeProvider fake;
    fake.setDefault(provider::Route::Responses,
        { 200, provider::replies::completed(provider::replies::replyObject("Look at line 2.")) });
    // Set before the state exists, so that each backend process it starts inherits the fake
    // provider's address.
    ScopedEnv env { { "NUBO_OPENAI_BASE_URL", QByteArray::fromStdString(fake.baseUrl() + "/") } };
    Rig rig;
    rig.program = QStringLiteral(NUBO_REAL_BACKEND);
    const QString oldKey = QStringLiteral("sk-oldkey-abcdefghijklmnopqrstu");
    const QString newKey = QStringLiteral("sk-newkey-abcdefghijklmnopqrstu");
    ASSERT_TRUE(rig.storeKey(oldKey));
    auto options = rig.options();
    // Saving the key and shutting down each stop a real process, so the test sets its own grace of
    // 12 s for that.
    options.backendTiming.stopGrace = std::chrono::seconds(12);
    AppState state(options);
    // The list outlives a single test, so it is emptied before the handler goes in.
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);

    runTask(state.boot());
    ASSERT_EQ(state.phaseKind(), PhaseKind::Idle);
    // Copied now because saving the key replaces the backend, and the old port is needed
    // afterwards to show that nothing healthy answers there.
    const quint16 oldPort = state.backendForTesting()->port();
    EXPECT_TRUE(runTask(state.saveAPIKey(newKey)));
    ASSERT_EQ(state.phaseKind(), PhaseKind::Idle);
    const quint16 newPort = state.backendForTesting()->port();
    EXPECT_NE(newPort, oldPort);
    EXPECT_FALSE(runTask(nubo::BackendClient(oldPort, QString()).isHealthy())) << "the old backend is gone";

    // Read from the file after the key change and trimmed, so that surrounding whitespace does not
    // become part of the token the client sends.
    const QString token = QString::fromLatin1(fileContents(rig.support + "/device-token").trimmed());
    nubo::BackendClient client(newPort, token);
    client.expectListenerOwnedBy(state.backendForTesting()->pid());
    // The session and turn go through the client directly, past the state's own consultation code,
    // so the provider request below shows which key the new process holds.
    const nubo::wire::Session session = runTask(client.createSession(nubo::wire::LearnerLevel::Beginner, "en-US"));
    const nubo::wire::Turn turn
        = runTask(client.createTurn(session.id, "why?", std::nullopt, std::nullopt, false, false));
    EXPECT_EQ(turn.status, "completed");
    const auto requests = fake.requests(provider::Route::Responses);
    ASSERT_FALSE(requests.empty());
    // The last request is the one this turn caused; the old key here would mean the backend had
    // not taken the new one.
    EXPECT_EQ(requests.back().header("authorization"), "Bearer " + newKey.toStdString());

    // The pid and the file path are copied before shutdown, because the checks for a dead process
    // and a removed file come after it.
    const qint64 pid = state.backendForTesting()->pid();
    const QString pidFile = state.backendForTesting()->pidFilePath();
    state.shutdown();
    // Put back only after shutdown, so that messages logged while stopping are searched too.
    qInstallMessageHandler(previous);
    EXPECT_FALSE(processAlive(pid));
    EXPECT_FALSE(QFile::exists(pidFile));

    for (const QString &log : { rig.support + "/backend.log", rig.support + "/backend.previous.log" }) {
        const QByteArray text = fileContents(log);
        // An empty log would pass the search for secrets without proving anything, so both logs
        // must have content.
        EXPECT_FALSE(text.isEmpty()) << log.toStdString();
        for (const QString &secret : { oldKey, newKey, token })
            EXPECT_FALSE(text.contains(secret.toUtf8())) << log.toStdString();
    }
    for (const QString &message : g_messages) {
        for (const QString &secret : { oldKey, newKey, token })
            EXPECT_FALSE(message.contains(secret)) << message.toStdString();
    }
}

namespace consult = consultrig;
using consult::Json;

// An editor window of a project with two files; its lookups wait `lookupDelay` the first time.
nubo::fake::EditorPeer::Script projectEditor(std::shared_ptr<int> lookups, std::chrono::milliseconds firstDelay = 0ms)
{
    // The counter is captured as a shared pointer: the test reads the same number, and the lambda
    // can raise it without being mutable. Only `firstDelay` sets the wait.
    return [lookups, firstDelay](const Json &request) {
        const std::string type = request.value("type", "");
        // The reply repeats the request's id so that it can be matched to its question.
        Json reply = { { "type", nubo::fake::replyTypeFor(type) }, { "request_id", request["request_id"] } };
        std::chrono::milliseconds delay { 0 };
        if (type == "get_editor_context") {
            reply["context"] = { { "file_path", "src/main.py" }, { "language_id", "python" },
                { "content", "import util\ntotal = total + util.price()\nprint(total)\n" } };
        } else if (type == "workspace_request") {
            const std::string name = request["tool"].value("name", "");
            // The path asked for is not looked at: whatever tool is not list_files gets the text
            // of src/util.py.
            reply["content"] = name == "list_files" ? "src/main.py\nsrc/util.py" : "def price():\n    return 3\n";
            reply["is_error"] = false;
            // The count goes up when a lookup arrives, before its delayed answer, so a test can
            // wait for it. With 1500 ms, the lookup that finds 0 waits 1500 ms and those that find
            // 1, 2 and so on wait 0.
            if ((*lookups)++ == 0)
                delay = firstDelay;
        } else if (type == "open_file") {
            reply["opened"] = true;
        } else {
            // Other request types get a default Answer with no reply filled in.
            return nubo::fake::EditorPeer::Answer {};
        }
        return nubo::fake::EditorPeer::Answer { reply, delay, std::nullopt };
    };
}

// Members are destroyed in reverse order, so the consultation goes before the environment is
// restored, and the fake provider goes last. A backend still running then never loses its provider
// first.
struct RealConsult
{
    provider::FakeProvider fake;
    std::unique_ptr<ScopedEnv> env;
    consult::Consult c;
    std::shared_ptr<int> lookups = std::make_shared<int>(0);

    // The environment and program are set before c.boot(), which starts the backend. The editor's
    // script goes in before the workspace is reported, so lookups can be answered once project
    // access is on. False means the boot failed or access did not arrive in time.
    bool boot()
    {
        env = std::make_unique<ScopedEnv>();
        env->set("NUBO_OPENAI_BASE_URL", QByteArray::fromStdString(fake.baseUrl() + "/"));
        c.rig.program = QStringLiteral(NUBO_REAL_BACKEND);
        if (!c.boot())
            return false;
        c.peer->setScript(projectEditor(lookups));
        c.peer->reportWorkspace(true, "demo");
        return eventually([&] { return c.state->projectAccess(); });
    }
};

TEST(AppStateRealBackend, ATypedQuestionWithALookupRoundActionsAndMarks)
{
    RealConsult r;
    // The first queued answer asks for a tool instead of completing the turn, so the backend must
    // fetch the file from the editor and ask the provider again. That second request gets the
    // answer queued below.
    r.fake.enqueue(provider::Route::Responses,
        { 200,
            provider::replies::response(Json::array({ provider::replies::reasoningItem("rs_a"),
                provider::replies::functionCall("call_read", "read_file", R"({"path":"src/util.py"})") })) });
    // The three actions take two ways to the editor: the highlight and the edit share one
    // apply_actions batch, while open_file is a message of its own. Hence the batch of 2 checked
    // below.
    const Json actions = Json::array({
        { { "kind", "highlight_lines" }, { "file_path", "src/main.py" }, { "start_line", 2 }, { "end_line", 2 },
            { "message", "This adds to an unset total." }, { "new_text", "" } },
        { { "kind", "open_file" }, { "file_path", "src/util.py" }, { "start_line", 1 }, { "end_line", 1 },
            { "message", "" }, { "new_text", "" } },
        { { "kind", "propose_edit" }, { "file_path", "src/main.py" }, { "start_line", 2 }, { "end_line", 2 },
            { "message", "Start from zero." }, { "new_text", "total = 0 + util.price()" } },
    });
    Json marks = Json::array();
    for (int x : { 100, 400, 700 })
        marks.push_back({ { "shape", "box" }, { "x", x }, { "y", 100 }, { "width", 100 }, { "height", 100 }, { "text", "" } });
    r.fake.enqueue(provider::Route::Responses,
        { 200, provider::replies::completed(provider::replies::replyObject("Start the total at zero.", "n", actions, marks)) });
    ASSERT_TRUE(r.boot());
    // Turned on before the question, since the day file read at the end holds this exchange.
    r.c.state->setSaveTranscript(true);

    runTask(r.c.state->sendTyped(QStringLiteral("why is the total wrong?")));
    ASSERT_EQ(r.c.state->phaseKind(), PhaseKind::Speaking) << r.c.state->phaseMessage().toStdString();

    const auto asked = r.fake.requests(provider::Route::Responses);
    // One request for the tool call and one for the finished reply.
    ASSERT_EQ(asked.size(), 2u);
    const std::string first = asked[0].body;
    EXPECT_NE(first.find("data:image/jpeg;base64," + r.c.seams->jpeg.toBase64().toStdString()), std::string::npos);
    EXPECT_NE(first.find("total = total + util.price()"), std::string::npos);
    EXPECT_EQ(r.c.peer->receivedOfType("workspace_request").size(), 2u) << "the file list, then the read";

    // The batch reaches the editor over its own connection and may still be under way when the
    // turn is done, so wait before counting.
    ASSERT_TRUE(r.c.peer->waitFor("apply_actions"));
    const auto batches = r.c.peer->receivedOfType("apply_actions");
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0]["actions"].size(), 2u);
    EXPECT_EQ(batches[0]["actions"][0]["kind"], "highlight_lines");
    EXPECT_EQ(batches[0]["actions"][1]["kind"], "propose_edit");
    EXPECT_EQ(r.c.peer->receivedOfType("open_file").size(), 1u);
    ASSERT_TRUE(r.c.state->pendingEdit());
    EXPECT_EQ(r.c.state->pendingEdit()->action.newText, "total = 0 + util.price()");
    EXPECT_EQ(r.c.state->overlayForTesting()->shownAnnotations().size(), 3u);
    EXPECT_GT(r.c.state->overlayForTesting()->remainingTime().count(), 14000);

    const QByteArray day = staterig::fileContents(r.c.dayFile());
    const qsizetype you = day.indexOf("**You** (");
    const qsizetype tutor = day.indexOf("_tutor_ (");
    const qsizetype nubo = day.indexOf("**Nubo** (");
    // indexOf gives -1 for a missing heading, which fails one of these comparisons, so this checks
    // presence as well as order.
    EXPECT_TRUE(you == 0 && tutor > you && nubo > tutor) << day.toStdString();
    EXPECT_TRUE(day.contains("editor=true project=true screen=true actions=[\"highlight_lines\", \"open_file\", "
                             "\"propose_edit\"] drawings=3 opened=[\"src/util.py\"] not_found=[]"))
        << day.toStdString();
    r.c.state->shutdown();
}

TEST(AppStateRealBackend, AHeldSessionTheBackendDoesNotKnowIsReplacedAndTheEditorAskedOnce)
{
    RealConsult r;
    r.fake.setDefault(provider::Route::Responses,
        { 200, provider::replies::completed(provider::replies::replyObject("Look at line 2.")) });
    ASSERT_TRUE(r.boot());
    // Only the id is filled in, and this freshly started backend never issued it, so the first
    // turn on it has to be refused.
    nubo::wire::Session unknown;
    unknown.id = "0f0f0f0f-0000-4000-8000-000000000001";
    r.c.state->setSessionForTesting(unknown);
    const AppState::Consultation result = runTask(r.c.state->consultTutor(QStringLiteral("why?")));
    EXPECT_EQ(result.turn.reply, "Look at line 2.");
    ASSERT_TRUE(r.c.state->sessionForTesting());
    EXPECT_NE(r.c.state->sessionForTesting()->id, unknown.id);
    // One request means the retry on the new session reused the editor context already gathered.
    EXPECT_EQ(r.c.peer->receivedOfType("get_editor_context").size(), 1u);
    r.c.state->shutdown();
}

TEST(AppStateRealBackend, TwoConsultationsOnOneSessionBothComplete)
{
    RealConsult r;
    r.fake.setDefault(provider::Route::Responses,
        { 200, provider::replies::completed(provider::replies::replyObject("Look at line 2.")) });
    // Longer than the 1500 ms the editor holds back its first answer, so the lookup is slow but
    // does not time out.
    r.c.adjust = [](AppState::Options &options) { options.editorTimeouts.lookup = 5s; };
    ASSERT_TRUE(r.boot());
    r.c.peer->setScript(projectEditor(r.lookups, 1500ms));
    // Holds the value at each notification. Overlapping consultations must give one true and one
    // false, not a pair each.
    std::vector<bool> flips;
    QObject::connect(r.c.state.get(), &AppState::consultingChanged, r.c.state.get(),
        [&] { flips.push_back(r.c.state->consulting()); });
    // The first waits for its file list while the second posts its turn on the same session, which
    // makes the backend drop the first's waiting turn.
    QCoro::Task<AppState::Consultation> first = r.c.state->consultTutor(QStringLiteral("one"));
    // A QCoro task runs from the call on, so the first is already under way. A count above 0 shows
    // it has reached its lookup, and only then may the second start.
    ASSERT_TRUE(eventually([&] { return *r.lookups > 0; }));
    ASSERT_TRUE(r.c.state->sessionForTesting());
    const std::string shared = r.c.state->sessionForTesting()->id;
    const AppState::Consultation second = runTask(r.c.state->consultTutor(QStringLiteral("two")));
    // The second has ended, but the first is still waiting, so the flag must stay on.
    EXPECT_TRUE(r.c.state->consulting());
    const AppState::Consultation firstDone = runTask(std::move(first));
    EXPECT_EQ(second.turn.status, "completed");
    EXPECT_EQ(firstDone.turn.status, "completed");
    EXPECT_EQ(flips, (std::vector<bool> { true, false }));
    ASSERT_TRUE(r.c.state->sessionForTesting());
    EXPECT_NE(r.c.state->sessionForTesting()->id, shared) << "the first retried on a new session";
    r.c.state->shutdown();
}

#endif

} // namespace
