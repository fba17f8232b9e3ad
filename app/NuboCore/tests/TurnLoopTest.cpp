// test-label: qt
#include "FakeBackend.h"

#include <NuboCore/LookupRunner.h>
#include <NuboCore/TurnLoop.h>

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using nlohmann::json;
using nubo::BackendError;
using nubo::wire::ToolRequest;
using nubo::wire::ToolResult;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Runs TurnLoop::ask end to end against a scripted FakeBackendRun and an in-process FakeLookups
// runner. Each test writes its script as JSON, with an array of answers for "turns" and one for
// "tool_results", waits until the client reports healthy, then awaits the loop or takes its error
// through failureOf. The checks compare the returned turn or error with two records: the requests
// the backend run kept and the lookups the fake finished. Waiting for health first means that a
// later failure comes from the turn calls and not from the start-up of the backend.
const std::string kSession = "3f2c9a1e-8b7d-4c6e-9f0a-1b2c3d4e5f60";

// Builds one scripted answer. The turn is dumped to a string because the script carries the body
// as text inside the outer JSON, so the client has to parse it as it would a real response. The
// reply is "done" only for "completed"; any other status gets an empty one.
json turnAnswer(const std::string &id, const std::string &status, json toolRequests = json::array())
{
    return { { "status", 200 },
        { "body",
            json { { "id", id }, { "session_id", kSession }, { "status", status },
                { "tool_requests", toolRequests }, { "reply", status == "completed" ? "done" : "" },
                { "notes", "" }, { "actions", json::array() }, { "annotations", json::array() } }
                .dump() } };
}

// Numbers the requests from 1, so lookups(2) asks for call_1 on file1.py and call_2 on file2.py.
// The tests rely on these ids to pick delays and failures.
json lookups(int count)
{
    json list = json::array();
    for (int i = 1; i <= count; ++i)
        list.push_back({ { "id", "call_" + std::to_string(i) }, { "name", "read_file" },
            { "path", "file" + std::to_string(i) + ".py" } });
    return list;
}

// Answers each lookup after a delay chosen per request id, and notes how many ran at once.
class FakeLookups final : public nubo::LookupRunner
{
public:
    // Keyed by request id; an id that is not listed gets 0 ms.
    std::map<std::string, std::chrono::milliseconds> delays;
    std::vector<std::string> finished;
    int running = 0;
    // High-water mark of `running`. It reaches 3 only if three lookups have started before the
    // first one ends.
    int mostAtOnce = 0;
    bool throwOnSecond = false;

    QCoro::Task<ToolResult> runLookup(ToolRequest request) override
    {
        ++running;
        mostAtOnce = std::max(mostAtOnce, running);
        QTimer timer;
        timer.setSingleShot(true);
        // Even a 0 ms timer has to go through the event loop, so each lookup suspends here and the
        // others get their chance to start.
        timer.start(delays.count(request.id) ? delays[request.id] : 0ms);
        co_await timer;
        // Counted down and recorded before the possible throw, so a failing lookup still appears
        // in `finished` and does not leave `running` too high.
        --running;
        finished.push_back(request.id);
        if (throwOnSecond && request.id == "call_2")
            throw std::runtime_error("editor went away");
        co_return ToolResult { request.id, "contents of " + request.path.value_or("?"), false };
    }
};

nubo::TurnLoop::Question question()
{
    return { kSession, "why does it fail?", std::nullopt, std::nullopt, true, true };
}

// Gives one entry per posting, in the order of the recorded requests. The recorded body is itself
// JSON text, hence the second parse before "results" can be read.
std::vector<json> postedResults(const FakeBackendRun &run)
{
    std::vector<json> out;
    for (const json &request : run.requests()) {
        if (request["route"] == "tool_results")
            out.push_back(json::parse(request["body"].get<std::string>())["results"]);
    }
    return out;
}

TEST(TurnLoop, CompletedAtOnceMakesNoLookup)
{
    FakeBackendRun run(
        json { { "turns", { turnAnswer("00000000-0000-4000-8000-000000000001", "completed") } } }.dump());
    nubo::BackendClient client = run.client();
    ASSERT_TRUE(waitHealthy(client));
    FakeLookups fake;
    const nubo::wire::Turn turn = await(nubo::TurnLoop::ask(client, question(), fake));
    EXPECT_EQ(turn.reply, "done");
    EXPECT_TRUE(fake.finished.empty());
    EXPECT_TRUE(postedResults(run).empty());
}

