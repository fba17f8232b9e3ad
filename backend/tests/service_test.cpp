/*
 * Drives the tutoring service through whole turns, using the in-memory session repository and
 * fakes for the tutor, voice minter, log and clock. A test queues what the tutor will answer, then
 * calls createTurn, which gives either a completed turn or one with status requires_tools whose
 * lookups the test answers through submitToolResults under the same turn id. Queueing has to come
 * first, because the tutor is called inside those two methods. Test and service share the fakes
 * and the store, so a test can read back what the tutor was sent, what was logged and what was
 * saved. Tests that check expiry or exact latency move the fake clock by hand.
 */
#include "tutoring_fakes.h"

#include "logging/logger.h"
#include "repositories/memory/session_repository.h"
#include "tutoring/service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <future>
#include <thread>

using namespace nubo;
using namespace nubo::tutoring;
using nubo::session::ToolRequest;
using nubo::session::ToolResult;
using nubo::session::Turn;
using nubo::session::Uuid;
using namespace std::chrono_literals;

namespace {

// The refusal texts below are compared word for word with the results the tutor receives, so a
// change of wording in the service has to be repeated here.
const char *const kNoAccess
    = "The learner has not allowed access to the project. Answer from the active file.";
// Sent in place of a forwarded lookup once the turn has used up its rounds;
// EndlessLookupsAreCutOff shows when that happens.
const char *const kNoRounds = "No more lookups are available this turn. Answer now with what you have.";
const char *const kBadPath = "Invalid path. Use a workspace-relative path as returned by list_files.";
const char *const kEmptyQuery = "search_code needs a non-empty query.";
const char *const kUnknownTool = "Unknown tool.";

// ToolRequest is filled by position: id, tool name, path, query, glob. Each of the three helpers
// sets only the argument its tool uses and leaves the others empty, so whole requests can be
// compared with ==.
ToolRequest readFile(std::string id, std::string path)
{
    return { std::move(id), "read_file", std::move(path), {}, {} };
}
// Without a glob this is the listing of the whole project, the same request the service makes by
// itself for the prefetch. With a glob the result is not kept as the project's file list.
ToolRequest listFiles(std::string id, std::string glob = {})
{
    return { std::move(id), "list_files", {}, {}, std::move(glob) };
}
ToolRequest searchCode(std::string id, std::string query)
{
    return { std::move(id), "search_code", {}, std::move(query), {} };
}

// Base fixture with a fresh service, store and set of fakes for each test. Sessions made here have
// no file list, so a turn with workspace access starts with the prefetch; tests that want to reach
// the model directly derive from ListedServiceTest.
class ServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { build({}); }

    // Replaces the store and all fakes together with the service. Sessions, queued replies and log
    // lines from before the call are no longer visible through the fixture, so a test that needs
    // other options calls this before anything else. Without a minter the service gets a null
    // pointer, which is how voice is left unconfigured.
    void build(Options options, bool withMinter = true)
    {
        store = std::make_shared<memory::SessionRepository>();
        tutorFake = std::make_shared<fakes::FakeTutor>();
        minter = withMinter ? std::make_shared<fakes::FakeMinter>() : nullptr;
        log = std::make_shared<fakes::RecordingLog>();
        clock = std::make_shared<fakes::FakeClock>();
        service = newService({ store, tutorFake, minter, log, clock, options });
    }

    // Uses EXPECT_TRUE because the fatal ASSERT macros can only be used in functions that return
    // void. The spoken language is fixed to pt-BR, which the credentials test relies on.
    Uuid newSession(std::string level = "beginner")
    {
        auto s = service->createSession(ctx, level, "pt-BR");
        EXPECT_TRUE(s.ok());
        return s.value().id;
    }

    // A valid turn with no editor context and no screenshot, so an action without a path has no
    // active file to fall back on.
    CreateTurnInput input(const Uuid &id, bool access = false)
    {
        CreateTurnInput in;
        in.sessionId = id;
        in.utterance = "why does it fail?";
        in.workspaceAccess = access;
        in.editorConnected = true;
        return in;
    }

    // Makes src/main.py the active file. Actions that the tutor returns with an empty path are
    // resolved to it, and their line ranges are checked against this content.
    CreateTurnInput withEditor(const Uuid &id, std::string content, bool access = false)
    {
        auto in = input(id, access);
        in.editor = session::EditorContext { "src/main.py", "python", std::move(content), std::nullopt, {} };
        return in;
    }

    // Reads straight from the repository and not through the service, so a check sees what was
    // really saved.
    session::Session stored(const Uuid &id) { return store->get(ctx, id).value(); }

    Context ctx;
    std::shared_ptr<memory::SessionRepository> store;
    std::shared_ptr<fakes::FakeTutor> tutorFake;
    std::shared_ptr<fakes::FakeMinter> minter;
    std::shared_ptr<fakes::RecordingLog> log;
    std::shared_ptr<fakes::FakeClock> clock;
    std::unique_ptr<Service> service;
};

TEST_F(ServiceTest, CreateSessionChecksLevelAndStartsEmpty)
{
    // Levels are matched exactly: a capital letter is enough to be refused. The tests in this
    // suite use beginner, intermediate and advanced as valid levels.
    for (const char *bad : { "Beginner", "", "expert" })
        EXPECT_TRUE(service->createSession(ctx, bad, "en").error().is(ErrInvalidRequest)) << bad;
    auto created = service->createSession(ctx, "advanced", "es-ES");
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(created.value().level, "advanced");
    EXPECT_EQ(created.value().spokenLanguage, "es-ES");
    // Exact equality works only because the fake clock stands still between creation and this
    // check.
    EXPECT_EQ(created.value().createdAt, clock->now());
    auto got = service->getSession(ctx, created.value().id);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value(), created.value());
    EXPECT_TRUE(service->getSession(ctx, Uuid::random()).error().is(ErrSessionNotFound));
}

