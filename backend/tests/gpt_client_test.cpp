// The provider-backed tutor against the fake provider on 127.0.0.1: requests sent, answers read,
// failures told apart.
#include "repositories/tutor/gpt/gpt.h"

#include "fake_provider.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <optional>
#include <thread>

using namespace nubo;
using namespace nubo::testing;
using nlohmann::json;
namespace replies = nubo::testing::replies;

namespace {

constexpr auto kShortStep = std::chrono::milliseconds(400);

std::unique_ptr<tutor::Tutor> makeTutor(const std::string &baseUrl, std::string key = "sk-test-key",
    std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    tutor::gpt::Options options;
    options.apiKey = std::move(key);
    options.baseUrl = baseUrl;
    options.timeout = timeout;
    auto made = tutor::gpt::New(options);
    EXPECT_TRUE(made.ok()) << made.error().message();
    return made.ok() ? std::move(made).value() : nullptr;
}

tutor::Conversation conversation(bool workspace = false)
{
    tutor::Conversation conv;
    conv.request.level = "intermediate";
    conv.request.spokenLanguage = "en-US";
    conv.request.utterance = "what is wrong here?";
    conv.request.workspaceAccess = workspace;
    return conv;
}

ScriptedReply ok(std::string body)
{
    return ScriptedReply { 200, std::move(body) };
}

TEST(GptTutor, CompletedReplyAndTheRequestOnTheWire)
{
    FakeProvider provider("/prefix");
    json action = { { "kind", "highlight_lines" }, { "file_path", "" }, { "start_line", 2 },
        { "end_line", 3 }, { "message", "here" }, { "new_text", "" } };
    json annotation = { { "shape", "box" }, { "x", 10 }, { "y", 20 }, { "width", 30 }, { "height", 40 },
        { "text", "this" } };
    provider.enqueue(Route::Responses,
        ok(replies::completed(replies::replyObject("Look at line 2.", "x is unset on line 2",
            json::array({ action }), json::array({ annotation })))));
    auto tutor = makeTutor(provider.baseUrl() + "//");
    auto conv = conversation();
    const auto outcome = tutor->advance(Context(), conv);
    ASSERT_FALSE(outcome.error) << outcome.error.message();
    ASSERT_TRUE(outcome.step.reply);
    EXPECT_TRUE(outcome.step.toolRequests.empty());
    EXPECT_EQ(outcome.step.reply->text, "Look at line 2.");
    EXPECT_EQ(outcome.step.reply->notes, "x is unset on line 2");
    ASSERT_EQ(outcome.step.reply->actions.size(), 1u);
    EXPECT_EQ(outcome.step.reply->actions[0].kind, "highlight_lines");
    EXPECT_EQ(outcome.step.reply->actions[0].range, (session::LineRange { 2, 3 }));
    EXPECT_EQ(outcome.step.reply->actions[0].message, "here");
    ASSERT_EQ(outcome.step.reply->annotations.size(), 1u);
    EXPECT_EQ(
        outcome.step.reply->annotations[0], (session::ScreenAnnotation { "box", 10, 20, 30, 40, "this" }));
    EXPECT_EQ(outcome.usage.inputTokens, 120);
    EXPECT_EQ(outcome.usage.outputTokens, 30);

    const auto sent = provider.requests(Route::Responses);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].target, "/prefix/v1/responses");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer sk-test-key");
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    EXPECT_EQ(sent[0].headers.count("expect"), 0u);
    EXPECT_EQ(sent[0].json["model"], "gpt-6.1-sol");
    EXPECT_EQ(sent[0].json["reasoning"]["effort"], "low");
    EXPECT_EQ(sent[0].json["max_output_tokens"], 16000);
    EXPECT_FALSE(sent[0].json.contains("tools"));
    EXPECT_EQ(sent[0].json["input"].size(), 1u);
}

TEST(GptTutor, ALargeBodyIsSentWithoutWaitingForContinue)
{
    // Past a size threshold curl would ask "Expect: 100-continue" and wait for a go-ahead that
    // many servers never send.
    FakeProvider provider;
    auto tutor = makeTutor(provider.baseUrl());
    auto conv = conversation();
    conv.request.screenshot
        = session::Screenshot { "image/jpeg", std::vector<std::uint8_t>(1'500'000, 0x5a) };
    const auto outcome = tutor->advance(Context(), conv);
    ASSERT_FALSE(outcome.error) << outcome.error.message();
    const auto sent = provider.requests(Route::Responses);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_GT(sent[0].body.size(), 2'000'000u);
    EXPECT_EQ(sent[0].headers.count("expect"), 0u);
}

