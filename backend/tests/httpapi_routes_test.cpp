// The five session routes over loopback against a fake service: strict bodies, every validation
// row, path checks before the body, the mapping of records and of the service's errors.

#include "http_client.h"
#include "test_server.h"

#include "tutoring/transport.h"

#include <nubo/wire/Base64.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace nubo;
using namespace nubo::testing;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const std::string kSessionID = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kTurnID = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// Records what the routes pass in and answers with canned data or with failWith. The server may
// call it from its own threads, so the recording is done under the mutex. Tests read the last*
// fields after the answer has arrived, when the call that wrote them has returned.
class FakeService final : public tutoring::Service
{
public:
    Result<session::Session> createSession(
        const Context &, std::string_view level, std::string_view spokenLanguage) override
    {
        std::lock_guard lock(mutex);
        calls.push_back("createSession");
        // The string_view is copied into a std::string, so the test can still read it after the
        // request's own buffer is gone.
        lastLevel = level;
        lastLanguage = spokenLanguage;
        if (failWith)
            return *failWith;
        return sessionRecord(std::string(level), std::string(spokenLanguage));
    }
    Result<session::Session> getSession(const Context &, const session::Uuid &id) override
    {
        std::lock_guard lock(mutex);
        calls.push_back("getSession");
        lastSession = id;
        if (failWith)
            return *failWith;
        return sessionRecord("advanced", "en");
    }
    // The first lock ends with its block, before the wait below. If it were held during the wait,
    // callCount() would block in the test thread and could not see that the call had begun.
    Result<session::Turn> createTurn(const Context &ctx, const tutoring::CreateTurnInput &input) override
    {
        {
            std::lock_guard lock(mutex);
            calls.push_back("createTurn");
            lastTurn = input;
        }
        if (waitForCancel) {
            // The 3 s cap lets a cancellation that never comes end as a failed expectation instead
            // of a hanging server thread. Within it the context is polled every 5 ms, and the last
            // state seen is left in sawCancel.
            const auto until = std::chrono::steady_clock::now() + 3s;
            while (!ctx.cancelled() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(5ms);
            sawCancel = ctx.cancelled();
            return ErrProviderRequestFailed;
        }
        std::lock_guard lock(mutex);
        if (failWith)
            return *failWith;
        return turnRecord;
    }
    Result<session::Turn> submitToolResults(const Context &, const session::Uuid &sessionId,
        const session::Uuid &turnId, std::vector<session::ToolResult> results) override
    {
        std::lock_guard lock(mutex);
        calls.push_back("submitToolResults");
        lastSession = sessionId;
        lastTurnID = turnId;
        lastResults = std::move(results);
        if (failWith)
            return *failWith;
        return turnRecord;
    }
    Result<voice::Credentials> createRealtimeCredentials(const Context &, const session::Uuid &id) override
    {
        std::lock_guard lock(mutex);
        calls.push_back("createRealtimeCredentials");
        lastSession = id;
        if (failWith)
            return *failWith;
        return voice::Credentials { "ek_secret", 1767225720, "gpt-realtime-2.1",
            "wss://example.test/v1/realtime" };
    }

    // The creation time carries 250 ms on purpose: it has to appear as ".25Z" in the answer, which
    // shows that the trailing zero of the fraction is dropped. The dereferenced parse needs
    // kSessionID to stay a valid UUID.
    static session::Session sessionRecord(std::string level, std::string language)
    {
        session::Session s;
        s.id = *session::Uuid::parse(kSessionID);
        s.level = std::move(level);
        s.spokenLanguage = std::move(language);
        s.createdAt = session::Time(std::chrono::seconds(1767225600)) + std::chrono::milliseconds(250);
        return s;
    }

    std::mutex mutex;
    std::vector<std::string> calls;
    std::string lastLevel, lastLanguage;
    session::Uuid lastSession, lastTurnID;
    std::optional<tutoring::CreateTurnInput> lastTurn;
    std::vector<session::ToolResult> lastResults;
    // Stays set until a test replaces it, so one assignment makes all later calls fail the same
    // way. While it is empty the methods return their canned records.
    std::optional<Error> failWith;
    // The default answer of both turn routes: a completed turn with a reply and all its lists
    // empty. A test may replace it between requests, since the methods return a copy of whatever
    // is stored at the time of the call.
    session::Turn turnRecord = [] {
        session::Turn t;
        t.id = *session::Uuid::parse(kTurnID);
        t.sessionId = *session::Uuid::parse(kSessionID);
        t.status = "completed";
        t.reply = "hi";
        t.createdAt = session::Time(std::chrono::seconds(1767225600));
        return t;
    }();
    bool waitForCancel = false;
    // Atomic because the test polls it without the mutex while the service call may still be
    // running in a server thread.
    std::atomic<bool> sawCancel { false };
};

// One entry of an error answer's "details" list, reduced to the two parts the tables compare.
// Equality is member by member, so whole lists can be compared with EXPECT_EQ, and order counts.
struct FieldCode
{
    std::string field, code;
    bool operator==(const FieldCode &) const = default;
};
// Found by GoogleTest when a comparison fails, so a mismatch prints as "utterance/too_long"
// instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const FieldCode &f)
{
    return os << f.field << "/" << f.code;
}

class RoutesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rate is raised to 6,000,000 a minute, which is 100,000 a second, so the quick run of
        // posts in a table test is not turned away for its speed.
        auto router = buildOrThrow(testConfig({ { "NUBO_API_RATE_PER_MINUTE", "6000000" } }), log.logger,
            [this](server::Router::Group &api) {
                tutoring::newHTTPHandler(api, tutoring::newEndpointSet(service));
            });
        server = std::make_unique<RunningServer>(router);
    }

    // Sends the bearer header with each request, so a test that needs an unauthenticated call has
    // to use fetch directly. A missing answer throws, which GoogleTest reports as a failure of the
    // running test.
    Reply post(const std::string &path, const std::string &body)
    {
        auto reply = fetch(server->port(), "POST", path, bearer(), body);
        if (!reply)
            throw std::runtime_error("no answer");
        return *reply;
    }
    // An answer without "details" gives an empty list, so successful rows can be compared with {}
    // in the same way as failing ones. The body must be a JSON object; anything else throws. The
    // order of the entries is kept as the server sent them.
    static std::vector<FieldCode> details(const Reply &reply)
    {
        std::vector<FieldCode> out;
        auto body = json::parse(reply.body);
        for (const auto &d : body.value("details", json::array()))
            out.push_back({ d["field"], d["code"] });
        return out;
    }
    // Takes the service's mutex, because a request may be in progress while a test polls this. The
    // count grows over the whole test, so the tables compare it with the value from before each
    // request.
    std::size_t callCount()
    {
        std::lock_guard lock(service->mutex);
        return service->calls.size();
    }

    // Members are destroyed in reverse order, so the server goes first, while the service and the
    // log that its handlers use still exist. Keep `server` declared last.
    CapturedLog log;
    std::shared_ptr<FakeService> service = std::make_shared<FakeService>();
    std::unique_ptr<RunningServer> server;
};