TEST_F(ServiceTest, RealtimeCredentials)
{
    const auto id = newSession("intermediate");
    // Cancelled before the call on purpose. The fake minter still answers, so the success below
    // shows that the service does not stop on a cancelled context itself but hands it on, and
    // sawCancelled confirms that it arrived.
    CancelSource source;
    source.cancel();
    auto creds = service->createRealtimeCredentials(source.context(), id);
    ASSERT_TRUE(creds.ok());
    EXPECT_EQ(creds.value().clientSecret, "secret");
    ASSERT_EQ(minter->configs.size(), 1u);
    EXPECT_EQ(minter->configs[0].level, "intermediate");
    EXPECT_EQ(minter->configs[0].spokenLanguage, "pt-BR");
    EXPECT_TRUE(minter->sawCancelled);
    EXPECT_TRUE(service->createRealtimeCredentials(ctx, Uuid::random()).error().is(ErrSessionNotFound));

    // A wrapped error still matches its base error through is(), while its message becomes the
    // base text, a colon and the detail.
    minter->error = Error::wrap(ErrVoiceRequestFailed, "status 500");
    auto failed = service->createRealtimeCredentials(ctx, id);
    EXPECT_TRUE(failed.error().is(ErrVoiceRequestFailed));
    EXPECT_EQ(failed.error().message(), "voice provider request failed: status 500");
    // One line after three calls: neither the successful request nor the unknown session writes a
    // "voice credentials" line, only the failed provider request does.
    auto lines = log->withMessage("voice credentials");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Error);
    EXPECT_EQ(lines[0].keys(), (std::vector<std::string> { "error", "session_id" }));
    EXPECT_EQ(lines[0].as<std::string>("error"), "voice provider request failed: status 500");
    EXPECT_EQ(lines[0].as<std::string>("session_id"), id.canonical());
}

TEST_F(ServiceTest, RealtimeWithoutMinterLooksUpTheSessionFirst)
{
    // With no minter, an unknown session must still be reported as such. If the service checked
    // the minter first, the first call below would give ErrVoiceNotConfigured.
    build({}, false);
    EXPECT_TRUE(service->createRealtimeCredentials(ctx, Uuid::random()).error().is(ErrSessionNotFound));
    EXPECT_TRUE(service->createRealtimeCredentials(ctx, newSession()).error().is(ErrVoiceNotConfigured));
}

TEST_F(ServiceTest, BlankUtteranceAndUnknownSession)
{
    const auto id = newSession();
    // The last value contains no ASCII whitespace byte at all, so a blank check limited to ASCII
    // would let it through.
    for (const char *blank : { "", "    ", "\t\n", "\xC2\xA0\xE3\x80\x80" }) {
        auto in = input(id);
        in.utterance = blank;
        EXPECT_TRUE(service->createTurn(ctx, in).error().is(ErrInvalidRequest));
    }
    EXPECT_TRUE(service->createTurn(ctx, input(Uuid::random())).error().is(ErrSessionNotFound));
    // Both kinds of refusal happen before the tutor is asked, so a bad request costs no provider
    // call.
    EXPECT_EQ(tutorFake->callCount(), 0u);
}

TEST_F(ServiceTest, CompletedTurnAppendsHistoryAndLogs)
{
    const auto id = newSession();
    std::string notes;
    // 1500 characters of four bytes each, 6000 bytes in all. Notes are limited to 1200 characters,
    // so 4800 bytes must remain; a limit counted in bytes would keep only 300 characters. The two
    // leading spaces added below must be trimmed before the cut, otherwise they would use up two
    // of the 1200 places.
    for (int i = 0; i < 1500; ++i)
        notes += "\xF0\x9F\x98\x80";
    // The hook runs while the tutor is being called, so the fake time that passes falls inside
    // both the step and the turn, and the logged latencies come out as exactly 250 ms.
    tutorFake->during = [this] { clock->advance(250ms); };
    // The action names no file; the service has to fill in the active one. The last pair is the
    // token usage, input then output, which shows up again in the step's log line.
    tutorFake->reply("  Look at line 2.  ", "  " + notes,
        { { "highlight_lines", "", { 2, 2 }, "here", {}, {} } }, {}, { 120, 30 });
    auto in = withEditor(id, "a\r\nb\r\n");
    in.utterance = "  why?  ";
    CancelSource source;
    auto turn = service->createTurn(source.context(), in);
    ASSERT_TRUE(turn.ok()) << turn.error().message();
    const Turn &t = turn.value();
    EXPECT_EQ(t.status, "completed");
    EXPECT_EQ(t.sessionId, id);
    EXPECT_EQ(t.reply, "Look at line 2.");
    EXPECT_EQ(t.notes, notes.substr(0, 4 * 1200));
    EXPECT_TRUE(t.toolRequests.empty());
    ASSERT_EQ(t.actions.size(), 1u);
    EXPECT_EQ(t.actions[0].filePath, "src/main.py");
    // The clock moved by 250 ms during the tutor call, so equality here means that the turn is
    // stamped after the answer and not when the request came in.
    EXPECT_EQ(t.createdAt, clock->now());

    ASSERT_EQ(tutorFake->calls.size(), 1u);
    const auto &req = tutorFake->calls[0].request;
    // Trimming the utterance serves only to detect a blank one. The tutor and the history get it
    // unchanged, while the reply is trimmed before it is returned and stored.
    EXPECT_EQ(req.utterance, "  why?  ");
    EXPECT_EQ(req.level, "beginner");
    // The first step of a turn carries no tutor state. Later steps of the same turn do, as
    // MismatchedResultsKeepTheTurnWaiting checks.
    EXPECT_FALSE(tutorFake->calls[0].hadState);
    EXPECT_EQ(stored(id).history, (std::vector<session::Exchange> { { "  why?  ", "Look at line 2." } }));

    auto steps = log->withMessage("tutor step");
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].level, LogLevel::Info);
    // Keys are compared as a sequence, so the order of the fields is fixed as well as their names.
    // A new field in the service's log line has to be added here at the same position, and in the
    // JSON logger test further down.
    EXPECT_EQ(steps[0].keys(),
        (std::vector<std::string> { "session_id", "turn_id", "learner_level", "input_tokens", "output_tokens",
            "has_screenshot", "has_editor_context", "workspace_access", "tool_round", "tool_requests",
            "tutor_latency" }));
    EXPECT_EQ(steps[0].as<std::string>("turn_id"), t.id.canonical());
    EXPECT_EQ(steps[0].as<std::int64_t>("input_tokens"), 120);
    EXPECT_EQ(steps[0].as<std::int64_t>("output_tokens"), 30);
    EXPECT_TRUE(steps[0].as<bool>("has_editor_context"));
    EXPECT_DOUBLE_EQ(steps[0].as<double>("tutor_latency"), 250.0);

    // A step line is written per call to the tutor, a turn line once when the turn completes. Here
    // there was one call, so there is one of each.
    auto turns = log->withMessage("tutor turn");
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].keys(),
        (std::vector<std::string> { "session_id", "turn_id", "turn_latency", "tool_rounds", "has_screenshot",
            "actions", "annotations_proposed", "annotations_drawn" }));
    EXPECT_EQ(turns[0].as<std::string>("session_id"), id.canonical());
    EXPECT_DOUBLE_EQ(turns[0].as<double>("turn_latency"), 250.0);
    EXPECT_EQ(turns[0].as<std::int64_t>("actions"), 1);
    // When the policy drops nothing the warning is left out entirely; it is not written with a
    // count of zero.
    EXPECT_TRUE(log->withMessage("policy dropped tutor actions").empty());
}