struct AnswerCase
{
    const char *name;
    ScriptedReply answer;
    const Sentinel *error; // null: a reply or tool requests
    std::string message; // the error's whole text
};

class GptAnswers : public ::testing::TestWithParam<AnswerCase>
{
};

TEST_P(GptAnswers, MapToStepsOrSentinels)
{
    const AnswerCase &c = GetParam();
    FakeProvider provider;
    provider.enqueue(Route::Responses, c.answer);
    auto tutor = makeTutor(provider.baseUrl());
    auto conv = conversation();
    const auto outcome = tutor->advance(Context(), conv);
    if (!c.error) {
        EXPECT_FALSE(outcome.error) << outcome.error.message();
        return;
    }
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.error.is(*c.error)) << outcome.error.message();
    EXPECT_EQ(outcome.error.message(), c.message);
    EXPECT_EQ(outcome.error.message().find("127.0.0.1"), std::string::npos);
}

const json kReply = replies::replyObject("Try line 4.", "notes");

INSTANTIATE_TEST_SUITE_P(Table, GptAnswers,
    ::testing::Values(AnswerCase { "status429", { 429, R"({"error":{}})" }, &ErrProviderRateLimited,
                          "tutor provider rate limited the request: status 429" },
        AnswerCase { "status503", { 503, "busy", "text/plain" }, &ErrProviderRequestFailed,
            "tutor provider request failed: status 503" },
        AnswerCase { "status401", { 401, R"({"error":{}})" }, &ErrProviderRequestFailed,
            "tutor provider request failed: status 401" },
        AnswerCase { "nonJson200", { 200, "<html>oops</html>", "text/html" }, &ErrSchemaMismatch,
            "tutor returned a payload that does not match the schema" },
        AnswerCase { "arrayBody", ok("[1,2]"), &ErrSchemaMismatch,
            "tutor returned a payload that does not match the schema" },
        AnswerCase { "contentFilter", ok(replies::incomplete("content_filter")), &ErrProviderDeclined,
            "tutor provider declined the request" },
        AnswerCase { "maxTokens", ok(replies::incomplete("max_output_tokens")), &ErrResponseTruncated,
            "tutor response was truncated" },
        AnswerCase { "incompleteNoDetails", ok(replies::incomplete("")), &ErrResponseTruncated,
            "tutor response was truncated" },
        AnswerCase { "otherStatusReadNormally",
            ok(replies::response(
                json::array({ replies::messageItem(kReply.dump()) }), std::nullopt, "in_progress")),
            nullptr, "" },
        AnswerCase {
            "refusal", ok(replies::refusal()), &ErrProviderDeclined, "tutor provider declined the request" },
        AnswerCase { "whitespaceText", ok(replies::response(json::array({ replies::messageItem(" \n\t ") }))),
            &ErrEmptyResponse, "tutor returned an empty response" },
        AnswerCase { "noBreakSpacesOnly",
            ok(replies::response(json::array({ replies::messageItem("\u00a0\u2003\n") }))), &ErrEmptyResponse,
            "tutor returned an empty response" },
        AnswerCase { "noOutput", ok(replies::response(json::array())), &ErrEmptyResponse,
            "tutor returned an empty response" },
        AnswerCase { "replyNotAnObject",
            ok(replies::response(json::array({ replies::messageItem("[\"a\"]") }))), &ErrSchemaMismatch,
            "tutor returned a payload that does not match the schema" },
        AnswerCase { "replyWithTrailingText",
            ok(replies::response(json::array({ replies::messageItem(kReply.dump() + " ok") }))),
            &ErrSchemaMismatch, "tutor returned a payload that does not match the schema" },
        AnswerCase { "replyWrongType",
            ok(replies::response(json::array({ replies::messageItem(R"({"reply":7})") }))),
            &ErrSchemaMismatch, "tutor returned a payload that does not match the schema" },
        AnswerCase { "itemNotAnObject", ok(replies::response(json::array({ "just text" }))),
            &ErrSchemaMismatch, "tutor returned a payload that does not match the schema" },
        AnswerCase { "outputNotAList", ok(R"({"status":"completed","output":{"type":"message"}})"),
            &ErrSchemaMismatch, "tutor returned a payload that does not match the schema" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GptTutor, AnAnswerOverTheSizeCapIsAbandonedAsUnusable)
{
    const std::string reply = replies::completed(kReply);
    constexpr std::size_t kCap = 4096;
    ASSERT_LT(reply.size(), kCap);
    for (const std::size_t size : { kCap, kCap + 1 }) {
        SCOPED_TRACE(size);
        FakeProvider provider;
        // Trailing blanks keep the answer valid JSON at any length.
        provider.enqueue(Route::Responses, ok(reply + std::string(size - reply.size(), ' ')));
        tutor::gpt::Options options;
        options.apiKey = "sk-test-key";
        options.baseUrl = provider.baseUrl();
        options.maxAnswerBytes = kCap;
        auto made = tutor::gpt::New(options);
        ASSERT_TRUE(made.ok());
        auto tutor = std::move(made).value();
        auto conv = conversation();
        const auto outcome = tutor->advance(Context(), conv);
        if (size == kCap) {
            EXPECT_FALSE(outcome.error) << outcome.error.message();
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_TRUE(outcome.error.is(ErrResponseTruncated)) << outcome.error.message();
        }
    }
}

TEST(GptTutor, AReplyOverItsBoundIsTruncatedButAnEditsNewTextIsNot)
{
    EXPECT_EQ(tutor::gpt::replyBound(16000), 65536u); // the default budget: the floor
    EXPECT_EQ(tutor::gpt::replyBound(20000), 80000u);
    EXPECT_EQ(tutor::gpt::replyBound(0), 65536u);

    struct Case
    {
        const char *name;
        std::int64_t maxTokens;
        std::string reply;
        std::string newText;
        bool truncated;
    };
    const std::string prose = [] {
        std::string text;
        while (text.size() < 80000)
            text += "the loop never ends because i is never raised. ";
        return text;
    }();
    const std::string accents = [] {
        std::string text;
        for (int i = 0; i < 32768; ++i)
            text += "\u00e9"; // two bytes each: 65536
        return text;
    }();
    const Case cases[] = {
        { "proseAtTheFloor", 16000, prose.substr(0, 65536), "", false },
        { "proseOverTheFloor", 16000, prose.substr(0, 65537), "", true },
        { "unbrokenAtTheFloor", 16000, std::string(65536, 'x'), "", false },
        { "unbrokenOverTheFloor", 16000, std::string(65537, 'x'), "", true },
        { "bytesNotCharacters", 16000, accents + "x", "", true },
        { "twoByteCharactersAtTheFloor", 16000, accents, "", false },
        { "aLargerBudget", 20000, std::string(80000, 'x'), "", false },
        { "overALargerBudget", 20000, std::string(80001, 'x'), "", true },
        { "aLongEditIsKept", 16000, "Replace the file.", std::string(200000, 'y'), false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeProvider provider;
        json actions = json::array();
        if (!c.newText.empty())
            actions.push_back({ { "kind", "propose_edit" }, { "file_path", "a.py" }, { "start_line", 1 },
                { "end_line", 1 }, { "message", "m" }, { "new_text", c.newText } });
        provider.enqueue(Route::Responses, ok(replies::completed(replies::replyObject(c.reply, "", actions))));
        tutor::gpt::Options options;
        options.apiKey = "sk-test-key";
        options.baseUrl = provider.baseUrl();
        options.maxTokens = c.maxTokens;
        auto made = tutor::gpt::New(options);
        ASSERT_TRUE(made.ok());
        auto tutor = std::move(made).value();
        auto conv = conversation();
        const auto outcome = tutor->advance(Context(), conv);
        if (c.truncated) {
            ASSERT_TRUE(outcome.error);
            EXPECT_TRUE(outcome.error.is(ErrResponseTruncated)) << outcome.error.message();
            continue;
        }
        ASSERT_FALSE(outcome.error) << outcome.error.message();
        ASSERT_TRUE(outcome.step.reply);
        EXPECT_EQ(outcome.step.reply->text, c.reply);
        if (!c.newText.empty()) {
            ASSERT_EQ(outcome.step.reply->actions.size(), 1u);
            EXPECT_EQ(outcome.step.reply->actions[0].newText, c.newText);
        }
    }
}

TEST(GptTutor, ReplySplitOverTwoMessagesIsJoinedBeforeDecoding)
{
    FakeProvider provider;
    provider.enqueue(Route::Responses, ok(replies::splitOverTwoMessages(kReply)));
    auto tutor = makeTutor(provider.baseUrl());
    auto conv = conversation();
    const auto outcome = tutor->advance(Context(), conv);
    ASSERT_FALSE(outcome.error) << outcome.error.message();
    EXPECT_EQ(outcome.step.reply->text, "Try line 4.");
}

TEST(GptTutor, CapitalisedKeysAndMissingUsage)
{
    FakeProvider provider;
    const std::string body = R"({"Status":"completed","OUTPUT":[{"Type":"message","Content":[
        {"TYPE":"output_text","Text":"{\"Reply\":\"Hi.\",\"NOTES\":\"n\",\"Actions\":[{\"Kind\":\"open_file\",\"File_Path\":\"a.py\",\"Start_Line\":3}]}"}]}]})";
    provider.enqueue(Route::Responses, ok(body));
    auto tutor = makeTutor(provider.baseUrl());
    auto conv = conversation();
    const auto outcome = tutor->advance(Context(), conv);
    ASSERT_FALSE(outcome.error) << outcome.error.message();
    EXPECT_EQ(outcome.step.reply->text, "Hi.");
    EXPECT_EQ(outcome.step.reply->notes, "n");
    ASSERT_EQ(outcome.step.reply->actions.size(), 1u);
    EXPECT_EQ(outcome.step.reply->actions[0].filePath, "a.py");
    EXPECT_EQ(outcome.step.reply->actions[0].range.startLine, 3);
    EXPECT_EQ(outcome.usage.inputTokens, 0);
    EXPECT_EQ(outcome.usage.outputTokens, 0);
}