// The one detail expected whenever the body as a whole is refused: broken JSON, a wrong type, an
// unknown key or trailing data. CreateSessionTable also uses it to choose the expected message.
const std::vector<FieldCode> kBadBody = { { "body", "invalid_json" } };

TEST_F(RoutesTest, CreateSessionTable)
{
    struct Row
    {
        std::string body;
        int status;
        std::vector<FieldCode> details;
        std::string language; // passed to the service
    };
    // An absent or null spoken_language becomes "pt-BR", but an empty string is a format error. A
    // missing learner_level is reported against its field, while one of the wrong type, such as 1,
    // spoils the whole body. White space around the object is accepted; a second value or a stray
    // "x" after it is not. The row with the byte 0xFF checks that invalid UTF-8 is refused.
    const std::vector<Row> rows = {
        { R"({"learner_level":"beginner"})", 201, {}, "pt-BR" },
        { R"({"learner_level":"advanced","spoken_language":null})", 201, {}, "pt-BR" },
        { R"({"learner_level":"intermediate","spoken_language":"en"})", 201, {}, "en" },
        { R"({"learner_level":"beginner","spoken_language":"es-MX"})", 201, {}, "es-MX" },
        { "  {\"learner_level\":\"beginner\"}\n\t ", 201, {}, "pt-BR" },
        { R"({"learner_level":"Beginner"})", 400, { { "learner_level", "invalid_enum" } }, "" },
        { R"({})", 400, { { "learner_level", "invalid_enum" } }, "" },
        { R"({"learner_level":"beginner","spoken_language":"en-us"})", 400,
            { { "spoken_language", "invalid_format" } }, "" },
        { R"({"learner_level":"beginner","spoken_language":""})", 400,
            { { "spoken_language", "invalid_format" } }, "" },
        { R"({"learner_level":"beginner","spoken_language":"eng"})", 400,
            { { "spoken_language", "invalid_format" } }, "" },
        { R"({"learner_level":"beginner","level":"x"})", 400, kBadBody, "" },
        { R"({"learner_level":"beginner"} {})", 400, kBadBody, "" },
        { R"({"learner_level":"beginner"}x)", 400, kBadBody, "" },
        { "", 400, kBadBody, "" },
        { "[]", 400, kBadBody, "" },
        { "{\"learner_level\":1}", 400, kBadBody, "" },
        { "{\"learner_level\":\"beginner\"", 400, kBadBody, "" },
        { "{\"learner_level\":\"\xff\"}", 400, kBadBody, "" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.body);
        const auto before = callCount();
        auto reply = post("/api/v1/sessions", row.body);
        EXPECT_EQ(reply.status, row.status);
        EXPECT_EQ(details(reply), row.details);
        if (row.status == 201) {
            EXPECT_EQ(callCount(), before + 1);
            EXPECT_EQ(service->lastLanguage, row.language);
            // The text is compared byte for byte, which fixes the alphabetical key order, the
            // final newline and the shortened fraction: 250 ms is written as ".25". A parsed
            // comparison would miss all three.
            EXPECT_EQ(reply.body,
                "{\"created_at\":\"2026-01-01T00:00:00.25Z\",\"id\":\"" + kSessionID
                    + "\",\"learner_level\":\"" + service->lastLevel + "\",\"spoken_language\":\""
                    + row.language + "\"}\n");
        } else {
            EXPECT_EQ(callCount(), before); // nothing reached the service
            const auto body = json::parse(reply.body);
            EXPECT_EQ(body["code"], "invalid_request");
            EXPECT_EQ(body["message"],
                row.details == kBadBody ? "invalid request body" : "request does not match the contract");
        }
    }
}