// The delays make the lookups end as call_3 (0 ms), call_1 (60 ms), call_2 (120 ms), while the
// posting must still list call_1, call_2, call_3.
TEST(TurnLoop, LookupsRunAtOnceAndArePostedInRequestOrder)
{
    const std::string first = "00000000-0000-4000-8000-0000000000a1";
    const std::string second = "00000000-0000-4000-8000-0000000000a2";
    // Two rounds: the turn asks for three lookups, the first posting is answered with one more
    // lookup under a new turn id, and the second posting completes the turn.
    FakeBackendRun run(json { { "turns", { turnAnswer(first, "requires_tools", lookups(3)) } },
        { "tool_results",
            { turnAnswer(second, "requires_tools", lookups(1)), turnAnswer(second, "completed") } } }
                           .dump());
    nubo::BackendClient client = run.client();
    ASSERT_TRUE(waitHealthy(client));
    FakeLookups fake;
    fake.delays = { { "call_1", 60ms }, { "call_2", 120ms }, { "call_3", 0ms } };
    const nubo::wire::Turn turn = await(nubo::TurnLoop::ask(client, question(), fake));
    EXPECT_EQ(turn.status, "completed");
    EXPECT_EQ(fake.mostAtOnce, 3);
    // Only the first three entries are compared, because the second round adds a fourth.
    EXPECT_EQ(std::vector<std::string>(fake.finished.begin(), fake.finished.begin() + 3),
        (std::vector<std::string> { "call_3", "call_1", "call_2" }));

    const auto posted = postedResults(run);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], json::parse(R"([{"id":"call_1","content":"contents of file1.py","is_error":false},
                        {"id":"call_2","content":"contents of file2.py","is_error":false},
                        {"id":"call_3","content":"contents of file3.py","is_error":false}])"));
    // Each posting goes to the turn id of the latest answer.
    std::vector<std::string> paths;
    for (const json &request : run.requests()) {
        if (request["route"] == "tool_results")
            paths.push_back(request["path"]);
    }
    EXPECT_EQ(paths,
        (std::vector<std::string> { "/api/v1/sessions/" + kSession + "/turns/" + first + "/tool-results",
            "/api/v1/sessions/" + kSession + "/turns/" + second + "/tool-results" }));
}

TEST(TurnLoop, AFailingLookupIsPostedAsAnErrorResult)
{
    FakeBackendRun run(json {
        { "turns", { turnAnswer("00000000-0000-4000-8000-000000000001", "requires_tools", lookups(3)) } },
        { "tool_results", { turnAnswer("00000000-0000-4000-8000-000000000002", "completed") } } }
                           .dump());
    nubo::BackendClient client = run.client();
    ASSERT_TRUE(waitHealthy(client));
    FakeLookups fake;
    fake.throwOnSecond = true;
    // A BackendError would escape from this await and fail the test, so reaching the checks shows
    // that the lookup's exception did not end the turn.
    await(nubo::TurnLoop::ask(client, question(), fake));
    const auto posted = postedResults(run);
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0].size(), 3u);
    EXPECT_EQ(posted[0][1]["id"], "call_2");
    EXPECT_EQ(posted[0][1]["is_error"], true);
    // The lookup after the failing one still delivers its normal result.
    EXPECT_EQ(posted[0][2]["is_error"], false);
}

TEST(TurnLoop, SixteenPostingsThenLookupLoop)
{
    // The same unfinished answer stands for the turn and for the postings, so the loop can end
    // only at its own limit. The test counts on this one scripted answer serving all 16 postings.
    const json again = turnAnswer("00000000-0000-4000-8000-000000000003", "requires_tools", lookups(1));
    FakeBackendRun run(json { { "turns", { again } }, { "tool_results", { again } } }.dump());
    nubo::BackendClient client = run.client();
    ASSERT_TRUE(waitHealthy(client));
    FakeLookups fake;
    EXPECT_EQ(failureOf(nubo::TurnLoop::ask(client, question(), fake)), BackendError::lookupLoop());
    EXPECT_EQ(postedResults(run).size(), std::size_t(nubo::TurnLoop::kMaxRounds));
    // Pins the number itself; the check above would still pass if the constant changed.
    EXPECT_EQ(nubo::TurnLoop::kMaxRounds, 16);
}

// The HTTP status is 200, yet the answer asks for tools and names none. The loop must report that
// as a bad response and post nothing.
TEST(TurnLoop, RequiresToolsWithoutLookupsIsABadResponse)
{
    FakeBackendRun run(
        json { { "turns", { turnAnswer("00000000-0000-4000-8000-000000000001", "requires_tools") } } }
            .dump());
    nubo::BackendClient client = run.client();
    ASSERT_TRUE(waitHealthy(client));
    FakeLookups fake;
    EXPECT_EQ(failureOf(nubo::TurnLoop::ask(client, question(), fake)), BackendError::badResponse(200));
    EXPECT_TRUE(postedResults(run).empty());
}

TEST(TurnLoop, BackendErrorsEndTheLoop)
{
    // A refused posting (too many lookups, say) and a failed first call both end the turn.
    FakeBackendRun run(json {
        { "turns", { turnAnswer("00000000-0000-4000-8000-000000000001", "requires_tools", lookups(17)) } },
        { "tool_results",
            { { { "status", 400 },
                { "body",
                    R"({"code":"invalid_request","message":"too many results","request_id":"r"})" } } } } }
                           .dump());
    nubo::BackendClient client = run.client();
    ASSERT_TRUE(waitHealthy(client));
    FakeLookups fake;
    EXPECT_EQ(failureOf(nubo::TurnLoop::ask(client, question(), fake)),
        BackendError::api(400, "invalid_request", "too many results"));
    // All 17 lookups ran before the posting was refused: the count is judged by the backend's
    // answer, not cut down beforehand.
    EXPECT_EQ(fake.finished.size(), 17u);

    // Here the turn call itself gets no answer, as its scripted action is a reset, and the loop
    // must pass that on as unreachable.
    FakeBackendRun down(json { { "turns", { { { "action", "reset" } } } } }.dump());
    nubo::BackendClient other = down.client();
    ASSERT_TRUE(waitHealthy(other));
    EXPECT_EQ(failureOf(nubo::TurnLoop::ask(other, question(), fake)), BackendError::unreachable());
}

} // namespace