TEST(GptTutor, UsageIsReportedWhenTheStepFails)
{
    FakeProvider provider;
    provider.enqueue(Route::Responses, ok(replies::incomplete("max_output_tokens")));
    auto tutor = makeTutor(provider.baseUrl());
    auto conv = conversation();
    const auto outcome = tutor->advance(Context(), conv);
    EXPECT_TRUE(outcome.error.is(ErrResponseTruncated));
    EXPECT_EQ(outcome.usage.outputTokens, 16000);
}

TEST(GptTutor, FunctionCallsBecomeToolRequestsAndTextIsIgnored)
{
    FakeProvider provider;
    provider.enqueue(Route::Responses,
        ok(replies::response(json::array({
            replies::reasoningItem(),
            replies::messageItem(kReply.dump()),
            replies::functionCall("call_1", "read_file", R"({"path":"src/a.py"})"),
            replies::functionCall("call_2", "search_code", "{not json"),
            replies::functionCall("call_3", "list_files", "{}"),
            replies::functionCall("call_4", "search_code", R"({"Query":"main","glob":5})"),
        }))));
    auto tutor = makeTutor(provider.baseUrl());
    auto conv = conversation(true);
    const auto outcome = tutor->advance(Context(), conv);
    ASSERT_FALSE(outcome.error) << outcome.error.message();
    EXPECT_FALSE(outcome.step.reply);
    const std::vector<session::ToolRequest> expected = {
        { "call_1", "read_file", "src/a.py", "", "" }, { "call_2", "search_code", "", "", "" },
        { "call_3", "list_files", "", "", "" },
        { "call_4", "search_code", "", "", "" }, // a wrong type anywhere leaves the arguments empty
    };
    EXPECT_EQ(outcome.step.toolRequests, expected);
    ASSERT_EQ(provider.requests(Route::Responses).size(), 1u);
    EXPECT_EQ(provider.requests(Route::Responses)[0].json["tools"].size(), 3u);
}