// `n` counts copies, not bytes: 4000 copies of "é" are 4000 characters but 8000 bytes in UTF-8.
// The limit tests depend on that difference.
std::string repeat(const std::string &s, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// Gives a key with its value but no outer braces, so the caller places it between other members
// and writes the commas. The media type goes in unescaped and need not agree with the data, which
// the mismatch rows use.
std::string screenshot(const std::string &mediaType, std::vector<std::uint8_t> data)
{
    return R"("screenshot":{"media_type":")" + mediaType + R"(","data":")" + wire::base64Encode(data) + "\"}";
}

// `size` must be at least 3, because the leading bytes are overwritten without a check. The rest
// is filler, so only the start of the data marks its type.
std::vector<std::uint8_t> jpeg(std::size_t size)
{
    std::vector<std::uint8_t> data(size, 0x42);
    data[0] = 0xFF, data[1] = 0xD8, data[2] = 0xFF;
    return data;
}

// `size` must be at least 8, the length of the signature copied over the filler. png(9) is
// therefore the signature and one more byte.
std::vector<std::uint8_t> png(std::size_t size)
{
    std::vector<std::uint8_t> data(size, 0x42);
    const std::uint8_t sig[] = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };
    std::copy(std::begin(sig), std::end(sig), data.begin());
    return data;
}

std::string editor(const std::string &fields)
{
    return R"("editor_context":{)" + fields + "}";
}

// The members that make a valid editor context, without braces, so that a row can append an
// optional one starting with a comma. In the raw string "\n" stays as two characters, and the JSON
// parser turns it into a line break.
const std::string kGoodEditor = R"("file_path":"src/a.py","language_id":"python","content":"x = 1\n")";

std::string diagnostic(const std::string &severity = "error", int start = 1, int end = 1,
    const std::string &message = "m", const std::string &source = "")
{
    std::string d = R"({"range":{"start_line":)" + std::to_string(start) + R"(,"end_line":)"
        + std::to_string(end) + R"(},"severity":")" + severity + R"(","message":")" + message + "\"";
    if (!source.empty())
        d += R"(,"source":")" + source + "\"";
    return d + "}";
}

// Returns the array with its brackets; a count of 0 gives "[]". All items are copies of `one`, so
// a row can change the number or the content of the items separately.
std::string diagnostics(std::size_t count, const std::string &one = diagnostic())
{
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i)
        out += (i ? "," : "") + one;
    return out + "]";
}

