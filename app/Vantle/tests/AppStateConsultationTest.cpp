// test-label: qt
// The tutor consultation through the state, with the fake backend program and a scripted editor
// window: what the turn carries, how it is carried out, the failures and the retry, the pending
// edit, typed questions and drafts, and the transcript file.
#include "ConsultRig.h"

#include "screen/ScreenOverlay.h"
#include "text/Strings.h"

#include <NuboCore/EditorBridge.h>
#include <NuboCore/NuboError.h>

#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

using vantle::AppState;
using vantle::PhaseKind;
using namespace consultrig;

namespace {

using Script = nubo::fake::EditorPeer::Script;
using Answer = nubo::fake::EditorPeer::Answer;

// Answers each request type with its own fields; a type left out stays unanswered.
Script byType(std::map<std::string, Json> answers)
{
    // The script owns the map, so it can answer long after the caller's table is gone.
    return [answers = std::move(answers)](const Json &request) {
        const std::string type = request.value("type", "");
        auto it = answers.find(type);
        // An empty Answer sends nothing back, so the state waits until its own timeout or until
        // the window leaves.
        if (it == answers.end())
            return Answer {};
        Json reply = { { "type", nubo::fake::replyTypeFor(type) }, { "request_id", request["request_id"] } };
        // The given fields go in last, beside the type and the echoed request id, and would
        // replace either if they had the same name.
        reply.update(it->second);
        return Answer { reply, 0ms, std::nullopt };
    };
}

// The context sits under its own key, so a test can put a "reason" beside it and send both in one
// reply.
Json contextOf(std::string content = "print(1)\n")
{
    return Json { { "context", { { "file_path", "src/a.py" }, { "language_id", "python" }, { "content", content } } } };
}

// The body can be any JSON value: a whole turn, an error envelope, or a bare string that cannot be
// read as a turn.
Json answerWith(Json body, int status = 200)
{
    return Json { { "status", status }, { "body", body } };
}

// The message matters as well as the status: the failure rows expect it word for word as the text
// of the failed phase.
Json envelope(int status, std::string code, std::string message)
{
    return answerWith(Json { { "code", code }, { "message", message }, { "request_id", "r" } }, status);
}

// A turn that is not finished: the state has to get the lookup from the editor with a
// workspace_request and post the outcome to tool_results, whose answer is the next turn.
Json requiresTools()
{
    Json turn = turnBody();
    turn["status"] = "requires_tools";
    turn["tool_requests"] = Json::array({ { { "id", "t1" }, { "name", "read_file" }, { "path", "src/a.py" } } });
    return turn;
}

// Everything but the id is an ordinary session, so a refusal can be put down to the id alone.
Json sessionWithId(std::string id)
{
    return Json { { "id", id }, { "learner_level", "beginner" }, { "spoken_language", "en-US" },
        { "created_at", "2026-01-01T00:00:00Z" } };
}

const vantle::Strings &english()
{
    return vantle::Strings::english();
}

// One question followed from end to end. The first turn asks for a lookup, and the answer to the
// lookup's results brings four actions and three boxes. The checks then go through the request,
// the editor's messages, the overlay, the speech and the day file.
TEST(AppStateConsultation, ATypedQuestionIsAskedCarriedOutSpokenAndWritten)
{
    Consult c;
    const Json actions = Json::array({ action("highlight_lines", "src/a.py"), action("open_file", "src/b.py"),
        action("open_file", "c.py"), action("propose_edit", "src/d.py", "x = 2\n") });
    const Json script { { "turns", Json::array({ answerWith(requiresTools()) }) },
        { "tool_results",
            Json::array({ answerWith(turnBody(actions, Json::array({ box(10), box(20), box(30) }))) }) } };
    ASSERT_TRUE(c.boot(script));
    c.state->setSaveTranscript(true);
    c.peer->reportWorkspace(true, "demo");
    // `byType` gives one fixed answer for each type, but here the two open_file requests must end
    // differently, so the script looks at the path asked for.
    c.peer->setScript([](const Json &request) {
        const std::string type = request.value("type", "");
        Json reply = { { "type", nubo::fake::replyTypeFor(type) }, { "request_id", request["request_id"] } };
        if (type == "get_editor_context")
            reply.update(contextOf());
        else if (type == "workspace_request")
            reply.update(Json { { "content", "print(1)" }, { "is_error", false } });
        else if (type == "open_file") {
            // The reply for src/b.py carries the full path that the transcript later lists under
            // opened. The one for c.py has opened false and no path, so c.py ends up in the notice
            // and under not_found.
            const bool found = request["action"]["file_path"] == "src/b.py";
            reply["opened"] = found;
            if (found)
                reply["path"] = "/work/src/b.py";
        } else
            return Answer {};
        return Answer { reply, 0ms, std::nullopt };
    });
    // The workspace report reaches the bridge some time after it is sent. Asking before it is in
    // could send the turn with workspace_access false and leave the lookup without a project.
    ASSERT_TRUE(eventually([&] { return runTask(c.state->bridge()->workspaceAccessGranted()); }));

    runTask(c.state->sendTyped(QStringLiteral("why?")));

    const auto turns = c.requests("turns");
    ASSERT_EQ(turns.size(), 1u);
    const Json body = bodyOf(turns[0]);
    EXPECT_EQ(body["utterance"], "why?");
    EXPECT_EQ(body["screenshot"]["media_type"], "image/jpeg");
    // The picture travels as base64 inside the JSON, so it is decoded before it is compared with
    // the bytes the capture gave.
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(body["screenshot"]["data"].get<std::string>())),
        c.seams->jpeg);
    EXPECT_EQ(body["editor_context"]["content"], "print(1)\n");
    EXPECT_EQ(body["workspace_access"], true);
    EXPECT_EQ(body["editor_connected"], true);
    const auto results = c.requests("tool_results");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(bodyOf(results[0])["results"][0]["content"], "print(1)");

    // The four actions are split: the two open_file actions go out as requests of their own,
    // because each needs an answer, and the other two stay together in one batch in their old
    // order. The script leaves that batch unanswered and the question still completes.
    const auto batch = c.peer->waitFor("apply_actions");
    ASSERT_TRUE(batch);
    ASSERT_EQ((*batch)["actions"].size(), 2u);
    EXPECT_EQ((*batch)["actions"][0]["kind"], "highlight_lines");
    EXPECT_EQ((*batch)["actions"][1]["kind"], "propose_edit");
    const auto opens = c.peer->receivedOfType("open_file");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0]["action"]["file_path"], "src/b.py");
    EXPECT_EQ(c.state->noticeText(), english().filesNotFound(QStringLiteral("c.py")));
    // The proposed edit goes to the editor to be shown and is also kept by the state until it is
    // applied. The question came before the proposal, so it does not count as the learner's answer
    // to it.
    ASSERT_TRUE(c.state->pendingEdit());
    EXPECT_EQ(c.state->pendingEdit()->action.filePath, "src/d.py");
    EXPECT_FALSE(c.state->pendingEdit()->learnerSpokeAfter);

    ScreenOverlay &overlay = *c.state->overlayForTesting();
    EXPECT_EQ(overlay.shownAnnotations().size(), 3u);
    EXPECT_EQ(overlay.shownFrame(), c.seams->frame);
    // The countdown is already running when it is read, so the check allows 400 ms below the full
    // 14400 ms instead of asking for an exact value.
    EXPECT_GT(overlay.remainingTime().count(), 14000);
    EXPECT_LE(overlay.remainingTime().count(), 14400);

    // The task returns once the reply has started to be spoken. The consultation is over by then,
    // but the phase stays Speaking until the speech seam's callback runs, which the test calls by
    // hand.
    EXPECT_EQ(c.state->phaseKind(), PhaseKind::Speaking);
    ASSERT_EQ(c.seams->spoken.size(), 1u);
    EXPECT_EQ(c.seams->spoken[0].text, QStringLiteral("Look here."));
    EXPECT_EQ(c.seams->spoken[0].languageTag, QStringLiteral("en-US"));
    EXPECT_FALSE(c.state->consulting());
    ASSERT_TRUE(c.seams->onFinish);
    c.seams->onFinish();
    EXPECT_EQ(c.state->phaseKind(), PhaseKind::Idle);

    // The panel shows the question and the reply. The _tutor_ entry between them goes to the file
    // alone.
    ASSERT_EQ(c.state->lines()->rowCount(), 2);
    // The actions list names each action as the turn gave it, so open_file stands there twice.
    // Under opened is the path the editor answered with, while not_found has the path the turn
    // asked for.
    EXPECT_EQ(staterig::fileContents(c.dayFile()),
        QByteArray("**You** (8:00:00 PM): why?\n\n"
                   "_tutor_ (8:00:00 PM): editor=true project=true screen=true actions=[\"highlight_lines\", "
                   "\"open_file\", \"open_file\", \"propose_edit\"] drawings=3 opened=[\"/work/src/b.py\"] "
                   "not_found=[\"c.py\"] notes=n\n\n"
                   "**Nubo** (8:00:00 PM): Look here.\n\n"));
}

