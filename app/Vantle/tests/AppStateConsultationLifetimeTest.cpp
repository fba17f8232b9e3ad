// test-main: own
// Shutdown or destruction of the state during each wait of a consultation and of applying the
// pending edit: nothing after it is opened, sent, drawn or set, and nothing touches a state that is
// gone.
#include "ConsultRig.h"

#include "screen/ScreenOverlay.h"

#include <QApplication>

#include <gtest/gtest.h>

using vantle::AppState;
using vantle::PhaseKind;
using namespace consultrig;

namespace {

// Shutdown leaves the object alive, so its fields can be compared afterwards. Destroy deletes it,
// which leaves the day file, the editor peer and the seams as evidence.
enum class End { Shutdown, Destroy };

using Script = nubo::fake::EditorPeer::Script;
using Answer = nubo::fake::EditorPeer::Answer;

// Answers every request but those of `silentType`, which stay unanswered.
Script answerAllBut(std::string silentType)
{
    // The type is captured by value because the script is called long after this function's
    // parameter is gone.
    return [silentType](const Json &request) {
        const std::string type = request.value("type", "");
        if (type == silentType)
            return Answer {};
        Json reply = { { "type", nubo::fake::replyTypeFor(type) }, { "request_id", request["request_id"] } };
        if (type == "open_file")
            reply["opened"] = true;
        else if (type == "workspace_request")
            reply.update(Json { { "content", "x" }, { "is_error", false } });
        else if (type == "apply_edit")
            reply["applied"] = false;
        return Answer { reply, 0ms, std::nullopt };
    };
}

Json turnWith(Json actions, Json annotations = Json::array())
{
    return Json { { "status", 200 }, { "body", turnBody(std::move(actions), std::move(annotations)) } };
}

// This wrapper and `applying` give both operations the type Task<void>, so the loop can hold
// either in one variable. Its frame keeps a reference to a state that may be destroyed during the
// wait, so nothing may use `state` after the co_await.
QCoro::Task<void> typed(AppState &state)
{
    co_await state.sendTyped(QStringLiteral("why?"));
}

QCoro::Task<void> applying(AppState &state)
{
    co_await state.applyPendingEdit(false);
}

// One row holds an operation in one wait: by a stalled backend answer in `script`, by an editor
// request of `silentType` left unanswered, or by a slow capture.
struct Situation
{
    const char *name;
    Json script;
    std::string silentType;
    bool applyEdit = false;
    std::chrono::milliseconds captureDelay { 0 };
    // True once the operation is inside the wait.
    std::function<bool(Consult &)> waiting;
};

TEST(AppStateConsultationLifetime, NothingResumesAfterShutdownOrDestruction)
{
    Json lookup = turnBody();
    lookup["status"] = "requires_tools";
    lookup["tool_requests"] = Json::array({ { { "id", "t1" }, { "name", "list_files" } } });
    // The file to open comes with an edit and a drawing, so ending the state while the open is
    // unanswered shows whether either is still put in place afterwards.
    const Json opening = turnWith(Json::array({ action("open_file", "a.py"), action("propose_edit", "b.py", "x") }),
        Json::array({ box(1) }));
    const auto peerGot = [](const std::string &type) {
        return [type](Consult &c) { return !c.peer->receivedOfType(type).empty(); };
    };
    const Situation situations[] = {
        { "the editor's context", Json::object(), "get_editor_context", false, 0ms, peerGot("get_editor_context") },
        { "the screenshot", Json::object(), "", false, 3000ms, [](Consult &c) { return c.seams->captures > 0; } },
        { "the session request", { { "sessions", Json::array({ Json { { "action", "stall" } } }) } }, "", false, 0ms,
            [](Consult &c) { return !c.requests("sessions").empty(); } },
        { "the turn", { { "turns", Json::array({ Json { { "action", "stall" } } }) } }, "", false, 0ms,
            [](Consult &c) { return !c.requests("turns").empty(); } },
        { "a lookup", { { "turns", Json::array({ Json { { "status", 200 }, { "body", lookup } } }) } },
            "workspace_request", false, 0ms, peerGot("workspace_request") },
        { "opening a file", { { "turns", Json::array({ opening }) } }, "open_file", false, 0ms, peerGot("open_file") },
        { "applying the edit", Json::object(), "apply_edit", true, 0ms, peerGot("apply_edit") },
    };
    for (const Situation &situation : situations) {
        for (const End end : { End::Shutdown, End::Destroy }) {
            SCOPED_TRACE(std::string(situation.name) + (end == End::Shutdown ? ", shutdown" : ", destroyed"));
            Consult c;
            c.seams->captureDelay = situation.captureDelay;
            // A silent editor has 3 s before its request times out, which leaves room to take the
            // snapshot while the operation still waits.
            c.adjust = [](AppState::Options &options) {
                options.editorTimeouts = { 3s, 3s, 3s, 3s };
            };
            ASSERT_TRUE(c.boot(situation.script));
            // With the transcript on, an entry written after the end would change the day file.
            c.state->setSaveTranscript(true);
            c.peer->setScript(answerAllBut(situation.silentType));
            // Applying needs an edit to send. For a typed question it is a value that must stay as
            // it was.
            const vantle::PendingEdit edit { nubo::wire::EditorAction { "propose_edit", "old.py", {}, "m", "y", {} } };
            c.state->setPendingEdit(edit);

            QCoro::Task<void> task = situation.applyEdit ? applying(*c.state) : typed(*c.state);
            ASSERT_TRUE(eventually([&] { return situation.waiting(c); }));
            // The snapshot is taken inside the wait and not before the start, because by then the
            // operation has made changes of its own: applying, for one, takes the edit out of the
            // state before it asks the editor.
            const vantle::Phase phase = c.state->phase();
            const bool consulting = c.state->consulting();
            const std::optional<QString> notice = c.state->notice();
            const std::optional<vantle::PendingEdit> pending = c.state->pendingEdit();
            const int lines = c.state->lines()->rowCount();
            const QByteArray day = staterig::fileContents(c.dayFile());
            const std::size_t received = c.peer->received().size();

            if (end == End::Shutdown)
                c.state->shutdown();
            else
                c.state.reset();
            // The suspended operation must still run to its end, even with its state destroyed.
            // The 300 ms after it let late timers and replies show themselves.
            runTask(std::move(task));
            spin(300ms);

            EXPECT_EQ(staterig::fileContents(c.dayFile()), day);
            // Messages before index `received` belong to the running operation. After the end the
            // editor may be told to clear its marks, and nothing else.
            for (std::size_t i = received; i < c.peer->received().size(); ++i) {
                const std::string type = c.peer->received()[i].value("type", "");
                EXPECT_EQ(type, "clear_actions") << "sent after the end: " << type;
            }
            EXPECT_TRUE(c.seams->spoken.empty());
            if (c.state) {
                EXPECT_EQ(c.state->phase(), phase);
                EXPECT_EQ(c.state->consulting(), consulting);
                EXPECT_EQ(c.state->notice(), notice);
                EXPECT_EQ(c.state->pendingEdit(), pending);
                EXPECT_EQ(c.state->lines()->rowCount(), lines);
                EXPECT_FALSE(c.state->overlayForTesting()->isShowing());
                // Nothing new starts either.
                runTask(c.state->sendTyped(QStringLiteral("again?")));
                EXPECT_EQ(c.state->lines()->rowCount(), lines);
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The platform has to be chosen before QApplication is constructed, since that is when Qt
    // loads its platform plugin. A value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