TEST_F(RoutesTest, CreateTurnTable)
{
    const std::string path = "/api/v1/sessions/" + kSessionID + "/turns";
    const std::string u = R"("utterance":"why?")";
    struct Row
    {
        std::string name;
        std::string body;
        std::vector<FieldCode> details;
    };
    // Most limits come as a pair around the edge. Images of 5,242,880 and 5,242,881 bytes both
    // take 6,990,508 characters in padded base64, so only the decoded size can separate them. The
    // utterance is trimmed first and counted in characters: 4000 "é" between blanks pass, 4001
    // letters do not. Faults are collected rather than stopping at the first, in a fixed order. In
    // "everything at once" the closing bracket of 100 good diagnostics is cut off and a bad one
    // added, making 101 items and two details for the list.
    const std::vector<Row> rows = {
        { "plain", "{" + u + "}", {} },
        { "blank utterance", R"({"utterance":"    "})", { { "utterance", "required" } } },
        { "missing utterance", "{}", { { "utterance", "required" } } },
        { "no-break spaces", R"({"utterance":"\u00a0\u3000"})", { { "utterance", "required" } } },
        { "4000 characters in blanks", R"({"utterance":"  )" + repeat("é", 4000) + "  \"}", {} },
        { "4001 characters", R"({"utterance":")" + repeat("a", 4001) + "\"}",
            { { "utterance", "too_long" } } },
        { "largest screenshot", "{" + u + "," + screenshot("image/jpeg", jpeg(5'242'880)) + "}", {} },
        { "png", "{" + u + "," + screenshot("image/png", png(100)) + "}", {} },
        { "screenshot too large", "{" + u + "," + screenshot("image/jpeg", jpeg(5'242'881)) + "}",
            { { "screenshot.data", "too_large" } } },
        { "empty screenshot", "{" + u + "," + screenshot("image/jpeg", {}) + "}",
            { { "screenshot.data", "required" } } },
        { "jpeg declared png", "{" + u + "," + screenshot("image/png", jpeg(100)) + "}",
            { { "screenshot.data", "media_type_mismatch" } } },
        { "png declared jpeg", "{" + u + "," + screenshot("image/jpeg", png(100)) + "}",
            { { "screenshot.data", "media_type_mismatch" } } },
        { "gif", "{" + u + "," + screenshot("image/gif", jpeg(100)) + "}",
            { { "screenshot.media_type", "invalid_enum" } } },
        { "upper-case media type", "{" + u + "," + screenshot("IMAGE/PNG", png(100)) + "}",
            { { "screenshot.media_type", "invalid_enum" } } },
        { "gif too large", "{" + u + "," + screenshot("image/gif", jpeg(5'242'881)) + "}",
            { { "screenshot.data", "too_large" }, { "screenshot.media_type", "invalid_enum" } } },
        { "good editor",
            "{" + u + ","
                + editor(kGoodEditor + R"(,"selection":{"start_line":2,"end_line":2},"diagnostics":)"
                    + diagnostics(100, diagnostic("hint", 1, 1, "", "")) + "")
                + "}",
            {} },
        { "empty file path", "{" + u + "," + editor(R"("file_path":"","language_id":"c","content":"")") + "}",
            { { "editor_context.file_path", "invalid" } } },
        { "long file path",
            "{" + u + ","
                + editor(R"("file_path":")" + repeat("a", 1025) + R"(","language_id":"c","content":"")")
                + "}",
            { { "editor_context.file_path", "invalid" } } },
        { "NUL in file path",
            "{" + u + "," + editor(R"("file_path":"a\u0000b","language_id":"c","content":"")") + "}",
            { { "editor_context.file_path", "invalid" } } },
        { "empty language", "{" + u + "," + editor(R"("file_path":"a","language_id":"","content":"")") + "}",
            { { "editor_context.language_id", "invalid" } } },
        { "long language",
            "{" + u + ","
                + editor(R"("file_path":"a","language_id":")" + repeat("l", 65) + R"(","content":"")") + "}",
            { { "editor_context.language_id", "invalid" } } },
        { "content too long",
            "{" + u + ","
                + editor(R"("file_path":"a","language_id":"c","content":")" + repeat("x", 200'001) + "\"")
                + "}",
            { { "editor_context.content", "too_long" } } },
        { "selection from 0",
            "{" + u + "," + editor(kGoodEditor + R"(,"selection":{"start_line":0,"end_line":1})") + "}",
            { { "editor_context.selection", "invalid_range" } } },
        { "selection backwards",
            "{" + u + "," + editor(kGoodEditor + R"(,"selection":{"start_line":3,"end_line":2})") + "}",
            { { "editor_context.selection", "invalid_range" } } },
        { "101 diagnostics",
            "{" + u + "," + editor(kGoodEditor + R"(,"diagnostics":)" + diagnostics(101)) + "}",
            { { "editor_context.diagnostics", "too_many" } } },
        { "bad severity",
            "{" + u + "," + editor(kGoodEditor + R"(,"diagnostics":)" + diagnostics(1, diagnostic("Error")))
                + "}",
            { { "editor_context.diagnostics", "invalid_item" } } },
        { "bad range",
            "{" + u + ","
                + editor(kGoodEditor + R"(,"diagnostics":)" + diagnostics(1, diagnostic("error", 2, 1)))
                + "}",
            { { "editor_context.diagnostics", "invalid_item" } } },
        { "long message",
            "{" + u + ","
                + editor(kGoodEditor + R"(,"diagnostics":)"
                    + diagnostics(1, diagnostic("error", 1, 1, repeat("m", 2001))))
                + "}",
            { { "editor_context.diagnostics", "invalid_item" } } },
        { "long source",
            "{" + u + ","
                + editor(kGoodEditor + R"(,"diagnostics":)"
                    + diagnostics(1, diagnostic("error", 1, 1, "m", repeat("s", 101))))
                + "}",
            { { "editor_context.diagnostics", "invalid_item" } } },
        { "everything at once",
            R"({"utterance":"",)" + screenshot("image/gif", jpeg(10)) + ","
                + editor(kGoodEditor + R"(,"diagnostics":)"
                    + diagnostics(100).substr(0, diagnostics(100).size() - 1) + "," + diagnostic("x") + "]")
                + "}",
            { { "utterance", "required" }, { "screenshot.media_type", "invalid_enum" },
                { "editor_context.diagnostics", "too_many" },
                { "editor_context.diagnostics", "invalid_item" } } },
        { "unknown key", "{" + u + R"(,"extra":1})", kBadBody },
        { "unknown nested key", "{" + u + "," + editor(kGoodEditor + R"(,"cursor":1)") + "}", kBadBody },
        { "bad base64", "{" + u + R"(,"screenshot":{"media_type":"image/png","data":"!!"}})", kBadBody },
        { "integer as text",
            "{" + u + "," + editor(kGoodEditor + R"(,"selection":{"start_line":"1","end_line":1})") + "}",
            kBadBody },
        { "trailing value", "{" + u + "} 1", kBadBody },
    };
    for (const auto &row : rows) {
        // The name is traced instead of the body, since some bodies here run to about 7 MB and
        // would flood the output of a failure.
        SCOPED_TRACE(row.name);
        const auto before = callCount();
        auto reply = post(path, row.body);
        EXPECT_EQ(details(reply), row.details);
        EXPECT_EQ(reply.status, row.details.empty() ? 200 : 400);
        // An accepted row must reach the service exactly once and a refused one not at all, so
        // validation has to finish before the call is made.
        EXPECT_EQ(callCount(), before + (row.details.empty() ? 1 : 0));
    }
}

