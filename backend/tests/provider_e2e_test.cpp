// The real nubo-backend as the app runs it (the start contract's five variables, its own working
// folder), pointed at the fake provider: a whole turn with the file-list prefetch and one model
// lookup round, realtime credentials, SIGTERM, and a log that holds neither key nor token.
#include "backend_process.h"
#include "fake_provider.h"
#include "temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <unistd.h>

using namespace nubo::testing;
using nlohmann::json;
namespace replies = nubo::testing::replies;

namespace {

// A long, distinctive value: the searches of the log below can match it only if the key was really
// written there.
const std::string kKey = "sk-proj-e2e-KEY-0123456789abcdef";
// Handed to the process at its start and sent back with each session call, so both sides must use
// this one constant.
const std::string kToken = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";


// Exceptions are switched off, so a body that is not JSON gives a discarded value. Compared with
// an expected object it is simply unequal, and the test reports a failure.
json parse(const HttpAnswer &answer)
{
    return json::parse(answer.body, nullptr, false);
}

// The steps depend on each other: each answer supplies the id or address for the next call, and
// the provider's replies are used up in the order they were queued.
TEST(ProviderEndToEnd, TurnWithLookupsCredentialsAndShutdown)
{
#ifndef NUBO_BACKEND_PROGRAM
    GTEST_SKIP() << "nubo-backend is not built";
#else
    // The path prefix shows that the backend keeps the path of its configured base address; the
    // recorded targets below start with it.
    FakeProvider provider("/openai");
    // The first model step asks for two lookups instead of answering, which makes the turn stop
    // and hand them to the client.
    provider.enqueue(Route::Responses,
        { 200,
            replies::response(json::array({
                replies::reasoningItem("rs_a"),
                replies::functionCall("call_read", "read_file", R"({"path":"src/util.py"})"),
                replies::functionCall("call_find", "search_code", R"({"query":"total"})"),
            })) });
    const json actions = json::array({
        { { "kind", "highlight_lines" }, { "file_path", "" }, { "start_line", 2 }, { "end_line", 9 },
            { "message", "This line adds the prices." }, { "new_text", "" } },
        { { "kind", "add_comment" }, { "file_path", "" }, { "start_line", 1 }, { "end_line", 1 },
            { "message", "not for beginners" }, { "new_text", "" } },
        { { "kind", "highlight_lines" }, { "file_path", "src/util.py" }, { "start_line", 1 },
            { "end_line", 1 }, { "message", "Defined here." }, { "new_text", "" } },
        { { "kind", "highlight_lines" }, { "file_path", "src/unseen.py" }, { "start_line", 1 },
            { "end_line", 1 }, { "message", "never read" }, { "new_text", "" } },
    });
    // Reaches past the grid's edge of 1000 both ways, so the answer must come back smaller.
    const json annotations = json::array({ { { "shape", "box" }, { "x", 900 }, { "y", 950 }, { "width", 300 },
        { "height", 300 }, { "text", "here" } } });
    provider.enqueue(Route::Responses,
        { 200,
            replies::completed(replies::replyObject("What does line 2 add when the list is empty?",
                "total starts unset in src/main.py line 2", actions, annotations)) });
    provider.enqueue(Route::ClientSecrets, { 200, replies::clientSecret("ek_e2e_secret", 1767225720) });

    TempFolder folder { "nubo_e2e" };
    ASSERT_FALSE(folder.path().empty());
    // The added slash at the end must not lead to a double slash in the request target.
    BackendProcess backend(NUBO_BACKEND_PROGRAM, folder.path(), kToken, kKey,
        { { "NUBO_OPENAI_BASE_URL", provider.baseUrl() + "/" } });
    // The process needs time to open its port. Its log is printed on failure, as it is the best
    // hint at why the start failed.
    ASSERT_TRUE(backend.waitUntilHealthy()) << backend.log();

    const auto health = httpRequest("GET", backend.url("/api/v1/health"));
    EXPECT_EQ(parse(health), json({ { "status", "ok" }, { "version", "0.1.0" } }));

    const auto created = httpRequest("POST", backend.url("/api/v1/sessions"), kToken,
        R"({"learner_level":"beginner","spoken_language":"pt-BR"})");
    ASSERT_EQ(created.status, 201) << created.body;
    // A missing id gives an empty string here, which the next check catches before it is built
    // into an address.
    const std::string sessionId = parse(created).value("id", "");
    ASSERT_FALSE(sessionId.empty());
    const std::string sessionUrl = backend.url("/api/v1/sessions/" + sessionId);

    const json turnRequest = {
        { "utterance", "why is the total wrong?" },
        { "workspace_access", true },
        { "editor_connected", true },
        { "editor_context",
            { { "file_path", "src/main.py" }, { "language_id", "python" },
                { "content", "import util\ntotal = total + util.price()\nprint(total)" },
                { "diagnostics", json::array() } } },
        { "screenshot", { { "media_type", "image/png" }, { "data", "iVBORw0KGgo=" } } },
    };
    // This call is expected to return without asking the model: the backend first wants the file
    // list from the client.
    const auto first = httpRequest("POST", sessionUrl + "/turns", kToken, turnRequest.dump());
    ASSERT_EQ(first.status, 200) << first.body;
    const json prefetch = parse(first);
    EXPECT_EQ(prefetch["status"], "requires_tools");
    ASSERT_EQ(prefetch["tool_requests"].size(), 1u);
    EXPECT_EQ(prefetch["tool_requests"][0]["id"], "prefetch_file_list");
    EXPECT_EQ(prefetch["tool_requests"][0]["name"], "list_files");
    // Proves the order: the list is requested before the first model step, so that step can
    // already contain it.
    EXPECT_TRUE(provider.requests(Route::Responses).empty());
    // Both rounds of results go to this one address, since the turn keeps its id while it waits.
    const std::string turnUrl = sessionUrl + "/turns/" + prefetch["id"].get<std::string>() + "/tool-results";

    const json fileList = { { "results",
        json::array({ { { "id", "prefetch_file_list" }, { "content", "src/main.py\nsrc/util.py" },
            { "is_error", false } } }) } };
    const auto second = httpRequest("POST", turnUrl, kToken, fileList.dump());
    ASSERT_EQ(second.status, 200) << second.body;
    const json lookups = parse(second);
    EXPECT_EQ(lookups["status"], "requires_tools");
    ASSERT_EQ(lookups["tool_requests"].size(), 2u);
    EXPECT_EQ(lookups["tool_requests"][0],
        json({ { "id", "call_read" }, { "name", "read_file" }, { "path", "src/util.py" } }));
    EXPECT_EQ(lookups["tool_requests"][1],
        json({ { "id", "call_find" }, { "name", "search_code" }, { "query", "total" } }));

    // Answered in the opposite order to the requests and with CRLF line ends. The input to the
    // model must still follow the order of its own calls, with plain LF.
    const json results = { { "results",
        json::array({
            { { "id", "call_find" }, { "content", "src/main.py:2: total = ..." }, { "is_error", false } },
            { { "id", "call_read" }, { "content", "def price():\r\n    return 3\r\n" },
                { "is_error", false } },
        }) } };
    const auto third = httpRequest("POST", turnUrl, kToken, results.dump());
    ASSERT_EQ(third.status, 200) << third.body;
    const json done = parse(third);
    EXPECT_EQ(done["status"], "completed");
    EXPECT_EQ(done["reply"], "What does line 2 add when the list is empty?");
    EXPECT_EQ(done["notes"], "total starts unset in src/main.py line 2");
    // Stops the test if the count is wrong, because the next lines index into the array.
    ASSERT_EQ(done["actions"].size(), 2u) << done.dump();
    EXPECT_EQ(done["actions"][0]["file_path"], "src/main.py");
    EXPECT_EQ(done["actions"][0]["range"], json({ { "start_line", 2 }, { "end_line", 3 } }));
    EXPECT_EQ(done["actions"][1]["file_path"], "src/util.py");
    ASSERT_EQ(done["annotations"].size(), 1u);
    // From x 900 there are 100 units left, and from y 950 there are 50.
    EXPECT_EQ(done["annotations"][0]["width"], 100);
    EXPECT_EQ(done["annotations"][0]["height"], 50);

    // What the model saw: the file list in its first input, then the lookups answered in the
    // second step after its own output items.
    const auto steps = provider.requests(Route::Responses);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].target, "/openai/v1/responses");
    EXPECT_EQ(steps[0].header("authorization"), "Bearer " + kKey);
    // The newest input item comes last, and its text is the last part of its content.
    const std::string firstText = steps[0].json["input"].back()["content"].back()["text"];
    EXPECT_NE(firstText.find("<file_list>\nsrc/main.py\nsrc/util.py\n</file_list>"), std::string::npos);
    // Six items: the first input, the model's reasoning and two calls, then the two outputs. The
    // reference stays valid because steps lives to the end of the test.
    const json &input = steps[1].json["input"];
    ASSERT_EQ(input.size(), 6u);
    EXPECT_EQ(input[1]["type"], "reasoning");
    // Lines are numbered for the model. The text ends with a line break, so an empty third line
    // appears.
    EXPECT_EQ(input[4],
        json({ { "type", "function_call_output" }, { "call_id", "call_read" },
            { "output", "   1| def price():\n   2|     return 3\n   3| \n" } }));
    EXPECT_EQ(input[5]["call_id"], "call_find");

    const auto credentials = httpRequest("POST", sessionUrl + "/realtime", kToken, "");
    ASSERT_EQ(credentials.status, 200) << credentials.body;
    EXPECT_EQ(credentials.headers.at("cache-control"), "no-store");
    const json secret = parse(credentials);
    EXPECT_EQ(secret["client_secret"], "ek_e2e_secret");
    EXPECT_EQ(secret["expires_at"], 1767225720);
    // The scheme turns from http to ws, and the path prefix of the base address is not carried
    // over.
    EXPECT_EQ(secret["url"],
        "ws://127.0.0.1:" + std::to_string(provider.port()) + "/v1/realtime?model=gpt-realtime-2.1");
    const auto mint = provider.requests(Route::ClientSecrets);
    ASSERT_EQ(mint.size(), 1u);
    EXPECT_EQ(mint[0].target, "/openai/v1/realtime/client_secrets");
    // The session's "pt-BR" is reduced to its language part.
    EXPECT_EQ(mint[0].json["session"]["audio"]["input"]["transcription"]["language"], "pt");

    // The process is stopped before the log is read, so lines written during shutdown are searched
    // too.
    EXPECT_EQ(backend.terminate(), 0);
    const std::string log = backend.log();
    // Also guards the searches after it: an empty log would pass them without proving anything.
    EXPECT_NE(log.find("vantle backend listening"), std::string::npos) << log;
    EXPECT_EQ(log.find(kKey), std::string::npos);
    EXPECT_EQ(log.find(kToken), std::string::npos);
    EXPECT_EQ(log.find("ek_e2e_secret"), std::string::npos);
#endif
}

// Plain http works for the loopback provider above but must be refused for another host, before
// the server answers a health check.
TEST(ProviderEndToEnd, CleartextProviderElsewhereStopsTheStart)
{
#ifndef NUBO_BACKEND_PROGRAM
    GTEST_SKIP() << "nubo-backend is not built";
#else
    TempFolder folder { "nubo_e2e" };
    BackendProcess backend(NUBO_BACKEND_PROGRAM, folder.path(), kToken, kKey,
        { { "NUBO_OPENAI_BASE_URL", "http://api.example.com" } });
    EXPECT_FALSE(backend.waitUntilHealthy(std::chrono::seconds(5)));
    // The process ends by itself with status 1, unlike the 0 of an orderly stop.
    EXPECT_EQ(backend.terminate(), 1);
    const std::string log = backend.log();
    EXPECT_NE(log.find("openai.base_url must use https"), std::string::npos) << log;
    EXPECT_EQ(log.find(kKey), std::string::npos);
#endif
}

} // namespace