TEST(GptTutor, LaterStepsSendTheTranscriptWithOutputItemsVerbatim)
{
    FakeProvider provider;
    // Odd spacing and capitalised keys must come back exactly as they were sent.
    const std::string reasoning = R"({"Type" : "reasoning","id":"rs_9","encrypted_content":"gAAA<&>=="})";
    const std::string call
        = R"({"type":"function_call","call_id":"c1","name":"read_file","arguments":"{\"path\":\"a.py\"}"})";
    const std::string call2
        = R"({"type":"function_call","call_id":"c2","name":"list_files","arguments":"{}"})";
    provider.enqueue(Route::Responses,
        ok(R"({"status":"completed","output":[ )" + reasoning + " ,\n " + call + "," + call2
            + R"(],"usage":{"input_tokens":5,"output_tokens":6}})"));
    provider.enqueue(Route::Responses, ok(replies::completed(kReply)));
    auto tutor = makeTutor(provider.baseUrl());
    auto conv = conversation(true);
    conv.toolResults = { { "ignored", "first steps send no function outputs", false } };
    auto first = tutor->advance(Context(), conv);
    ASSERT_FALSE(first.error) << first.error.message();
    ASSERT_EQ(first.step.toolRequests.size(), 2u);

    conv.toolResults = { { "c2", "a.py\nb.py", false }, { "c1", "no such file", true } };
    auto second = tutor->advance(Context(), conv);
    ASSERT_FALSE(second.error) << second.error.message();
    ASSERT_TRUE(second.step.reply);

    const auto sent = provider.requests(Route::Responses);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].json["input"].size(), 1u);
    EXPECT_EQ(sent[0].body.find("function_call_output"), std::string::npos);
    const json &input = sent[1].json["input"];
    ASSERT_EQ(input.size(), 6u);
    EXPECT_EQ(input[0], sent[0].json["input"][0]);
    EXPECT_NE(sent[1].body.find(reasoning + "," + call + "," + call2), std::string::npos) << sent[1].body;
    EXPECT_EQ(input[4],
        json({ { "type", "function_call_output" }, { "call_id", "c2" }, { "output", "a.py\nb.py" } }));
    EXPECT_EQ(input[5],
        json({ { "type", "function_call_output" }, { "call_id", "c1" },
            { "output", "error: no such file" } }));
}