TEST_F(RoutesTest, TurnInputIsMappedForTheService)
{
    const std::string path = "/api/v1/sessions/" + kSessionID + "/turns";
    // The request contradicts itself on purpose: it says that no editor is connected and still
    // sends an editor context. The blanks around "hi" check that the service receives the trimmed
    // text.
    ASSERT_EQ(
        post(path,
            R"({"utterance":"  hi  ","editor_connected":false,)"
                + editor(kGoodEditor + R"(,"diagnostics":[)" + diagnostic("warning", 2, 3, "m") + "]") + "}")
            .status,
        200);
    // A copy is taken because the next post replaces lastTurn.
    auto input = *service->lastTurn;
    EXPECT_EQ(input.sessionId, *session::Uuid::parse(kSessionID));
    EXPECT_EQ(input.utterance, "hi");
    EXPECT_TRUE(input.editorConnected); // an editor context means a connected editor
    EXPECT_FALSE(input.workspaceAccess);
    ASSERT_TRUE(input.editor);
    EXPECT_EQ(input.editor->filePath, "src/a.py");
    ASSERT_EQ(input.editor->diagnostics.size(), 1u);
    // The diagnostic was sent without a source, which reaches the service as an empty string.
    EXPECT_EQ(input.editor->diagnostics[0].source, "");
    EXPECT_EQ(input.editor->diagnostics[0].range, (session::LineRange { 2, 3 }));

    post(path,
        R"({"utterance":"q","editor_connected":false,"workspace_access":true,)"
            + screenshot("image/png", png(9)) + "}");
    input = *service->lastTurn;
    // With no editor context to overrule it, the false sent by the client stands.
    EXPECT_FALSE(input.editorConnected);
    EXPECT_TRUE(input.workspaceAccess);
    ASSERT_TRUE(input.screenshot);
    EXPECT_EQ(input.screenshot->mediaType, "image/png");
    // The nine bytes went through base64 and back, so this checks the decoded data and not only
    // its size.
    EXPECT_EQ(input.screenshot->data, png(9));
    EXPECT_FALSE(input.editor);

    // With editor_connected left out, the service is told true; a client has to send false to say
    // otherwise.
    post(path, R"({"utterance":"q"})");
    EXPECT_TRUE(service->lastTurn->editorConnected);
}