TEST_F(ServiceTest, DroppedActionsAndAnnotationsArePolicedAndLogged)
{
    const auto id = newSession("beginner");
    auto in = withEditor(id, "one\ntwo\n");
    in.screenshot = session::Screenshot { "image/png", { 1, 2, 3 } };
    tutorFake->reply("ok", "",
        { { "add_comment", "", { 1, 1 }, "hint", {}, {} },
            { "propose_edit", "", { 2, 2 }, "fix", "TWO", "fake" } },
        { { "box", 900, 0, 300, 10, "x" }, { "Box", 0, 0, 5, 5, "" } });
    auto t = service->createTurn(ctx, in);
    ASSERT_TRUE(t.ok());
    ASSERT_EQ(t.value().actions.size(), 1u);
    EXPECT_EQ(t.value().actions[0].originalText, "two");
    ASSERT_EQ(t.value().annotations.size(), 1u);
    EXPECT_EQ(t.value().annotations[0].width, 100);

    auto dropped = log->withMessage("policy dropped tutor actions");
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].level, LogLevel::Warn);
    EXPECT_EQ(dropped[0].keys(), (std::vector<std::string> { "session_id", "dropped_actions" }));
    // One action and one annotation were dropped, yet the count is 1: annotations are not
    // included. Their loss can be seen only by comparing annotations_proposed with
    // annotations_drawn in the turn line.
    EXPECT_EQ(dropped[0].as<std::int64_t>("dropped_actions"), 1);
    auto turn = log->withMessage("tutor turn");
    EXPECT_EQ(turn[0].as<std::int64_t>("annotations_proposed"), 2);
    EXPECT_EQ(turn[0].as<std::int64_t>("annotations_drawn"), 1);
    EXPECT_TRUE(turn[0].as<bool>("has_screenshot"));
}

TEST_F(ServiceTest, ActiveFileWinsOverItsRememberedCopy)
{
    const auto id = newSession("advanced");
    store->updateMemory(ctx, id, [](session::Memory &m) { m.rememberFile("src/main.py", "old\n"); });
    tutorFake->reply("ok", "", { { "propose_edit", "", { 3, 3 }, "fix", "C", {} } });
    auto t = service->createTurn(ctx, withEditor(id, "a\r\nb\r\nc"));
    ASSERT_TRUE(t.ok());
    ASSERT_EQ(t.value().actions.size(), 1u);
    EXPECT_EQ(t.value().actions[0].originalText, "c");
}

TEST_F(ServiceTest, BadRepliesEndTheTurnWithoutHistory)
{
    const auto id = newSession();
    // Not empty as sent, but nothing is left after trimming, which includes whitespace outside
    // ASCII. An empty reply is an error and not a completed turn.
    tutorFake->reply(" \n\xE2\x80\x83 ");
    EXPECT_TRUE(service->createTurn(ctx, input(id)).error().is(ErrEmptyResponse));

    // A failed call can still have used tokens, here 7 input tokens, and the step line must report
    // them.
    tutorFake->fail(Error::wrap(ErrProviderRequestFailed, "timed out"), { 7, 0 });
    auto failed = service->createTurn(ctx, input(id));
    EXPECT_TRUE(failed.error().is(ErrProviderRequestFailed));
    auto steps = log->withMessage("tutor step");
    // The blank reply before this also wrote a step line, at index 0; the tutor was called and
    // answered, even though the turn then failed.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].level, LogLevel::Error);
    // On failure the error is put in front of the usual fields, and the line is raised from info
    // to error level.
    EXPECT_EQ(steps[1].keys().front(), "error");
    EXPECT_EQ(steps[1].as<std::string>("error"), "tutor provider request failed: timed out");
    EXPECT_EQ(steps[1].as<std::int64_t>("input_tokens"), 7);

    // A step that is neither a reply nor lookups.
    tutorFake->push({});
    EXPECT_TRUE(service->createTurn(ctx, input(id)).error().is(ErrEmptyResponse));
    EXPECT_TRUE(stored(id).history.empty());
}

// App results are matched to requests by id, so an empty id or two equal ids within one step
// cannot be answered. The same id in different steps of a turn is fine, as EndlessLookupsAreCutOff
// uses it.
TEST_F(ServiceTest, UnusableCallIdsAreASchemaMismatch)
{
    const auto id = newSession();
    const std::vector<std::vector<ToolRequest>> steps = {
        { readFile("", "a.py") }, { readFile("c1", "a.py"), searchCode("c1", "x") },
        { readFile("c1", "../x"), searchCode("c1", "x") }, // also when one of them would be refused
    };
    for (const auto &requests : steps) {
        tutorFake->lookups(requests);
        // Access is off here, so each of these requests would also be refused by triage. Ids
        // therefore have to be checked first: otherwise the refusals would go back to the tutor
        // and the turn would go on with ambiguous ids.
        EXPECT_TRUE(service->createTurn(ctx, input(id, false)).error().is(ErrSchemaMismatch));
    }
}

TEST_F(ServiceTest, PrefetchThenModel)
{
    const auto id = newSession();
    // With access and no known file list, the service asks the app for a listing before it calls
    // the tutor at all. The turn waits like any other turn with lookups, but the request is the
    // service's own.
    auto first = service->createTurn(ctx, input(id, true));
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value().status, "requires_tools");
    EXPECT_EQ(first.value().toolRequests, (std::vector<ToolRequest> { listFiles("prefetch_file_list") }));
    EXPECT_TRUE(first.value().reply.empty());
    EXPECT_EQ(tutorFake->callCount(), 0u);

    tutorFake->reply("done");
    auto done = service->submitToolResults(
        ctx, id, first.value().id, { { "prefetch_file_list", "a.py\nb.py", false } });
    ASSERT_TRUE(done.ok()) << done.error().message();
    ASSERT_EQ(tutorFake->calls.size(), 1u);
    EXPECT_EQ(tutorFake->calls[0].request.memory.fileList, "a.py\nb.py");
    // The listing reaches the tutor as part of the session memory. The tutor never asked for it,
    // so it must not appear as a tool result, and it does not use up one of the turn's lookup
    // rounds either.
    EXPECT_TRUE(tutorFake->calls[0].toolResults.empty());
    EXPECT_EQ(stored(id).memory.fileList, "a.py\nb.py");
    EXPECT_TRUE(log->withMessage("tutor turn")[0].as<std::int64_t>("tool_rounds") == 0);

    tutorFake->reply("again");
    // The list is now stored in the session, so a second turn with access skips the prefetch and
    // completes in one call.
    auto second = service->createTurn(ctx, input(id, true));
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value().status, "completed");
}