TEST(GptTutor, ProviderSlowerThanTheStepLimitTimesOut)
{
    FakeProvider provider;
    ScriptedReply slow = ok(replies::completed(kReply));
    slow.delay = std::chrono::seconds(5);
    provider.enqueue(Route::Responses, slow);
    auto tutor = makeTutor(provider.baseUrl(), "sk-test-key", kShortStep);
    auto conv = conversation();
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = tutor->advance(Context(), conv);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(outcome.error.is(ErrProviderRequestFailed));
    EXPECT_EQ(outcome.error.message(), "tutor provider request failed: timed out");
    EXPECT_LT(elapsed, std::chrono::seconds(3));
    EXPECT_EQ(outcome.usage.inputTokens, 0);
}

TEST(GptTutor, AnEarlierDeadlineOfTheCallerWins)
{
    FakeProvider provider;
    ScriptedReply slow = ok(replies::completed(kReply));
    slow.delay = std::chrono::seconds(5);
    provider.enqueue(Route::Responses, slow);
    auto tutor = makeTutor(provider.baseUrl(), "sk-test-key", std::chrono::seconds(30));
    auto conv = conversation();
    const Context ctx = Context().withDeadline(std::chrono::steady_clock::now() + kShortStep);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(tutor->advance(ctx, conv).error.message(), "tutor provider request failed: timed out");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

    // A deadline already past sends nothing.
    auto conv2 = conversation();
    const Context past = Context().withDeadline(std::chrono::steady_clock::now());
    EXPECT_EQ(tutor->advance(past, conv2).error.message(), "tutor provider request failed: timed out");
    EXPECT_EQ(provider.requests().size(), 1u);
}

TEST(GptTutor, TransportFailuresAreToldApartByPhase)
{
    FakeProvider provider;
    ScriptedReply cut = ok(replies::completed(kReply));
    cut.closeMidBody = true;
    provider.enqueue(Route::Responses, cut);
    ScriptedReply hangUp;
    hangUp.closeWithoutAnswer = true;
    provider.enqueue(Route::Responses, hangUp);
    auto tutor = makeTutor(provider.baseUrl());
    auto conv = conversation();
    EXPECT_EQ(
        tutor->advance(Context(), conv).error.message(), "tutor provider request failed: read response");
    auto conv2 = conversation();
    EXPECT_EQ(
        tutor->advance(Context(), conv2).error.message(), "tutor provider request failed: connection error");

    const std::string closedBase = provider.baseUrl();
    provider.stop();
    auto refused = makeTutor(closedBase);
    auto conv3 = conversation();
    EXPECT_EQ(refused->advance(Context(), conv3).error.message(),
        "tutor provider request failed: connection error");
}