TEST_F(RoutesTest, SubmitToolResultsTable)
{
    const std::string path = "/api/v1/sessions/" + kSessionID + "/turns/" + kTurnID + "/tool-results";
    // Builds a whole request body from `n` copies of one item. All copies share the same id, so
    // the row with sixteen also shows that repeated ids are accepted.
    const auto results = [](std::size_t n, const std::string &one = R"({"id":"c1","content":"x"})") {
        std::string out = R"({"results":[)";
        for (std::size_t i = 0; i < n; ++i)
            out += (i ? "," : "") + one;
        return out + "]}";
    };
    struct Row
    {
        std::string name, body;
        std::vector<FieldCode> details;
    };
    // The list must hold 1 to 16 results, and a missing key counts as an empty list. "empty id"
    // sends two bad items but expects one detail, so invalid_item is reported once for the list
    // and not for each item. As with turns, an unknown key or a wrong type refuses the whole body.
    const std::vector<Row> rows = {
        { "one", results(1), {} },
        { "sixteen", results(16), {} },
        { "largest content", results(1, R"({"id":"c","content":")" + repeat("x", 200'000) + "\"}"), {} },
        { "none", results(0), { { "results", "invalid_length" } } },
        { "missing key", "{}", { { "results", "invalid_length" } } },
        { "seventeen", results(17), { { "results", "invalid_length" } } },
        { "empty id", results(2, R"({"id":"","content":"x"})"), { { "results", "invalid_item" } } },
        { "content too long", results(1, R"({"id":"c","content":")" + repeat("x", 200'001) + "\"}"),
            { { "results", "invalid_item" } } },
        { "unknown key", results(1, R"({"id":"c","content":"x","extra":true})"), kBadBody },
        { "is_error as number", results(1, R"({"id":"c","content":"x","is_error":0})"), kBadBody },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const auto before = callCount();
        auto reply = post(path, row.body);
        EXPECT_EQ(details(reply), row.details);
        EXPECT_EQ(reply.status, row.details.empty() ? 200 : 400);
        EXPECT_EQ(callCount(), before + (row.details.empty() ? 1 : 0));
    }

    // The first result leaves is_error out and must arrive as false; the second sets it. Different
    // ids and contents show that the order is kept.
    post(path, R"({"results":[{"id":"a","content":"1"},{"id":"b","content":"2","is_error":true}]})");
    ASSERT_EQ(service->lastResults.size(), 2u);
    EXPECT_EQ(service->lastResults[0], (session::ToolResult { "a", "1", false }));
    EXPECT_EQ(service->lastResults[1], (session::ToolResult { "b", "2", true }));
    EXPECT_EQ(service->lastTurnID, *session::Uuid::parse(kTurnID));
}

TEST_F(RoutesTest, PathIdsAreCheckedBeforeTheBody)
{
    struct Row
    {
        std::string method, path, field;
    };
    // A bad session id is the only detail even when a good turn id follows it. "%FF" decodes to a
    // byte that is not valid UTF-8, and the path ending in "/" has an empty id; both are answered
    // as bad UUIDs with 400 and not as unknown paths.
    const std::vector<Row> rows = {
        { "GET", "/api/v1/sessions/abc", "session_id" },
        { "POST", "/api/v1/sessions/abc/turns", "session_id" },
        { "POST", "/api/v1/sessions/abc/turns/" + kTurnID + "/tool-results", "session_id" },
        { "POST", "/api/v1/sessions/" + kSessionID + "/turns/abc/tool-results", "turn_id" },
        { "POST", "/api/v1/sessions/abc/realtime", "session_id" },
        { "GET", "/api/v1/sessions/%FF", "session_id" },
        { "GET", "/api/v1/sessions/", "session_id" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path);
        // The body is not JSON, so if it were read before the path the POST routes would answer
        // with "body/invalid_json" and the detail below would differ. fetch is used because the
        // method varies.
        auto reply = fetch(server->port(), row.method, row.path, bearer(), "not json at all");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400);
        EXPECT_EQ(details(*reply), (std::vector<FieldCode> { { row.field, "invalid_uuid" } }));
        EXPECT_EQ(json::parse(reply->body)["details"][0]["message"], row.field + " must be a UUID");
    }
    // Counted over the whole table, so one call that slipped through in any row would show here.
    EXPECT_EQ(callCount(), 0u);
}

TEST_F(RoutesTest, EveryUuidFormNamesTheSameSession)
{
    const auto canonical = *session::Uuid::parse(kSessionID);
    // The forms are canonical, upper case, without hyphens, in braces and with the "urn:uuid:"
    // prefix. All must parse to the same value, so the comparison is made on the parsed id and not
    // on its text.
    for (const std::string &form : { kSessionID, std::string("0F8FAD5B-D9CB-469F-A165-70867728950E"),
             std::string("0f8fad5bd9cb469fa16570867728950e"), "{" + kSessionID + "}",
             "urn:uuid:" + kSessionID }) {
        SCOPED_TRACE(form);
        // Cleared for each form; otherwise the value left by the form before would satisfy the
        // last check even if this request never set it.
        service->lastSession = {};
        auto reply = fetch(server->port(), "GET", "/api/v1/sessions/" + form, bearer());
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(service->lastSession, canonical);
    }
}