// How each failure of the turn ends, and when it is tried again with a fresh session.
TEST(AppStateConsultation, FailuresAndTheStaleSessionRetry)
{
    struct Row
    {
        const char *name;
        Json script;
        std::size_t sessions; // session requests sent
        std::size_t turns; // turn requests sent
        bool completes;
        QString failedText;
        int heldSession; // which session is held afterwards: 1, 2, or 0 for none
    };
    // Where a script's list is shorter than the requests made, its last entry answers the rest.
    // That is how a single 404 in "turn 404 twice" also meets the retry.
    const Json unknown = envelope(404, "not_found", "The session is gone.");
    const Json completed = Json { { "action", "default" } };
    // Used for both the turn and the lookup results, this asks for another lookup after each one,
    // so the consultation ends only because the state stops it.
    Json loop = requiresTools();
    // The status decides on the retry, not the code: 404 with the code "odd" is tried again, 500
    // is not. In "turn 404 then fine", session 1 is made, its turn gets 404, session 2 is made and
    // its turn succeeds, hence 2, 2 and held session 2. A second 404 ends the question but leaves
    // session 2 held. A 404 for the session request itself is not retried, so no turn is sent.
    const Row rows[] = {
        { "turn 404 then fine", { { "turns", Json::array({ unknown, completed }) } }, 2, 2, true, {}, 2 },
        { "lookup results 404 then fine",
            { { "turns", Json::array({ answerWith(requiresTools()), completed }) },
                { "tool_results", Json::array({ unknown }) } },
            2, 2, true, {}, 2 },
        { "turn 404 twice", { { "turns", Json::array({ unknown }) } }, 2, 2, false, "The session is gone.", 2 },
        { "404 with another code", { { "turns", Json::array({ envelope(404, "odd", "Odd."), completed }) } }, 2, 2,
            true, {}, 2 },
        { "500 with an unknown code", { { "turns", Json::array({ envelope(500, "mystery", "Something odd.") }) } },
            1, 1, false, "Something odd.", 1 },
        { "unreadable 200", { { "turns", Json::array({ answerWith("not a turn") }) } }, 1, 1, false,
            english().errBadResponse, 1 },
        { "17 lookup rounds",
            { { "turns", Json::array({ answerWith(loop) }) }, { "tool_results", Json::array({ answerWith(loop) }) } },
            1, 1, false, english().errLookupLoop, 1 },
        { "session request 404", { { "sessions", Json::array({ unknown }) } }, 1, 0, false, "The session is gone.",
            0 },
        { "session id not a uuid", { { "sessions", Json::array({ answerWith(sessionWithId("s-1"), 201) }) } },
            1, 0, false, english().errBadResponse, 0 },
        { "turn 404, the fresh session's id not a uuid",
            { { "turns", Json::array({ unknown }) },
                { "sessions", Json::array({ completed, answerWith(sessionWithId("../x"), 201) }) } },
            2, 1, false, english().errBadResponse, 0 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Consult c;
        ASSERT_TRUE(c.boot(row.script, false));
        // Each change of the flag is recorded. The expected single true and single false show that
        // it stays up between the first attempt and the retry.
        std::vector<bool> flips;
        QObject::connect(c.state.get(), &AppState::consultingChanged, c.state.get(),
            [&] { flips.push_back(c.state->consulting()); });
        // An edit from an earlier turn, already marked as answered. A failed question must leave
        // both the action and the mark as they were.
        vantle::PendingEdit before { nubo::wire::EditorAction { "propose_edit", "old.py", {}, "old", "y", {} }, true };
        c.state->setPendingEdit(before);

        runTask(c.state->sendTyped(QStringLiteral("why?")));

        const auto sessions = c.requests("sessions");
        const auto turns = c.requests("turns");
        EXPECT_EQ(sessions.size(), row.sessions);
        EXPECT_EQ(turns.size(), row.turns);
        // The whole bodies are compared, so the retry must carry the same context and screenshot
        // as the first attempt, not just the same words.
        if (turns.size() == 2) {
            EXPECT_EQ(bodyOf(turns[0]), bodyOf(turns[1])) << "the retry asks the same question";
        }
        EXPECT_EQ(flips, (std::vector<bool> { true, false }));
        if (row.completes) {
            EXPECT_EQ(c.state->phaseKind(), PhaseKind::Speaking);
        } else {
            // A failed question leaves one line, the learner's own, since there is no reply to
            // add.
            EXPECT_EQ(c.state->phaseKind(), PhaseKind::Failed);
            EXPECT_EQ(c.state->phaseMessage(), row.failedText);
            EXPECT_EQ(c.state->pendingEdit(), std::optional(before));
            EXPECT_EQ(c.state->lines()->rowCount(), 1);
        }
        if (row.heldSession == 0) {
            EXPECT_FALSE(c.state->sessionForTesting());
        } else {
            ASSERT_TRUE(c.state->sessionForTesting());
            // The fake numbers its ids in order; the session's request path names the one used.
            const std::string lastPath = turns.empty() ? "" : turns.back().value("path", "");
            EXPECT_NE(lastPath.find(c.state->sessionForTesting()->id), std::string::npos);
            // The number of the held session equals the number of session requests, so the one
            // held is the last one made. With 2, the first was dropped after its 404.
            EXPECT_EQ(sessions.size(), std::size_t(row.heldSession));
        }
    }
}

TEST(AppStateConsultation, AHeldSessionTheBackendNoLongerKnowsIsReplacedOnce)
{
    Consult c;
    ASSERT_TRUE(c.boot({ { "turns", Json::array({ envelope(404, "not_found", "Not Found"), Json { { "action", "default" } } }) } }, false));
    nubo::wire::Session stale;
    // The id has the form of a real UUID, so it passes the check made before an id goes into a
    // path, and it is the backend that turns it down.
    stale.id = "00000000-0000-4000-8000-00000000dead";
    stale.spokenLanguage = "en-US";
    c.state->setSessionForTesting(stale);
    // `consultTutor` is called directly because it hands back the consultation. `sendTyped` goes
    // through the same steps but shows the outcome as lines, speech and a phase.
    const AppState::Consultation result = runTask(c.state->consultTutor(QStringLiteral("why?")));
    EXPECT_EQ(result.turn.reply, "Here is a hint.");
    const auto turns = c.requests("turns");
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_NE(turns[0].value("path", "").find(stale.id), std::string::npos);
    // The first attempt used the held session without asking for one, so the single request is the
    // one for the replacement.
    EXPECT_EQ(c.requests("sessions").size(), 1u);
    ASSERT_TRUE(c.state->sessionForTesting());
    EXPECT_NE(c.state->sessionForTesting()->id, stale.id);
}

// A session the backend made with an id that cannot go into a path is not held: the next question
// asks for a new one instead of failing on the old one.
TEST(AppStateConsultation, ASessionIdThatIsNotAUuidIsNotKept)
{
    Consult c;
    const Json sessions
        = Json::array({ answerWith(sessionWithId("session-1"), 201), Json { { "action", "default" } } });
    ASSERT_TRUE(c.boot({ { "sessions", sessions } }, false));

    runTask(c.state->sendTyped(QStringLiteral("why?")));
    // The first question ends at the session's id, before a turn is sent. That is why just one
    // turn is counted after both questions.
    EXPECT_EQ(c.state->phaseKind(), PhaseKind::Failed);
    EXPECT_EQ(c.state->phaseMessage(), english().errBadResponse);
    EXPECT_FALSE(c.state->sessionForTesting());

    runTask(c.state->sendTyped(QStringLiteral("and now?")));
    EXPECT_EQ(c.state->phaseKind(), PhaseKind::Speaking);
    EXPECT_EQ(c.requests("sessions").size(), 2u);
    const auto turns = c.requests("turns");
    ASSERT_EQ(turns.size(), 1u);
    ASSERT_TRUE(c.state->sessionForTesting());
    // The id becomes part of the turn's request path, so no session may be held whose id is not in
    // canonical form.
    EXPECT_TRUE(nubo::BackendClient::isCanonicalUuid(c.state->sessionForTesting()->id));
    EXPECT_NE(turns[0].value("path", "").find(c.state->sessionForTesting()->id), std::string::npos);
}

TEST(AppStateConsultation, WithoutABackendNothingIsTouched)
{
    Consult c;
    // The state is constructed but not booted, so it has no backend to ask.
    c.state = std::make_unique<AppState>(c.options());
    c.state->setNotice(QStringLiteral("before"));
    c.state->setLanguage(vantle::AppLanguage::spanish);
    // The notice is set again after the language change, so the check further down does not depend
    // on what that change does to a notice.
    c.state->setNotice(QStringLiteral("before"));
    int consultingChanges = 0;
    QObject::connect(c.state.get(), &AppState::consultingChanged, [&] { ++consultingChanges; });
    // The error thrown inside the coroutine comes out of `runTask`. Without the ADD_FAILURE line,
    // a consultation that wrongly succeeded would pass unnoticed.
    try {
        runTask(c.state->consultTutor(QStringLiteral("why?")));
        ADD_FAILURE() << "no error";
    } catch (const nubo::NuboError &error) {
        EXPECT_EQ(error.message(), vantle::Strings::forLanguage(vantle::AppLanguage::spanish).backendNotRunning);
    }
    // The missing backend is found before the flag goes up, before the old notice is cleared and
    // before the screen is captured, so a caller that catches the error sees the state as it was.
    EXPECT_EQ(consultingChanges, 0);
    EXPECT_EQ(c.state->noticeText(), QStringLiteral("before"));
    EXPECT_EQ(c.seams->captures, 0);

    // The same error through `sendTyped` becomes the failed phase. Here the question is already in
    // the lines, and the old notice is gone.
    runTask(c.state->sendTyped(QStringLiteral("why?")));
    EXPECT_EQ(c.state->phaseKind(), PhaseKind::Failed);
    EXPECT_EQ(c.state->phaseMessage(), vantle::Strings::forLanguage(vantle::AppLanguage::spanish).backendNotRunning);
    EXPECT_EQ(c.state->lines()->rowCount(), 1);
    EXPECT_TRUE(c.seams->spoken.empty());
    EXPECT_FALSE(c.state->hasNotice());
}

// What the editor's answer lets the turn carry.
TEST(AppStateConsultation, SecretsAndSilentEditorsWithholdWhatTheyShould)
{
    struct Row
    {
        const char *name;
        bool peer;
        Script script;
        bool context;
        bool screenshot;
        bool secretsNotice;
    };
    // The context is left in the reply on purpose: the reason alone must be enough to withhold it.
    Json secrets = contextOf();
    secrets["reason"] = "secrets_file";
    Json other = contextOf();
    other["reason"] = "something_else";
    // A reply with the reason secrets_file holds back both the context and the screenshot and says
    // so in a notice. A connected window that does not answer holds back both without a notice,
    // since what it shows is unknown. With no window at all there is nothing to wait for, and the
    // screenshot is sent alone. An unfamiliar reason changes nothing.
    const Row rows[] = {
        { "a context", true, byType({ { "get_editor_context", contextOf() } }), true, true, false },
        { "a secrets reply with a context", true, byType({ { "get_editor_context", secrets } }), false, false, true },
        { "another reason", true, byType({ { "get_editor_context", other } }), true, true, false },
        { "a window that stays silent", true, byType({}), false, false, false },
        { "no window at all", false, {}, false, true, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Consult c;
        ASSERT_TRUE(c.boot(Json::object(), row.peer));
        c.state->setSaveTranscript(true);
        if (row.peer)
            c.peer->setScript(row.script);
        runTask(c.state->consultTutor(QStringLiteral("why?")));
        const auto turns = c.requests("turns");
        ASSERT_EQ(turns.size(), 1u);
        const Json body = bodyOf(turns[0]);
        EXPECT_EQ(body.contains("editor_context"), row.context);
        EXPECT_EQ(body.contains("screenshot"), row.screenshot);
        // A withheld screenshot is never taken, rather than taken and left out of the turn.
        EXPECT_EQ(c.seams->captures, row.screenshot ? 1 : 0);
        EXPECT_EQ(c.state->noticeText(), row.secretsNotice ? english().secretsFile : QString());
        const QByteArray day = staterig::fileContents(c.dayFile());
        EXPECT_TRUE(day.contains(row.context ? "editor=true" : "editor=false")) << day.toStdString();
    }
}

// The editor window closes while the consultation waits on it: each wait ends with its fallback.
TEST(AppStateConsultation, AnEditorThatLeavesDuringAWaitGivesEachItsFallback)
{
    struct Row
    {
        const char *leavesOn; // the request the window leaves on, unanswered
        Json turns;
        bool context;
        bool screenshot;
        QStringList openFailed;
        bool lookupFailed;
    };
    const Json completed = Json { { "action", "default" } };
    const Json opening = answerWith(turnBody(Json::array({ action("open_file", "b.py") })));
    // Losing the window during the context request withholds the screenshot as well. During a
    // lookup, the backend gets a result marked as an error and can still finish the turn. While a
    // file is being opened, that file is reported as not opened.
    const Row rows[] = {
        { "get_editor_context", Json::array({ completed }), false, false, {}, false },
        { "workspace_request", Json::array({ answerWith(requiresTools()), completed }), true, true, {}, true },
        { "open_file", Json::array({ opening }), true, true, { QStringLiteral("b.py") }, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.leavesOn);
        Consult c;
        ASSERT_TRUE(c.boot({ { "turns", row.turns } }));
        c.state->setSaveTranscript(true);
        const Script answers = byType({ { "get_editor_context", contextOf() },
            { "workspace_request", Json { { "content", "x" }, { "is_error", false } } },
            { "open_file", Json { { "opened", true } } } });
        // As a std::string the name is compared by its characters and copied into the script. A
        // const char pointer in the comparison of two C strings would compare addresses.
        const std::string leavesOn = row.leavesOn;
        c.peer->setScript([&c, answers, leavesOn](const Json &request) {
            if (request.value("type", "") != leavesOn)
                return answers(request);
            // The peer is calling this script, so destroying it here would delete the object and
            // the running script under their own feet. The zero timer puts that off until control
            // is back in the event loop.
            QTimer::singleShot(0, c.state.get(), [&c] { c.peer.reset(); });
            return Answer {};
        });

        const AppState::Consultation result = runTask(c.state->consultTutor(QStringLiteral("why?")));
        // This makes sure the row tested what it names: the window really did leave on the
        // expected request.
        EXPECT_FALSE(c.peer);
        EXPECT_EQ(result.openFailed, row.openFailed);
        const Json body = bodyOf(c.requests("turns").front());
        EXPECT_EQ(body.contains("editor_context"), row.context);
        EXPECT_EQ(body.contains("screenshot"), row.screenshot) << "no screenshot when the context was lost";
        const auto results = c.requests("tool_results");
        EXPECT_EQ(results.size(), row.lookupFailed ? 1u : 0u);
        if (!results.empty()) {
            // The body is searched as text, so the check depends on the flag being written without
            // a space after the colon.
            EXPECT_NE(results[0].value("body", "").find("\"is_error\":true"), std::string::npos)
                << results[0].value("body", "");
        }
        EXPECT_EQ(c.state->noticeText(), row.openFailed.isEmpty() ? QString() : english().filesNotFound(QStringLiteral("b.py")));
        EXPECT_FALSE(c.state->consulting());
    }

    // The same for the wait on an edit being applied.
    Consult c;
    ASSERT_TRUE(c.boot());
    c.peer->setScript([&c](const Json &) {
        QTimer::singleShot(0, c.state.get(), [&c] { c.peer.reset(); });
        return Answer {};
    });
    c.state->setPendingEdit(vantle::PendingEdit { nubo::wire::EditorAction { "propose_edit", "a.py", {}, "m", "x", {} } });
    // The edit is not put back when the window leaves. It may have been applied before the answer
    // was lost, so the learner gets the notice and the state holds nothing to send again.
    const AppState::EditResult applied = runTask(c.state->applyPendingEdit(false));
    EXPECT_FALSE(c.peer);
    EXPECT_FALSE(applied.applied);
    EXPECT_EQ(applied.reason, QStringLiteral("The editor did not answer."));
    EXPECT_EQ(c.state->noticeText(), english().editNotApplied);
    EXPECT_FALSE(c.state->hasPendingEdit());
}

TEST(AppStateConsultation, InputsOverTheBackendsLimitsAreCut)
{
    Consult c;
    ASSERT_TRUE(c.boot());
    // Each limit is tried at its exact value and one above it. The first pass sends 200,000 and
    // 4,000 characters, which must arrive whole. The second sends 200,001 and 4,001, and each must
    // lose exactly one. The letters are ASCII, so bytes and characters count the same here.
    for (const std::size_t size : { std::size_t(200'000), std::size_t(200'001) }) {
        c.peer->setScript(byType({ { "get_editor_context", contextOf(std::string(size, 'x')) } }));
        runTask(c.state->consultTutor(QString(int(size == 200'000 ? 4000 : 4001), QLatin1Char('q'))));
        const Json body = bodyOf(c.requests("turns").back());
        EXPECT_EQ(body["editor_context"]["content"].get<std::string>().size(), 200'000u);
        EXPECT_EQ(body["utterance"].get<std::string>().size(), 4000u);
    }
}

TEST(AppStateConsultation, ALevelChangedWhileTheSessionIsMadeIsNotKeptButTheTurnFinishes)
{
    Consult c;
    // The 400 ms delay keeps the first session request open long enough for the level to change
    // while it is being answered.
    ASSERT_TRUE(c.boot({ { "sessions", Json::array({ Json { { "action", "default" }, { "delay_ms", 400 } },
                                           Json { { "action", "default" } } }) } },
        false));
    QCoro::Task<AppState::Consultation> running = c.state->consultTutor(QStringLiteral("why?"));
    ASSERT_TRUE(eventually([&] { return !c.requests("sessions").empty(); }));
    // The request has already gone out with the level beginner. Its session still serves the
    // question that asked for it, but it no longer fits the learner, so it is not held and the
    // next question makes one with advanced.
    c.state->setLevel(nubo::wire::LearnerLevel::Advanced);
    const AppState::Consultation result = runTask(std::move(running));
    EXPECT_EQ(result.turn.status, "completed");
    EXPECT_FALSE(c.state->sessionForTesting());

    runTask(c.state->consultTutor(QStringLiteral("and now?")));
    const auto sessions = c.requests("sessions");
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(bodyOf(sessions[0])["learner_level"], "beginner");
    EXPECT_EQ(bodyOf(sessions[1])["learner_level"], "advanced");
    EXPECT_TRUE(c.state->sessionForTesting());
}


// Every outcome of applying the pending edit, and what it leaves behind.
TEST(AppStateConsultation, ApplyingThePendingEdit)
{
    struct Row
    {
        const char *name;
        bool boot; // without it there is no bridge
        bool pending;
        bool spoke;
        bool byVoice;
        std::optional<Json> editorAnswer; // none: the editor stays silent
        bool applied;
        std::optional<QString> reason;
        bool stillPending;
        bool notice;
    };
    // This text goes back as the reason of a refused voice request and tells the caller what to do
    // next, so its wording is part of what is checked.
    const QString notAnswered = QStringLiteral(
        "The learner has not answered yet. Ask them if you may edit the file, then wait for their answer.");
    // The edit survives in one row only, the voice request made before the learner has spoken,
    // which is refused without asking the editor. Otherwise it is used up, applied or not. The
    // button needs no spoken answer. The notice belongs to the rows where the editor was asked and
    // did not confirm with a Boolean true. Without a bridge the reason alone tells of the failure.
    const Row rows[] = {
        { "no pending edit", true, false, false, false, Json { { "applied", true } }, false,
            QStringLiteral("There is no pending edit."), false, false },
        { "by voice before the learner spoke", true, true, false, true, Json { { "applied", true } }, false, notAnswered,
            true, false },
        { "by voice after the learner spoke", true, true, true, true, Json { { "applied", true } }, true, std::nullopt,
            false, false },
        { "the button, learner silent", true, true, false, false,
            Json { { "applied", true }, { "reason", "ok" } }, true, QStringLiteral("ok"), false, false },
        { "no bridge", false, true, false, false, std::nullopt, false, QStringLiteral("The editor is not connected."),
            false, false },
        { "refused", true, true, false, false, Json { { "applied", false }, { "reason", "file changed" } }, false,
            QStringLiteral("file changed"), false, true },
        { "applied not a Boolean", true, true, false, false, Json { { "applied", "yes" } }, false, std::nullopt, false,
            true },
        { "silent", true, true, false, false, std::nullopt, false, QStringLiteral("The editor did not answer."), false,
            true },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Consult c;
        if (row.boot) {
            ASSERT_TRUE(c.boot());
            if (row.editorAnswer)
                c.peer->setScript(byType({ { "apply_edit", *row.editorAnswer } }));
            else
                c.peer->setScript(byType({}));
        } else {
            c.state = std::make_unique<AppState>(c.options());
        }
        // A known notice beforehand tells "left alone" apart from "cleared": rows without a
        // failure in the editor must still show it.
        c.state->setNotice(QStringLiteral("before"));
        const vantle::PendingEdit edit { nubo::wire::EditorAction { "propose_edit", "a.py", {}, "m", "x", {} },
            row.spoke };
        if (row.pending)
            c.state->setPendingEdit(edit);
        const AppState::EditResult result = runTask(c.state->applyPendingEdit(row.byVoice));
        EXPECT_EQ(result.applied, row.applied);
        EXPECT_EQ(result.reason, row.reason);
        EXPECT_EQ(c.state->hasPendingEdit(), row.stillPending);
        EXPECT_EQ(c.state->noticeText(), row.notice ? english().editNotApplied : QStringLiteral("before"));
        if (c.peer) {
            // The task can end before its last message has reached the peer, so the event loop
            // runs a little longer before the counts are taken.
            spin(50ms);
            // A pending edit that is gone afterwards was sent once. For "refused" that gives one
            // apply_edit and then one clear_actions, which follows the failure notice. For the
            // early voice request both counts are 0.
            const bool asked = row.pending && !row.stillPending;
            EXPECT_EQ(c.peer->receivedOfType("apply_edit").size(), asked ? 1u : 0u);
            EXPECT_EQ(c.peer->receivedOfType("clear_actions").size(), row.notice ? 1u : 0u);
        }
    }
}

TEST(AppStateConsultation, TwoQuickAppliesSendTheEditOnce)
{
    Consult c;
    ASSERT_TRUE(c.boot());
    c.peer->setScript(byType({ { "apply_edit", Json { { "applied", true } } } }));
    c.state->setPendingEdit(vantle::PendingEdit { nubo::wire::EditorAction { "propose_edit", "a.py", {}, "m", "x", {} } });
    // The first call runs until it waits for the editor, and by then it has already taken the edit
    // out of the state. The second call therefore finds nothing to send. Were the edit removed
    // only after the answer, both calls would send it.
    QCoro::Task<AppState::EditResult> first = c.state->applyPendingEdit(false);
    const AppState::EditResult second = runTask(c.state->applyPendingEdit(false));
    EXPECT_EQ(second.reason, QStringLiteral("There is no pending edit."));
    EXPECT_TRUE(runTask(std::move(first)).applied);
    EXPECT_EQ(c.peer->receivedOfType("apply_edit").size(), 1u);
}

TEST(AppStateConsultation, Drafts)
{
    Consult c;
    ASSERT_TRUE(c.boot(Json::object(), false));
    struct Row
    {
        const char *name;
        QString draft;
        PhaseKind phase;
        bool sent;
    };
    const Row rows[] = {
        { "blank", QStringLiteral(" \n\t "), PhaseKind::Idle, false },
        { "while thinking", QStringLiteral("why?"), PhaseKind::Thinking, false },
        { "while listening", QStringLiteral("why?"), PhaseKind::Listening, false },
        { "after a failure", QStringLiteral("  why?\n"), PhaseKind::Failed, true },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one state and one backend, so requests are counted from where the row
        // before left off.
        const std::size_t turnsBefore = c.requests("turns").size();
        c.state->setPhase(row.phase == PhaseKind::Failed ? vantle::Phase::failed(QStringLiteral("x"))
                                                         : vantle::Phase::of(row.phase));
        c.state->setDraft(row.draft);
        runTask(c.state->sendDraft());
        EXPECT_EQ(c.requests("turns").size(), turnsBefore + (row.sent ? 1 : 0));
        // A draft that is not sent stays exactly as typed, spaces and line breaks included, so
        // nothing is lost while the state is busy. A sent one is emptied, and its text is trimmed:
        // "  why?\n" arrives as "why?".
        EXPECT_EQ(c.state->draft(), row.sent ? QString() : row.draft);
        if (row.sent) {
            EXPECT_EQ(bodyOf(c.requests("turns").back())["utterance"], "why?");
        }
    }

    // Into a live conversation: recorded, the edit counts as answered, no consultation.
    c.state->setPendingEdit(vantle::PendingEdit { nubo::wire::EditorAction { "propose_edit", "a.py", {}, "m", "x", {} } });
    c.state->setPhase(vantle::Phase::of(PhaseKind::Live));
    const int lines = c.state->lines()->rowCount();
    const std::size_t turns = c.requests("turns").size();
    c.state->setDraft(QStringLiteral(" yes, do it "));
    runTask(c.state->sendDraft());
    EXPECT_EQ(c.state->lines()->rowCount(), lines + 1);
    ASSERT_TRUE(c.state->pendingEdit());
    // This mark is what lets a voice request apply the edit, so a typed "yes" in a live
    // conversation counts as much as a spoken one.
    EXPECT_TRUE(c.state->pendingEdit()->learnerSpokeAfter);
    EXPECT_EQ(c.requests("turns").size(), turns);
    EXPECT_EQ(c.state->phaseKind(), PhaseKind::Live);
    EXPECT_TRUE(c.state->draft().isEmpty());
}

TEST(AppStateConsultation, ANewQuestionSilencesTheLastReplyAndItsCallback)
{
    Consult c;
    ASSERT_TRUE(c.boot(Json::object(), false));
    runTask(c.state->sendTyped(QStringLiteral("one")));
    ASSERT_TRUE(c.seams->onFinish);
    // The first question may have stopped the speech too, so the count is taken here and the
    // second question must add exactly one to it.
    const int stops = c.seams->stops;
    c.state->setLanguage(vantle::AppLanguage::spanish);
    runTask(c.state->sendTyped(QStringLiteral("two")));
    EXPECT_EQ(c.seams->stops, stops + 1);
    ASSERT_EQ(c.seams->spoken.size(), 2u);
    EXPECT_EQ(c.seams->spoken[1].languageTag, QStringLiteral("es-ES"));
    // The reply's end after something else moved the phase changes nothing.
    c.state->setPhase(vantle::Phase::of(PhaseKind::Starting));
    // The callback may move the phase from Speaking to Idle, but not away from a phase set since.
    // Without that check, the end of a reply would make a starting state look ready.
    c.seams->onFinish();
    EXPECT_EQ(c.state->phaseKind(), PhaseKind::Starting);
}

TEST(AppStateConsultation, AFailedScreenshotLeavesItsNoticeAndTheTurnGoesOn)
{
    Consult c;
    ASSERT_TRUE(c.boot(Json::object(), false));
    // The capture is tried and fails, which must cost the turn its picture and nothing more:
    // `runTask` would throw here if the consultation ended with an error.
    c.seams->captureFails = true;
    runTask(c.state->consultTutor(QStringLiteral("why?")));
    EXPECT_EQ(c.state->noticeText(), english().screenCaptureFailed);
    EXPECT_FALSE(bodyOf(c.requests("turns").back()).contains("screenshot"));

    // Sharing off: nothing captured, no notice.
    c.state->setNotice(std::nullopt);
    c.state->setShareScreen(false);
    // The counter already includes the failed attempt, so it is compared with its value at this
    // point and not with 0.
    const int captures = c.seams->captures;
    runTask(c.state->consultTutor(QStringLiteral("why?")));
    EXPECT_EQ(c.seams->captures, captures);
    EXPECT_FALSE(c.state->hasNotice());
}

TEST(AppStateConsultation, TranscriptEntriesThatCannotBeWrittenAreLostSilently)
{
    // Both obstacles are real ones on disk. Opening `blocker` creates a plain file under the
    // folder's name, so the folder cannot be made. In the other case mkpath makes a folder under
    // the day file's own name, so the file cannot be opened for writing.
    for (const bool fileForFolder : { true, false }) {
        SCOPED_TRACE(fileForFolder ? "a file where the folder goes" : "a folder where the day file goes");
        Consult c;
        ASSERT_TRUE(c.boot(Json::object(), false));
        c.state->setSaveTranscript(true);
        c.state->setLanguage(vantle::AppLanguage::portuguese);
        if (fileForFolder) {
            QFile blocker(c.rig.support + "/transcripts");
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        } else {
            ASSERT_TRUE(QDir().mkpath(c.dayFile()));
        }
        runTask(c.state->sendTyped(QStringLiteral("why?")));
        // The question and the reply are still shown and spoken: failing to save them is no
        // failure of the question.
        EXPECT_EQ(c.state->lines()->rowCount(), 2);
        EXPECT_EQ(c.state->phaseKind(), PhaseKind::Speaking);
    }

    // And with nothing in the way, the labels stay English in another language.
    Consult c;
    ASSERT_TRUE(c.boot(Json::object(), false));
    c.state->setSaveTranscript(true);
    c.state->setLanguage(vantle::AppLanguage::spanish);
    runTask(c.state->sendTyped(QStringLiteral("¿por qué?")));
    const QByteArray day = staterig::fileContents(c.dayFile());
    // Start and end are checked apart because the _tutor_ entry stands between them. The learner's
    // words are kept as typed, in UTF-8.
    EXPECT_TRUE(day.startsWith("**You** (8:00:00 PM): ¿por qué?\n\n")) << day.toStdString();
    EXPECT_TRUE(day.endsWith("**Nubo** (8:00:00 PM): Here is a hint.\n\n")) << day.toStdString();
}

TEST(AppStateConsultation, ABackendKilledMidTurnFailsAtOnceAndItsClientSendsNothingMore)
{
    Consult c;
    // A stalled turn is never answered, so the process is certain to be killed while the question
    // still waits for it.
    ASSERT_TRUE(c.boot({ { "turns", Json::array({ Json { { "action", "stall" } } }) } }, false));
    c.state->setSaveTranscript(true);
    const vantle::PendingEdit edit { nubo::wire::EditorAction { "propose_edit", "a.py", {}, "m", "x", {} } };
    c.state->setPendingEdit(edit);
    QCoro::Task<void> typed = c.state->sendTyped(QStringLiteral("why?"));
    ASSERT_TRUE(eventually([&] { return !c.requests("turns").empty(); }));
    const qint64 pid = c.state->backendForTesting()->pid();
    // SIGKILL cannot be caught, so the backend gets no chance to answer or to close down in order.
    ASSERT_TRUE(testsupport::signalProcess(pid, SIGKILL));
    QElapsedTimer elapsed;
    elapsed.start();
    runTask(std::move(typed));
    EXPECT_LT(elapsed.elapsed(), 5000);
    EXPECT_EQ(c.state->phaseKind(), PhaseKind::Failed);
    EXPECT_EQ(c.state->phaseMessage(), english().errUnreachable);
    // A lost backend is treated like any other failed question: the edit stays pending. Unlike a
    // 404, it is not tried again, and no _tutor_ entry is written for a turn that never came.
    EXPECT_EQ(c.state->pendingEdit(), std::optional(edit));
    EXPECT_EQ(c.requests("turns").size(), 1u) << "no retry";
    EXPECT_FALSE(staterig::fileContents(c.dayFile()).contains("_tutor_"));

    // Whatever listens on that port next never hears from this client.
    ASSERT_TRUE(eventually([&] { return c.state->clientRevokedForTesting(); }));
    // The clock starts afresh for the second question. A revoked client fails without contacting
    // the port, so the answer must come within a second, with the same message as before.
    elapsed.restart();
    runTask(c.state->sendTyped(QStringLiteral("again?")));
    EXPECT_LT(elapsed.elapsed(), 1000);
    EXPECT_EQ(c.state->phaseMessage(), english().errUnreachable);
}

TEST(AppStateConsultation, ARestartsNewClientIsNotRevokedByTheOldChildsEnd)
{
    Consult c;
    ASSERT_TRUE(c.boot(Json::object(), false));
    // Saving another key replaces the running backend, so the end of the old process may be
    // reported after the client for the new one is in place.
    EXPECT_TRUE(runTask(c.state->saveAPIKey(QStringLiteral("sk-other-abcdefghijklmnopqrstuvw"))));
    ASSERT_EQ(c.state->phaseKind(), PhaseKind::Idle);
    // This gives a late report of the old process's end time to arrive. If it were taken for the
    // new backend's, the flag checked next would be set.
    spin(200ms);
    EXPECT_FALSE(c.state->clientRevokedForTesting());
    const AppState::Consultation result = runTask(c.state->consultTutor(QStringLiteral("why?")));
    EXPECT_EQ(result.turn.reply, "Here is a hint.");
}

TEST(AppStateConsultation, OverlappingConsultationsKeepTheFlagUpUntilTheLastEnds)
{
    Consult c;
    // The delay belongs to the first turn request alone, so the consultation begun first is the
    // one that ends last.
    ASSERT_TRUE(c.boot({ { "turns", Json::array({ Json { { "action", "default" }, { "delay_ms", 400 } },
                                        Json { { "action", "default" } } }) } },
        false));
    std::vector<bool> flips;
    QObject::connect(c.state.get(), &AppState::consultingChanged, c.state.get(),
        [&] { flips.push_back(c.state->consulting()); });
    QCoro::Task<AppState::Consultation> slow = c.state->consultTutor(QStringLiteral("one"));
    // The first turn must have reached the backend before the second question starts, or the
    // delayed answer could go to the wrong one.
    ASSERT_TRUE(eventually([&] { return !c.requests("turns").empty(); }));
    runTask(c.state->consultTutor(QStringLiteral("two")));
    // One consultation has ended and the other still waits, so the flag has to follow the number
    // running. If each one simply cleared it at its end, it would drop here and `flips` would
    // begin true, false too early.
    EXPECT_TRUE(c.state->consulting());
    runTask(std::move(slow));
    EXPECT_FALSE(c.state->consulting());
    EXPECT_EQ(flips, (std::vector<bool> { true, false }));
}


TEST(AppStateConsultation, ALookupResultOverTheLimitComesBackAsAnError)
{
    Consult c;
    // The only scripted turn asks for a lookup and is given again for the second question, so both
    // sizes go through the same path. The lookup results get the fake's ordinary answer, which
    // ends the turn.
    ASSERT_TRUE(c.boot({ { "turns", Json::array({ answerWith(requiresTools()) }) } }));
    for (const std::size_t size : { std::size_t(200'000), std::size_t(200'001) }) {
        SCOPED_TRACE(size);
        c.peer->setScript(byType({ { "workspace_request", Json { { "content", std::string(size, 'r') }, { "is_error", false } } } }));
        runTask(c.state->consultTutor(QStringLiteral("why?")));
        const Json result = bodyOf(c.requests("tool_results").back())["results"][0];
        EXPECT_EQ(result["id"], "t1");
        // Exactly 200,000 characters pass unchanged. One more and the whole content is replaced by
        // a fixed text marked as an error, unlike the editor's context, which is cut to its limit
        // and sent.
        if (size == 200'000) {
            EXPECT_EQ(result["content"].get<std::string>().size(), size);
            EXPECT_EQ(result["is_error"], false);
        } else {
            EXPECT_EQ(result["content"], "The result was too large to return.");
            EXPECT_EQ(result["is_error"], true);
        }
    }
}

TEST(AppStateConsultation, TheCurrentSessionIsReusedAndOneMadeAcrossAResetIsNotKept)
{
    Consult c;
    ASSERT_TRUE(c.boot({ { "sessions", Json::array({ Json { { "action", "default" }, { "delay_ms", 400 } },
                                           Json { { "action", "default" } } }) } },
        false));
    // `currentSession` takes its client from the caller, so the test makes one for the running
    // backend. It has to outlive `slow`, which uses it while suspended.
    nubo::BackendClient client(c.state->backendForTesting()->port(), c.token());
    client.expectListenerOwnedBy(c.state->backendForTesting()->pid());
    QCoro::Task<nubo::wire::Session> slow = c.state->currentSession(client);
    ASSERT_TRUE(eventually([&] { return !c.requests("sessions").empty(); }));
    // The language changes while the first session is being made. The caller still gets the en-US
    // session it asked for, but the state does not hold it, or later questions would go on in the
    // old language.
    c.state->setLanguage(vantle::AppLanguage::spanish);
    const nubo::wire::Session served = runTask(std::move(slow));
    EXPECT_EQ(served.spokenLanguage, "en-US");
    EXPECT_FALSE(c.state->sessionForTesting()) << "made before the reset";

    const nubo::wire::Session made = runTask(c.state->currentSession(client));
    EXPECT_EQ(made.spokenLanguage, "es-ES");
    // The third call gets the id of the second, and the count stays at 2: a held session is handed
    // out without a request.
    const nubo::wire::Session again = runTask(c.state->currentSession(client));
    EXPECT_EQ(again.id, made.id);
    EXPECT_EQ(c.requests("sessions").size(), 2u);
}

} // namespace