TEST(GptTutor, CancellationAbortsTheTransfer)
{
    FakeProvider provider;
    ScriptedReply slow = ok(replies::completed(kReply));
    slow.delay = std::chrono::seconds(20);
    provider.enqueue(Route::Responses, slow);
    auto tutor = makeTutor(provider.baseUrl());
    CancelSource source;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        source.cancel();
    });
    auto conv = conversation();
    const auto start = std::chrono::steady_clock::now();
    const auto outcome = tutor->advance(source.context(), conv);
    canceller.join();
    EXPECT_EQ(outcome.error.message(), "tutor provider request failed: connection error");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Sets environment variables for one test and puts the old values back.
class EnvironmentOverride
{
public:
    explicit EnvironmentOverride(std::vector<std::pair<std::string, std::optional<std::string>>> values)
    {
        for (auto &[name, value] : values) {
            const char *old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    ~EnvironmentOverride()
    {
        for (const auto &[name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(GptTutor, LoopbackProviderIsReachedPastAProxyFromTheEnvironment)
{
    FakeProvider provider;
    // A proxy would receive the bearer key; this one records nothing, since a proxied request
    // names the whole URL and matches none of its routes.
    FakeProvider proxy;
    const EnvironmentOverride environment(
        { { "http_proxy", proxy.baseUrl() }, { "all_proxy", proxy.baseUrl() },
            { "ALL_PROXY", proxy.baseUrl() }, { "no_proxy", std::nullopt }, { "NO_PROXY", std::nullopt } });
    auto tutor = makeTutor(provider.baseUrl());
    auto conv = conversation();
    const auto outcome = tutor->advance(Context(), conv);
    EXPECT_FALSE(outcome.error) << outcome.error.message();
    EXPECT_EQ(provider.requests().size(), 1u);
}

TEST(GptTutor, AStepLimitBeyondTheClockMeansNoLimitNotOnePassed)
{
    FakeProvider provider;
    for (const auto limit : { std::chrono::milliseconds(std::chrono::hours(24 * 365 * 1000)),
             std::chrono::milliseconds::max() }) {
        auto tutor = makeTutor(provider.baseUrl(), "sk-test-key", limit);
        auto conv = conversation();
        const auto outcome = tutor->advance(Context(), conv);
        EXPECT_FALSE(outcome.error) << outcome.error.message();
    }
    EXPECT_EQ(provider.requests().size(), 2u);
}

TEST(GptTutor, ControlCharactersInKeyOrUrlFailWithoutSending)
{
    FakeProvider provider;
    for (const auto &[key, url] : std::vector<std::pair<std::string, std::string>> {
             { "sk-test\r\nX-Injected: 1", provider.baseUrl() },
             { "sk-test\x7f", provider.baseUrl() },
             { "sk-test", provider.baseUrl() + "/\nx" },
         }) {
        auto tutor = makeTutor(url, key);
        ASSERT_TRUE(tutor);
        auto conv = conversation();
        const auto outcome = tutor->advance(Context(), conv);
        EXPECT_TRUE(outcome.error.is(ErrProviderRequestFailed)) << outcome.error.message();
    }
    EXPECT_TRUE(provider.requests().empty());
}

TEST(GptTutor, NewRefusesABlankKeyAndCleartextToOtherHosts)
{
    const struct
    {
        std::string key;
        std::string url;
        std::string error; // empty: accepted
    } cases[] = {
        { "", "https://api.example.com", "openai.api_key is not configured" },
        { " \t\n", "https://api.example.com", "openai.api_key is not configured" },
        { "sk", "http://api.example.com", "openai.base_url must use https" },
        { "sk", "http://10.0.0.2:8080/v1", "openai.base_url must use https" },
        { "sk", "https://api.example.com/", "" },
        { "sk", "http://127.0.0.1:9/", "" },
        { "sk", "http://localhost:9", "" },
        { "sk", "http://[::1]:9", "" },
        { " sk ", "HTTPS://API.EXAMPLE.COM", "" },
    };
    for (const auto &c : cases) {
        tutor::gpt::Options options;
        options.apiKey = c.key;
        options.baseUrl = c.url;
        auto made = tutor::gpt::New(options);
        if (c.error.empty())
            EXPECT_TRUE(made.ok()) << c.url << ": " << made.error().message();
        else
            EXPECT_EQ(made.ok() ? std::string() : made.error().message(), c.error) << c.url;
    }
}

} // namespace