TEST_F(RoutesTest, OtherMethodsAndPathsUnderSessionsAre404AfterTheChecks)
{
    for (const auto &[method, path] :
        std::vector<std::pair<std::string, std::string>> { { "GET", "/api/v1/sessions" },
            { "POST", "/api/v1/sessions/" + kSessionID }, { "DELETE", "/api/v1/sessions/" + kSessionID },
            { "GET", "/api/v1/sessions/" + kSessionID + "/realtime" },
            { "POST", "/api/v1/sessions/" + kSessionID + "/other" } }) {
        SCOPED_TRACE(method + " " + path);
        // Without the bearer header even a path that matches no route gives 401, so a caller who
        // is not authenticated cannot learn from the status which paths exist. The same request
        // with the header then gives 404.
        EXPECT_EQ(fetch(server->port(), method, path)->status, 401);
        auto reply = fetch(server->port(), method, path, bearer());
        EXPECT_EQ(reply->status, 404);
        EXPECT_EQ(json::parse(reply->body)["message"], "Not Found");
    }
}

TEST_F(RoutesTest, ServiceErrorsMapToStatusAndCode)
{
    struct Row
    {
        Error error;
        int status;
        std::string code, message;
    };
    // A wrapped error must map like the error it wraps, and the added text ("status 500",
    // "timeout") must not reach the client. Two different errors, a truncated and an empty
    // response, share one code and message with the schema mismatch. An error of no known kind
    // falls to 500, with its own text "disk on fire" left out of the answer.
    const std::vector<Row> rows = {
        { ErrInvalidRequest, 400, "invalid_request", "request does not match the contract" },
        { ErrSessionNotFound, 404, "not_found", "session not found" },
        { ErrTurnNotFound, 404, "not_found", "turn not found or no longer waiting for tool results" },
        { ErrVoiceNotConfigured, 503, "voice_not_configured", "voice is not configured on this backend" },
        { ErrVoiceRequestFailed, 502, "voice_unavailable", "the voice service is unavailable right now" },
        { Error::wrap(ErrVoiceRequestFailed, "status 500"), 502, "voice_unavailable",
            "the voice service is unavailable right now" },
        { ErrProviderRateLimited, 502, "tutor_rate_limited",
            "the nubo is busy right now, try again in a moment" },
        { ErrProviderDeclined, 502, "tutor_refused", "the nubo could not answer that request" },
        { ErrResponseTruncated, 502, "tutor_invalid_response",
            "the nubo gave an unusable answer, try again" },
        { ErrEmptyResponse, 502, "tutor_invalid_response", "the nubo gave an unusable answer, try again" },
        { Error::wrap(ErrSchemaMismatch, "x"), 502, "tutor_invalid_response",
            "the nubo gave an unusable answer, try again" },
        { Error::wrap(ErrProviderRequestFailed, "timeout"), 502, "tutor_unavailable",
            "the nubo is unavailable right now" },
        { Error::other("disk on fire"), 500, "internal_error", "internal error" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.code);
        // Set without the mutex, which works because the previous post has returned and no service
        // call is running. All rows use the turn route, the voice errors too, so the mapping may
        // not depend on the route that failed.
        service->failWith = row.error;
        auto reply = post("/api/v1/sessions/" + kSessionID + "/turns", R"({"utterance":"q"})");
        EXPECT_EQ(reply.status, row.status);
        const auto body = json::parse(reply.body);
        EXPECT_EQ(body["code"], row.code);
        EXPECT_EQ(body["message"], row.message);
        // Even ErrInvalidRequest, which shares its code and message with a failed validation,
        // comes without details when the service returns it.
        EXPECT_FALSE(body.contains("details"));
    }
}