TEST_F(ServiceTest, FailedOrOversizedPrefetchLeavesTheListEmpty)
{
    const auto id = newSession();
    // Two ways to get no usable listing: the app reports an error, or returns 200,001 bytes, which
    // is too large. In both cases the turn still goes on to the tutor. Both answers run on the
    // same session, so the second pass also depends on the first having stored nothing.
    const std::vector<ToolResult> answers = { { "prefetch_file_list", "denied", true },
        { "prefetch_file_list", std::string(200'001, 'a'), false } };
    for (const auto &answer : answers) {
        auto first = service->createTurn(ctx, input(id, true));
        ASSERT_EQ(first.value().toolRequests.size(), 1u);
        tutorFake->reply("done");
        ASSERT_TRUE(service->submitToolResults(ctx, id, first.value().id, { answer }).ok());
        EXPECT_EQ(tutorFake->calls.back().request.memory.fileList, "");
        EXPECT_EQ(stored(id).memory.fileList, "");
    }
    // ...so the next turn with access prefetches again.
    EXPECT_EQ(service->createTurn(ctx, input(id, true)).value().toolRequests.at(0).id, "prefetch_file_list");
}

// Fixture for tests about the tutor's own lookups, where a prefetch would come first and get in
// the way. Sessions are advanced by default, since at beginner level the policy drops some
// actions, such as comments.
class ListedServiceTest : public ServiceTest
{
protected:
    // A session whose file list is known, so turns with access go straight to the model.
    Uuid listedSession(std::string level = "advanced")
    {
        const auto id = newSession(level);
        // Written through the repository, so no turn is run and the tutor's call list and the log
        // stay empty.
        store->updateMemory(ctx, id, [](session::Memory &m) { m.fileList = "a.py"; });
        return id;
    }
};

// A turn that waits for lookups accepts only a set of results whose ids match the requests
// exactly, once each. A wrong set is refused without using up the turn, so the app can submit
// again.
TEST_F(ListedServiceTest, MismatchedResultsKeepTheTurnWaiting)
{
    const auto id = listedSession();
    tutorFake->lookups({ readFile("c1", "a.py"), searchCode("c2", "foo") });
    auto turn = service->createTurn(ctx, input(id, true));
    ASSERT_EQ(turn.value().status, "requires_tools");
    const auto turnId = turn.value().id;

    // All of these go to the same waiting turn, one after another. The valid submission further
    // down succeeds only if none of them removed or changed it.
    const std::vector<std::pair<const char *, std::vector<ToolResult>>> bad = {
        { "TooFew", { { "c1", "x", false } } },
        { "TooMany", { { "c1", "x", false }, { "c2", "y", false }, { "c3", "z", false } } },
        { "Duplicate", { { "c1", "x", false }, { "c1", "y", false } } },
        { "ForeignId", { { "c1", "x", false }, { "zz", "y", false } } },
        { "None", {} },
    };
    for (const auto &[name, results] : bad)
        EXPECT_TRUE(service->submitToolResults(ctx, id, turnId, results).error().is(ErrInvalidRequest))
            << name;
    // The results are right but the session is not. A turn can be found only under its own
    // session, and the failed attempt must not remove it.
    EXPECT_TRUE(
        service->submitToolResults(
                   ctx, Uuid::random(), turnId, { { "c1", "x", false }, { "c2", "y", false } })
            .error()
            .is(ErrTurnNotFound));
    EXPECT_TRUE(service->submitToolResults(ctx, id, Uuid::random(), {}).error().is(ErrTurnNotFound));

    tutorFake->reply("got it");
    // Right ids in another order; used in the order the requests were sent.
    auto done = service->submitToolResults(
        ctx, id, turnId, { { "c2", "a.py:1: foo", false }, { "c1", "x = 1", false } });
    ASSERT_TRUE(done.ok()) << done.error().message();
    // File contents reach the tutor with line numbers, right-aligned to four columns, so that its
    // actions can point to lines. Search results are passed on as they came.
    EXPECT_EQ(tutorFake->calls.back().toolResults,
        (std::vector<ToolResult> { { "c1", "   1| x = 1\n", false }, { "c2", "a.py:1: foo", false } }));
    EXPECT_TRUE(tutorFake->calls.back().hadState);
    // The turn is gone once completed.
    EXPECT_TRUE(service->submitToolResults(ctx, id, turnId, { { "c1", "", false }, { "c2", "", false } })
                    .error()
                    .is(ErrTurnNotFound));
}

TEST_F(ListedServiceTest, ResultsAreProcessedAndRemembered)
{
    const auto id = listedSession();
    // One step with one lookup of each kind that is treated differently: a file with CRLF line
    // ends, a file that is too large, a listing with a glob, a search, and a read that fails in
    // the app.
    tutorFake->lookups({ readFile("r", "src/win.py"), readFile("big", "big.py"), listFiles("g", "*.py"),
        searchCode("s", "foo"), readFile("e", "gone.py") });
    auto turn = service->createTurn(ctx, input(id, true));
    ASSERT_EQ(turn.value().toolRequests.size(), 5u);

    tutorFake->reply("see", "", { { "propose_edit", "src/win.py", { 2, 2 }, "fix", "B", {} } });
    auto done = service->submitToolResults(ctx, id, turn.value().id,
        { { "r", "a\r\nb\r\n", false }, { "big", std::string(200'001, 'x'), false }, { "g", "x.py", false },
            { "s", "src/win.py:2: b", false }, { "e", "not found", true } });
    ASSERT_TRUE(done.ok());
    // CRLF becomes LF before numbering. The text "a\r\nb\r\n" gives three numbered lines, the last
    // one empty, because a line is counted after the final line end. The oversized content is
    // replaced by a short error, so the tutor learns that the read failed, while the app's own
    // error passes through unchanged.
    EXPECT_EQ(tutorFake->calls.back().toolResults,
        (std::vector<ToolResult> { { "r", "   1| a\n   2| b\n   3| \n", false },
            { "big", "The result was too large to return.", true }, { "g", "x.py", false },
            { "s", "src/win.py:2: b", false }, { "e", "not found", true } }));
    const auto memory = stored(id).memory;
    EXPECT_EQ(memory.fileList, "a.py"); // a listing with a glob is not the project's list
    // Only the successful read is remembered. The oversized file and the failed one must leave no
    // entry, or later turns would treat the error text as the file's content.
    EXPECT_EQ(memory.order, (std::vector<std::string> { "src/win.py" }));
    EXPECT_EQ(memory.files.at("src/win.py"), "a\nb\n");
    // The file read this turn may be pointed into, with LF line ends.
    ASSERT_EQ(done.value().actions.size(), 1u);
    EXPECT_EQ(done.value().actions[0].originalText, "b");

    // Remembered files are visible to actions of a later turn without a new read.
    tutorFake->reply("again", "", { { "highlight_lines", "src/win.py", { 1, 2 }, "here", {}, {} } });
    // No editor context and no lookup in this turn: the file's lines can come only from the
    // session memory saved by the turn before.
    auto later = service->createTurn(ctx, input(id, true));
    ASSERT_EQ(later.value().actions.size(), 1u);
    EXPECT_EQ(tutorFake->calls.back().request.memory.files.at("src/win.py"), "a\nb\n");
}

TEST_F(ListedServiceTest, TriageRefusesWithoutARoundTrip)
{
    const auto id = listedSession();
    // Four lookups that can be refused without the app: a blank query, an unknown tool, an
    // absolute path, and a path that climbs out of the workspace although it starts inside it.
    tutorFake->lookups({ searchCode("q1", " \t"), { "u1", "run_shell", {}, {}, {} },
        readFile("p1", "/etc/passwd"), readFile("p2", "a/../../b") });
    // A mixed step. The backslash counts as a path separator, so "..\\x" is refused while "a.py"
    // is sent to the app.
    tutorFake->lookups({ readFile("ok", "a.py"), readFile("bad", "..\\x") });
    auto turn = service->createTurn(ctx, input(id, true));
    ASSERT_TRUE(turn.ok());
    // The first step went straight back with its refusals; the second reached the app.
    ASSERT_EQ(tutorFake->calls.size(), 2u);
    // This happens within the one createTurn call: the step was refused as a whole, so the tutor
    // was called again at once with the refusals as error results, in the order of its requests.
    EXPECT_EQ(tutorFake->calls[1].toolResults,
        (std::vector<ToolResult> { { "q1", kEmptyQuery, true }, { "u1", kUnknownTool, true },
            { "p1", kBadPath, true }, { "p2", kBadPath, true } }));
    EXPECT_EQ(turn.value().toolRequests, (std::vector<ToolRequest> { readFile("ok", "a.py") }));

    tutorFake->reply("fine");
    ASSERT_TRUE(service->submitToolResults(ctx, id, turn.value().id, { { "ok", "x", false } }).ok());
    // Refusals of a step come before the app's results of the same step.
    EXPECT_EQ(tutorFake->calls.back().toolResults,
        (std::vector<ToolResult> { { "bad", kBadPath, true }, { "ok", "   1| x\n", false } }));
    const auto steps = log->withMessage("tutor step");
    // tool_requests counts what the tutor asked for before triage, so it is 4 although none was
    // sent to the app. A step that was refused entirely still uses a round: the steps are numbered
    // 0, 1 and 2, and the turn reports 2 rounds.
    EXPECT_EQ(steps[0].as<std::int64_t>("tool_round"), 0);
    EXPECT_EQ(steps[0].as<std::int64_t>("tool_requests"), 4);
    EXPECT_EQ(steps[2].as<std::int64_t>("tool_round"), 2);
    EXPECT_EQ(log->withMessage("tutor turn")[0].as<std::int64_t>("tool_rounds"), 2);
}

// One lookup, whether the learner allowed access, and the expected outcome.
struct TriageCase
{
    const char *name;
    bool access;
    ToolRequest request;
    const char *refusal; // null: forwarded to the app
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// TriageCase. It makes a failing case print its name in place of raw bytes.
void PrintTo(const TriageCase &c, std::ostream *os)
{
    *os << c.name;
}

class TriageTest : public ListedServiceTest, public ::testing::WithParamInterface<TriageCase>
{
};

// A refused lookup goes back to the tutor, which then uses the queued "answer" and completes the
// turn in two calls. A forwarded one stops the turn at the app, so the queued answer is left
// unused.
TEST_P(TriageTest, FirstRuleThatAppliesDecides)
{
    const auto &c = GetParam();
    const auto id = listedSession();
    tutorFake->lookups({ c.request });
    tutorFake->reply("answer");
    auto turn = service->createTurn(ctx, input(id, c.access));
    ASSERT_TRUE(turn.ok()) << turn.error().message();
    if (!c.refusal) {
        EXPECT_EQ(turn.value().status, "requires_tools");
        // The request is forwarded exactly as the tutor wrote it: "./src//a.py" is not tidied up
        // and the spaces around " foo " are kept.
        EXPECT_EQ(turn.value().toolRequests, std::vector<ToolRequest> { c.request });
        return;
    }
    EXPECT_EQ(turn.value().status, "completed");
    ASSERT_EQ(tutorFake->calls.size(), 2u);
    EXPECT_EQ(
        tutorFake->calls[1].toolResults, (std::vector<ToolResult> { { c.request.id, c.refusal, true } }));
}

// The rules apply in order: access first, then the tool name, then that tool's argument. The
// NoAccess rows break two rules at once to pin that order. For example, "../x" without access
// gives the access text and not the path text. The row names become part of the test names, so
// they must be unique and contain only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, TriageTest,
    ::testing::Values(TriageCase { "NoAccessListFiles", false, listFiles("c"), kNoAccess },
        TriageCase { "NoAccessBeatsBadPath", false, readFile("c", "../x"), kNoAccess },
        TriageCase { "NoAccessBeatsUnknownTool", false, { "c", "shell", {}, {}, {} }, kNoAccess },
        TriageCase { "ReadFileForwarded", true, readFile("c", "src/a.py"), nullptr },
        TriageCase { "ReadFileDotPiecesForwarded", true, readFile("c", "./src//a.py"), nullptr },
        TriageCase { "ReadFileNoPath", true, readFile("c", ""), kBadPath },
        TriageCase { "ReadFileAbsolute", true, readFile("c", "/etc/passwd"), kBadPath },
        TriageCase { "ReadFileDriveLetter", true, readFile("c", "C:\\x.py"), kBadPath },
        TriageCase { "ReadFileParent", true, readFile("c", "a\\..\\..\\b"), kBadPath },
        TriageCase { "ListFilesGlobForwarded", true, listFiles("c", "src/**/*.py"), nullptr },
        TriageCase { "SearchForwarded", true, searchCode("c", " foo "), nullptr },
        TriageCase { "SearchEmpty", true, searchCode("c", ""), kEmptyQuery },
        TriageCase { "SearchUnicodeBlank", true, searchCode("c", "\xE2\x80\x83\n"), kEmptyQuery },
        TriageCase { "UnknownTool", true, { "c", "write_file", "a.py", {}, {} }, kUnknownTool },
        TriageCase { "NameIsCaseSensitive", true, { "c", "Read_File", "a.py", {}, {} }, kUnknownTool }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ListedServiceTest, WithoutAccessEveryLookupIsRefused)
{
    const auto id = listedSession();
    tutorFake->lookups({ listFiles("l") });
    tutorFake->reply("from the active file");
    auto turn = service->createTurn(ctx, input(id, false));
    ASSERT_TRUE(turn.ok());
    EXPECT_EQ(turn.value().status, "completed");
    EXPECT_EQ(tutorFake->calls[1].toolResults, (std::vector<ToolResult> { { "l", kNoAccess, true } }));
}

TEST_F(ListedServiceTest, EndlessLookupsAreCutOff)
{
    const auto id = listedSession();
    tutor::StepOutcome ask;
    ask.step.toolRequests = { searchCode("c", "foo") };
    // A standing answer: each call to the tutor gets the same lookup, so the turn can end only
    // through the service's own limit.
    tutorFake->always = ask;

    auto turn = service->createTurn(ctx, input(id, true));
    ASSERT_EQ(turn.value().status, "requires_tools");
    turn = service->submitToolResults(ctx, id, turn.value().id, { { "c", "hit", false } });
    ASSERT_TRUE(turn.ok());
    ASSERT_EQ(turn.value().status, "requires_tools");
    EXPECT_EQ(tutorFake->callCount(), 2u);

    auto last = service->submitToolResults(ctx, id, turn.value().id, { { "c", "hit", false } });
    EXPECT_TRUE(last.error().is(ErrSchemaMismatch));
    EXPECT_EQ(last.error().message(), "tutor returned a payload that does not match the schema");
    // The default limit is 2 rounds. Calls 1 and 2 are forwarded to the app. Call 3 asks again and
    // is refused with the no-rounds text, and so is call 4. When call 5 still asks for a lookup,
    // the service gives up, so a tutor that never replies costs five calls at most here.
    ASSERT_EQ(tutorFake->calls.size(), 5u);
    EXPECT_EQ(tutorFake->calls[3].toolResults, (std::vector<ToolResult> { { "c", kNoRounds, true } }));
    EXPECT_EQ(tutorFake->calls[4].toolResults, (std::vector<ToolResult> { { "c", kNoRounds, true } }));
    EXPECT_TRUE(stored(id).history.empty());
    // A turn that ends in an error is removed just like a completed one; the same results cannot
    // be submitted again to restart it.
    EXPECT_TRUE(service->submitToolResults(ctx, id, turn.value().id, { { "c", "hit", false } })
                    .error()
                    .is(ErrTurnNotFound));
}

TEST_F(ListedServiceTest, ConfiguredRoundsAndHistory)
{
    build({ 2, 0 }); // max history 2; a round limit of 0 means the default of 2
    const auto id = listedSession();
    tutor::StepOutcome ask;
    ask.step.toolRequests = { searchCode("c", "foo") };
    tutorFake->always = ask;
    auto turn = service->createTurn(ctx, input(id, true));
    // Shows that a configured limit of 0 does not mean no lookups: the second request is still
    // forwarded to the app, as under the default.
    turn = service->submitToolResults(ctx, id, turn.value().id, { { "c", "hit", false } });
    EXPECT_EQ(turn.value().status, "requires_tools");

    // Ends the standing answer so that the replies queued in the loop are what the tutor gives.
    // The turn still waiting from above is discarded by the first new turn of the session.
    tutorFake->always.reset();
    for (int i = 0; i < 3; ++i) {
        tutorFake->reply("r" + std::to_string(i));
        auto in = input(id);
        in.utterance = "u" + std::to_string(i);
        ASSERT_TRUE(service->createTurn(ctx, in).ok());
    }
    // Three exchanges with room for two: the oldest, u0, is removed and the rest keep their order.
    EXPECT_EQ(stored(id).history, (std::vector<session::Exchange> { { "u1", "r1" }, { "u2", "r2" } }));
}

TEST_F(ListedServiceTest, TurnsExpireAfter300Seconds)
{
    const auto id = listedSession();
    tutorFake->lookups({ listFiles("l") });
    auto turn = service->createTurn(ctx, input(id, true));
    clock->advance(300s);
    // Mismatched at exactly 300 s: still waiting.
    EXPECT_TRUE(service->submitToolResults(ctx, id, turn.value().id, {}).error().is(ErrInvalidRequest));
    clock->advance(1s);
    // The ids match this time, so age is the only reason left to refuse. A turn may be exactly 300
    // s old, but not 301 s.
    EXPECT_TRUE(service->submitToolResults(ctx, id, turn.value().id, { { "l", "x", false } })
                    .error()
                    .is(ErrTurnNotFound));
}

TEST_F(ListedServiceTest, AgeCountsFromCreationNotFromTheLastRound)
{
    const auto id = listedSession();
    tutorFake->lookups({ listFiles("l1") });
    tutorFake->lookups({ listFiles("l2") });
    auto turn = service->createTurn(ctx, input(id, true));
    clock->advance(200s);
    // This round succeeds at 200 s and puts the turn back to waiting. At the next submission it is
    // 301 s old counted from creation but only 101 s from this round, so a limit that restarted
    // with each round would still accept it.
    turn = service->submitToolResults(ctx, id, turn.value().id, { { "l1", "x", false } });
    ASSERT_EQ(turn.value().status, "requires_tools");
    clock->advance(101s);
    EXPECT_TRUE(service->submitToolResults(ctx, id, turn.value().id, { { "l2", "x", false } })
                    .error()
                    .is(ErrTurnNotFound));
}

// Starting a turn clears waiting turns under two rules: those of the same session at whatever age,
// and those of other sessions once they are older than 300 s.
TEST_F(ListedServiceTest, NewTurnSweepsSameSessionAndStaleTurns)
{
    const auto a = listedSession();
    const auto b = listedSession();
    const auto c = listedSession();
    tutorFake->lookups({ listFiles("l") });
    const auto oldA = service->createTurn(ctx, input(a, true)).value().id;
    tutorFake->lookups({ listFiles("l") });
    const auto waitingB = service->createTurn(ctx, input(b, true)).value().id;

    // A new turn of the same session makes the waiting one unreachable.
    tutorFake->lookups({ listFiles("l") });
    // No time has passed since the first turn of this session, so it is the new turn and not age
    // that removes it.
    const auto newA = service->createTurn(ctx, input(a, true)).value().id;
    EXPECT_TRUE(
        service->submitToolResults(ctx, a, oldA, { { "l", "x", false } }).error().is(ErrTurnNotFound));

    // b's turn is still live; a turn of c after 301 s sweeps it and newA. To tell a sweep apart from
    // the age check, the clock is then turned back so that age alone would not refuse them.
    clock->advance(301s);
    tutorFake->reply("c");
    ASSERT_TRUE(service->createTurn(ctx, input(c, false)).ok());
    clock->advance(-301s);
    EXPECT_TRUE(
        service->submitToolResults(ctx, b, waitingB, { { "l", "x", false } }).error().is(ErrTurnNotFound));
    EXPECT_TRUE(
        service->submitToolResults(ctx, a, newA, { { "l", "x", false } }).error().is(ErrTurnNotFound));
}

TEST_F(ListedServiceTest, FreshTurnOfAnotherSessionIsNotSwept)
{
    const auto a = listedSession();
    const auto b = listedSession();
    tutorFake->lookups({ listFiles("l") });
    const auto waitingA = service->createTurn(ctx, input(a, true)).value().id;
    // One second below the limit. The turn of b runs the sweep, which must leave a's waiting turn
    // usable although it belongs to another session.
    clock->advance(299s);
    tutorFake->reply("b");
    ASSERT_TRUE(service->createTurn(ctx, input(b, false)).ok());
    tutorFake->reply("a");
    EXPECT_TRUE(service->submitToolResults(ctx, a, waitingA, { { "l", "x", false } }).ok());
}

// Submitting results takes the turn out of the waiting set before the tutor is called. Without
// that, two submissions of the same results could both continue the turn and write the history
// twice.
TEST_F(ListedServiceTest, OneOwnerPerPendingTurn)
{
    const auto id = listedSession();
    tutorFake->lookups({ listFiles("l") });
    const auto turnId = service->createTurn(ctx, input(id, true)).value().id;

    std::mutex m;
    std::condition_variable cv;
    bool entered = false, release = false;
    // Set only after createTurn has returned, since the hook runs in each tutor call and would
    // block that one too. It reports that the call has begun and then holds it; the wait gives up
    // the mutex meanwhile, so the main thread can take it.
    tutorFake->during = [&] {
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    };
    tutorFake->reply("first");
    auto first = std::async(std::launch::async, [&] {
        return service->submitToolResults(ctx, id, turnId, { { "l", "x", false } });
    });
    {
        std::unique_lock lock(m);
        // The second submission is meaningful only once the first is inside the tutor call.
        // Checked earlier, the two would race for the turn and either could win.
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return entered; }));
    }
    // While the first submission is with the model, the turn belongs to it alone.
    EXPECT_TRUE(
        service->submitToolResults(ctx, id, turnId, { { "l", "x", false } }).error().is(ErrTurnNotFound));
    // The store and other sessions are not blocked meanwhile.
    EXPECT_TRUE(service->getSession(ctx, id).ok());
    {
        // The flag is changed under the mutex. Otherwise the waiting thread could test it, miss
        // the change and the notification, and then sleep on.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // Waits for the other thread to finish, which uses the mutex, the condition variable and the
    // flags of this function by reference.
    auto done = first.get();
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(done.value().reply, "first");
}

// Eight sessions run 25 turns each on one service, each turn with one lookup round. Sessions must
// not see each other's waiting turns, and no update of the shared store may be lost.
TEST_F(ListedServiceTest, ManySessionsAtOnce)
{
    constexpr int kThreads = 8;
    constexpr int kTurns = 25;
    // Alternates lookups and replies per conversation, whatever the interleaving of threads.
    class Alternating final : public tutor::Tutor
    {
    public:
        tutor::StepOutcome advance(const Context &, tutor::Conversation &conversation) override
        {
            tutor::StepOutcome out;
            // Decides from the conversation alone: no tool results means the turn has just begun.
            // The class has no members, so the threads can share one object without a lock; a
            // queue of scripted answers would be used up in an unpredictable order.
            if (conversation.toolResults.empty())
                out.step.toolRequests = { readFile("c", "a.py") };
            else
                out.step.reply = tutor::Reply { "r", "", {}, {} };
            return out;
        }
    };
    // A second service on the fixture's store, so that listedSession() and stored() work on the
    // same sessions.
    auto service2 = newService({ store, std::make_shared<Alternating>(), nullptr, log, clock, {} });
    std::vector<Uuid> ids;
    for (int i = 0; i < kThreads; ++i)
        ids.push_back(listedSession());
    std::atomic<int> completed = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The id is copied into the lambda when the thread is created. The loop counter would have
        // changed by the time the thread runs.
        threads.emplace_back([&, id = ids[i]] {
            for (int n = 0; n < kTurns; ++n) {
                auto turn = service2->createTurn(ctx, input(id, true));
                // A failure just ends the thread early. It shows up afterwards as a count of
                // completed turns below the expected 200.
                if (!turn.ok() || turn.value().status != "requires_tools")
                    return;
                auto done = service2->submitToolResults(ctx, id, turn.value().id, { { "c", "x\ny", false } });
                if (done.ok() && done.value().status == "completed")
                    ++completed;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(completed, kThreads * kTurns);
    for (const auto &id : ids) {
        // Each session completed 25 turns and keeps the last 20, the default history limit; the
        // five oldest exchanges are gone.
        EXPECT_EQ(stored(id).history.size(), 20u);
        EXPECT_EQ(stored(id).memory.files.at("a.py"), "x\ny");
    }
}

TEST_F(ListedServiceTest, CancellationReachesTheTutor)
{
    const auto id = listedSession();
    CancelSource source;
    source.cancel();
    // The failure is scripted, since the fake does not react to cancellation by itself. What is
    // tested is that the context reaches the tutor, recorded in cancelled, and that the failed
    // turn leaves no history.
    tutorFake->fail(Error::wrap(ErrProviderRequestFailed, "connection error"));
    EXPECT_TRUE(service->createTurn(source.context(), input(id)).error().is(ErrProviderRequestFailed));
    EXPECT_TRUE(tutorFake->calls[0].cancelled);
    EXPECT_TRUE(stored(id).history.empty());
}

TEST(ServiceRealClock, LatenciesAreMeasuredOnTheSystemClock)
{
    auto store = std::make_shared<memory::SessionRepository>();
    auto tutorFake = std::make_shared<fakes::FakeTutor>();
    auto log = std::make_shared<fakes::RecordingLog>();
    // A null clock makes the service use the system clock, which the comparison with before relies
    // on.
    auto service = newService({ store, tutorFake, nullptr, log, nullptr, {} });
    const Context ctx;
    const auto before = std::chrono::system_clock::now();
    const auto s = service->createSession(ctx, "advanced", "en").value();
    tutorFake->during = [] { std::this_thread::sleep_for(20ms); };
    tutorFake->reply("ok");
    CreateTurnInput in;
    in.sessionId = s.id;
    in.utterance = "hi";
    const auto t = service->createTurn(ctx, in);
    ASSERT_TRUE(t.ok());
    EXPECT_GE(s.createdAt, before);
    EXPECT_GE(t.value().createdAt, s.createdAt);
    // Only lower bounds can be checked, because sleep_for may take longer than asked but not less.
    // Latencies are logged in milliseconds.
    EXPECT_GE(log->withMessage("tutor step").at(0).as<double>("tutor_latency"), 20.0);
    EXPECT_GE(log->withMessage("tutor turn").at(0).as<double>("turn_latency"), 20.0);
}

// The logger is optional. This walks through the places that would write a line with a null
// logger: a successful step, dropped actions, a finished turn, a failed step and a failed
// credentials request.
TEST(ServiceWithoutLogger, EveryLoggedPathStillRuns)
{
    auto store = std::make_shared<memory::SessionRepository>();
    auto tutorFake = std::make_shared<fakes::FakeTutor>();
    auto minter = std::make_shared<fakes::FakeMinter>();
    auto service
        = newService({ store, tutorFake, minter, nullptr, std::make_shared<fakes::FakeClock>(), {} });
    const Context ctx;
    const auto id = service->createSession(ctx, "beginner", "en").value().id;
    CreateTurnInput in;
    in.sessionId = id;
    in.utterance = "hi";
    // A beginner's comment is dropped, so the policy line is written too.
    tutorFake->reply("ok", "", { { "add_comment", "x.py", { 1, 1 }, "m", {}, {} } });
    EXPECT_TRUE(service->createTurn(ctx, in).ok());
    tutorFake->fail(ErrProviderRateLimited);
    EXPECT_TRUE(service->createTurn(ctx, in).error().is(ErrProviderRateLimited));
    minter->error = ErrVoiceRequestFailed;
    EXPECT_TRUE(service->createRealtimeCredentials(ctx, id).error().is(ErrVoiceRequestFailed));
}

// The service's lines as the process's JSON logger writes them, read back.
TEST(ServiceJsonLog, LinesCarryTheirFieldsInOrder)
{
    std::vector<std::string> lines;
    // Collects each finished line in place of writing it out, with a fixed time so the output does
    // not depend on when the test runs.
    logging::Logger logger(
        0, [&](std::string_view line) { lines.emplace_back(line); },
        [] { return std::chrono::system_clock::time_point(); }, [](int) {});
    auto store = std::make_shared<memory::SessionRepository>();
    auto tutorFake = std::make_shared<fakes::FakeTutor>();
    auto minter = std::make_shared<fakes::FakeMinter>();
    auto service = newService({ store, tutorFake, minter, std::make_shared<logging::EventLogAdapter>(logger),
        std::make_shared<fakes::FakeClock>(), {} });
    const Context ctx;
    const auto id = service->createSession(ctx, "beginner", "en").value().id;
    // This one turn produces three lines: the step, the warning about the dropped comment, and the
    // turn. The failed turn and the failed credentials request that follow add one line each,
    // which makes five.
    tutorFake->reply("ok", "", { { "add_comment", "x.py", { 1, 1 }, "m", {}, {} } }, {}, { 5, 6 });
    CreateTurnInput in;
    in.sessionId = id;
    in.utterance = "hi";
    ASSERT_TRUE(service->createTurn(ctx, in).ok());
    tutorFake->fail(ErrProviderRateLimited);
    ASSERT_FALSE(service->createTurn(ctx, in).ok());
    minter->error = ErrVoiceRequestFailed;
    ASSERT_FALSE(service->createRealtimeCredentials(ctx, id).ok());

    // ordered_json keeps the keys in the order they were written. The plain json type sorts them
    // by name, which would hide a change of order.
    auto keysOf = [](const nlohmann::ordered_json &line) {
        std::vector<std::string> keys;
        for (const auto &[key, _] : line.items())
            keys.push_back(key);
        return keys;
    };
    using Keys = std::vector<std::string>;
    const Keys step
        = { "session_id", "turn_id", "learner_level", "input_tokens", "output_tokens", "has_screenshot",
              "has_editor_context", "workspace_access", "tool_round", "tool_requests", "tutor_latency" };
    // Adds the logger's own keys around the service's fields: level and service in front, time and
    // message after them.
    auto framed = [](std::string level, Keys fields) {
        Keys keys = { "level", "service" };
        keys.insert(keys.end(), fields.begin(), fields.end());
        keys.push_back("time");
        keys.push_back("message");
        return std::make_pair(level, keys);
    };
    Keys failedStep = { "error" };
    failedStep.insert(failedStep.end(), step.begin(), step.end());
    const std::vector<std::pair<std::string, Keys>> expected = {
        framed("info", step),
        framed("warn", { "session_id", "dropped_actions" }),
        framed("info",
            { "session_id", "turn_id", "turn_latency", "tool_rounds", "has_screenshot", "actions",
                "annotations_proposed", "annotations_drawn" }),
        framed("error", failedStep),
        framed("error", { "error", "session_id" }),
    };
    // Fatal on purpose, because the loop below indexes both lists with the same counter.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto line = nlohmann::ordered_json::parse(lines[i]);
        EXPECT_EQ(line["level"], expected[i].first) << lines[i];
        EXPECT_EQ(keysOf(line), expected[i].second) << lines[i];
    }
    const auto first = nlohmann::ordered_json::parse(lines[0]);
    EXPECT_EQ(first["message"], "tutor step");
    EXPECT_EQ(first["session_id"], id.canonical());
    EXPECT_EQ(first["input_tokens"], 5);
    EXPECT_EQ(first["has_screenshot"], false);
    // Only the type is checked, so that a latency written as a string would be noticed; its value
    // is covered by the tests with the recording log.
    EXPECT_TRUE(first["tutor_latency"].is_number());
    EXPECT_EQ(nlohmann::ordered_json::parse(lines[1])["dropped_actions"], 1);
    // The error was passed on without added detail, so the line holds just the base message with
    // no colon after it.
    EXPECT_EQ(nlohmann::ordered_json::parse(lines[3])["error"], "tutor provider rate limited the request");
    EXPECT_EQ(nlohmann::ordered_json::parse(lines[4])["message"], "voice credentials");
}

} // namespace