TEST_F(RoutesTest, TurnAnswersCarryEmptyListsAndEditTextsOnlyForEdits)
{
    auto reply = post("/api/v1/sessions/" + kSessionID + "/turns", R"({"utterance":"q"})");
    // Empty lists must be written as [] and empty notes as "", so a client can rely on the keys
    // being there. The creation time has no fraction, so none is printed.
    EXPECT_EQ(reply.body,
        "{\"actions\":[],\"annotations\":[],\"created_at\":\"2026-01-01T00:00:00Z\",\"id\":\"" + kTurnID
            + "\",\"notes\":\"\",\"reply\":\"hi\",\"session_id\":\"" + kSessionID
            + "\",\"status\":\"completed\",\"tool_requests\":[]}\n");

    session::Turn t = service->turnRecord;
    t.status = "requires_tools";
    t.toolRequests
        = { { "c1", "read_file", "src/a.py", "", "" }, { "prefetch_file_list", "list_files", "", "", "" } };
    // The edit has empty texts and the highlight has filled ones, the reverse of what might be
    // expected. The answer must still carry both text keys for the edit and neither for the
    // highlight, so the kind decides and not whether a text is empty.
    t.actions = { { "propose_edit", "a.py", { 1, 2 }, "fix", "", "" },
        { "highlight_lines", "a.py", { 3, 3 }, "see", "n", "o" } };
    t.annotations = { { "box", 10, 20, 30, 40, "here" } };
    service->turnRecord = t;
    reply = post("/api/v1/sessions/" + kSessionID + "/turns", R"({"utterance":"q"})");
    const auto body = json::parse(reply.body);
    // An empty path is left out of a tool request, unlike the empty lists and notes above.
    // Comparing parsed values makes the key order irrelevant here, but an additional key would
    // still fail.
    EXPECT_EQ(body["tool_requests"], json::parse(R"([{"id":"c1","name":"read_file","path":"src/a.py"},
                                                     {"id":"prefetch_file_list","name":"list_files"}])"));
    EXPECT_EQ(
        body["actions"][0], json::parse(R"({"kind":"propose_edit","file_path":"a.py","range":{"start_line":1,
        "end_line":2},"message":"fix","new_text":"","original_text":""})"));
    EXPECT_EQ(body["actions"][1],
        json::parse(R"({"kind":"highlight_lines","file_path":"a.py","range":{"start_line":3,
        "end_line":3},"message":"see"})"));
    EXPECT_EQ(body["annotations"][0],
        json::parse(R"({"shape":"box","x":10,"y":20,"width":30,"height":40,"text":"here"})"));
}

TEST_F(RoutesTest, RealtimeCredentialsAreNotCachedAndTheBodyIsIgnored)
{
    // This route has no input besides the path, so a body that would be refused elsewhere must not
    // matter.
    auto reply = post("/api/v1/sessions/" + kSessionID + "/realtime", "this is not JSON");
    EXPECT_EQ(reply.status, 200);
    // The answer carries a client secret, so caches must not keep it.
    EXPECT_EQ(reply.header("cache-control"), "no-store");
    EXPECT_EQ(reply.body,
        "{\"client_secret\":\"ek_secret\",\"expires_at\":1767225720,\"model\":\"gpt-realtime-2.1\","
        "\"url\":\"wss://example.test/v1/realtime\"}\n");
    service->failWith = Error(ErrVoiceNotConfigured);
    reply = post("/api/v1/sessions/" + kSessionID + "/realtime", "{}");
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(json::parse(reply.body)["code"], "voice_not_configured");
    // Runs after both the successful and the failed request, so neither may have written the
    // secret to the log.
    for (const auto &line : log.lines())
        EXPECT_EQ(line.find("ek_secret"), std::string::npos);
}

TEST_F(RoutesTest, AClientThatGoesAwayCancelsTheServiceCall)
{
    // Must be set before the request is sent, since the service reads it once when the call has
    // been recorded.
    service->waitForCancel = true;
    {
        TestConnection c(server->port());
        c.send(makeRequest(server->port(),
            "POST", "/api/v1/sessions/" + kSessionID + "/turns", bearer(), R"({"utterance":"q"})"));
        // The connection may only close once the call is in progress. Closing at once could end
        // the request before it reaches the service, and then there would be nothing to cancel.
        // Leaving the block destroys `c`, which closes the socket without reading an answer.
        const auto until = std::chrono::steady_clock::now() + 2s;
        while (callCount() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
    }
    // The close is noticed by the server some time later, so the flag is polled. If no
    // cancellation arrives, the service stops waiting by itself and the flag stays false, which
    // fails the test.
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (!service->sawCancel && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(service->sawCancel);
}

// No fraction is printed for a whole second, 120 ms becomes ".12", and 1 ns needs all nine digits.
// The last case shows that only zeros at the end go, while leading ones have to stay.
TEST(FormatTime, DropsTrailingZerosOfTheFraction)
{
    const auto base = session::Time(std::chrono::seconds(1767225600));
    EXPECT_EQ(tutoring::formatTime(base), "2026-01-01T00:00:00Z");
    EXPECT_EQ(tutoring::formatTime(base + std::chrono::milliseconds(120)), "2026-01-01T00:00:00.12Z");
    EXPECT_EQ(tutoring::formatTime(base + std::chrono::nanoseconds(1)), "2026-01-01T00:00:00.000000001Z");
}

} // namespace
