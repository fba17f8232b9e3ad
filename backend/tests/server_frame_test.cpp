// The HTTP frame over loopback: middleware order, catch-alls, the envelope, limits, keep-alive,
// connection limits and time limits, panics and cancellation.

#include "http_client.h"
#include "test_server.h"

#include "httpapi/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <regex>

using namespace nubo;
using namespace nubo::testing;
using namespace std::chrono_literals;

namespace {

// Counters shared by handler threads and the test's thread, hence atomic. The routes hold the
// probe by shared pointer, so it lives as long as any handler that still uses it.
struct Probe
{
    std::atomic<int> waitStarted { 0 };
    std::atomic<int> cancelled { 0 };
    std::atomic<int> finished { 0 };
};

// Returns a function that adds the test's own routes to the API group. Paths are given relative to
// that group: "/echo" is reached as /api/echo.
server::RouteRegistrar testRoutes(std::shared_ptr<Probe> probe)
{
    return [probe](server::Router::Group &api) {
        api.add("POST", "/echo", [](httpapi::Context &ctx) -> httpapi::Outcome {
            const auto &body = ctx.readBody();
            // readBody gives either the text or a failure. The 413 branch uses its own wording,
            // which lets the body limit test tell a refusal made here from one made by the frame
            // before the handler.
            if (auto *failure = std::get_if<httpapi::Failure>(&body)) {
                if (failure->isHTTP(413))
                    httpapi::writeError(ctx, 413, "payload_too_large", "request body is too large");
                else
                    httpapi::writeError(ctx, 400, "invalid_request", "invalid request body");
                return std::nullopt;
            }
            // Answers with the size only, so a body of ten million bytes can be checked without
            // being sent back.
            httpapi::writeJSON(ctx, 200, nlohmann::json { { "size", std::get<std::string>(body).size() } });
            return std::nullopt;
        });
        // Throws instead of returning, to see how the frame turns an exception into an answer.
        api.add(
            "GET", "/boom", [](httpapi::Context &) -> httpapi::Outcome { throw std::runtime_error("boom"); });
        // A handler that runs for about a second unless it is cancelled. The tests on limits,
        // disconnects and shutdown need a request that is surely still running while they act.
        const httpapi::Handler wait = [probe](httpapi::Context &ctx) -> httpapi::Outcome {
            probe->waitStarted++;
            // The bound makes the handler end by itself, so a test in which the cancellation fails
            // to arrive still finishes.
            const auto until = std::chrono::steady_clock::now() + 1000ms;
            while (std::chrono::steady_clock::now() < until && !ctx.cancel().cancelled())
                std::this_thread::sleep_for(5ms);
            // Counted before finished is raised. A test that waits for finished can then read this
            // counter without a race.
            if (ctx.cancel().cancelled())
                probe->cancelled++;
            probe->finished++;
            httpapi::writeJSON(ctx, 200, nlohmann::json::object());
            return std::nullopt;
        };
        api.add("GET", "/wait", wait);
        // The second method lets a test send a body along with the long request.
        api.add("POST", "/wait", wait);
    };
}

// Builds one server per test on demand, since each test chooses its own settings. Calling start is
// the first step: until then there is no server and port has nothing to ask.
class FrameTest : public ::testing::Test
{
protected:
    void start(std::map<std::string, std::string> env = {}, server::ServerOptions options = {})
    {
        // A very high rate keeps the limiter out of tests that are not about it. A test that sets
        // its own value wins.
        if (!env.count("NUBO_API_RATE_PER_MINUTE"))
            env["NUBO_API_RATE_PER_MINUTE"] = "600000";
        server::FrameOptions frame;
        frame.server = options;
        // The limiter's time stands still unless a test moves m_clockMs. Buckets therefore do not
        // refill on a slow machine, and refills can be checked to the millisecond.
        frame.clock = [this] { return m_epoch + std::chrono::milliseconds(m_clockMs.load()); };
        // Runs on a server thread, so the list is locked. emplace_back makes an owned string from
        // the view it is given.
        frame.panicReport = [this](std::string_view report) {
            std::lock_guard lock(m_reportMutex);
            m_reports.emplace_back(report);
        };
        const auto config = testConfig(env);
        // The product's rule: a body with the valid token is read before its handler runs.
        const auto rules = server::serverOptions(config);
        options.readBodyFirst = rules.readBodyFirst;
        options.bodyLimit = rules.bodyLimit;
        // The routes get the fixture's probe, so a test sees what its handlers did.
        m_server = std::make_unique<RunningServer>(buildOrThrow(config, log.logger, testRoutes(probe), frame), options);
    }
    std::uint16_t port() const { return m_server->port(); }

    CapturedLog log;
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    // Read on server threads while the test advances it, hence atomic.
    std::atomic<long> m_clockMs { 0 };
    // Fixed once per fixture, so the server's clock is this point plus the offset and nothing
    // else.
    std::chrono::steady_clock::time_point m_epoch = std::chrono::steady_clock::now();
    std::mutex m_reportMutex;
    std::vector<std::string> m_reports;
    // Declared last and so destroyed first. The server's callbacks use the log, the clock and the
    // report list above, which must outlive it.
    std::unique_ptr<RunningServer> m_server;
};

// Throws if the body is not JSON, which fails the test, so callers can index the result directly.
nlohmann::json envelope(const Reply &reply)
{
    return nlohmann::json::parse(reply.body);
}

// With a burst of 1 the first call takes the only token and fails on authorisation, and the second
// is limited. Health must still answer three times in a row after that.
TEST_F(FrameTest, HealthNeedsNoTokenAndIgnoresTheEmptyBucket)
{
    start({ { "NUBO_API_RATE_PER_MINUTE", "3" } }); // burst 1
    EXPECT_EQ(fetch(port(), "GET", "/api/v1/x")->status, 401);
    EXPECT_EQ(fetch(port(), "GET", "/api/v1/x")->status, 429);
    for (int i = 0; i < 3; ++i) {
        auto reply = fetch(port(), "GET", "/api/v1/health");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        EXPECT_EQ(reply->body, "{\"status\":\"ok\",\"version\":\"0.1.0\"}\n");
        EXPECT_EQ(reply->header("content-type"), "application/json");
        // The server made this id itself, because the request brought none.
        EXPECT_TRUE(std::regex_match(reply->header("x-request-id"), std::regex("[A-Za-z]{32}")));
    }
}

// Without a token, anything under /api answers 401 whether or not a route exists; with one, a
// missing route shows as 404. "/elsewhere" and "/apix" lie outside the group, so they give 404
// without a token. A known path with another method is treated as not found, not as 405.
TEST_F(FrameTest, UnmatchedRequestsUnderApiPassTheChecksFirst)
{
    start();
    struct Row
    {
        std::string method, target;
        bool token;
        int status;
    };
    // 8005 characters: long, but still within what the server accepts as a request head, so it
    // must get the usual answers.
    const std::string longPath = "/api/" + std::string(8000, 'a');
    const std::vector<Row> rows = {
        { "GET", "/api/v2/x", false, 401 },
        { "GET", "/api/v2/x", true, 404 },
        { "POST", "/api/v1/health", false, 401 },
        { "POST", "/api/v1/health", true, 404 },
        { "OPTIONS", "/api/v1/health", true, 404 },
        { "BREW", "/api/v1/health", false, 401 },
        { "BREW", "/api/v1/health", true, 404 },
        { "GET", "/api", false, 401 },
        { "GET", "/api/%FF", false, 401 },
        { "GET", "/api/%FF", true, 404 },
        { "GET", longPath, false, 401 },
        { "GET", longPath, true, 404 },
        { "GET", "/elsewhere", false, 404 },
        { "GET", "/apix", false, 404 },
    };
    for (const auto &row : rows) {
        // The target is cut for the trace, or the long path would fill the output.
        SCOPED_TRACE(row.method + " " + row.target.substr(0, 40));
        auto reply = fetch(
            port(), row.method, row.target, row.token ? bearer() : std::map<std::string, std::string> {});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, row.status);
        const auto body = envelope(*reply);
        if (row.status == 401) {
            EXPECT_EQ(body["code"], "unauthorized");
            EXPECT_EQ(body["message"], "missing or invalid device token");
        } else {
            EXPECT_EQ(body["code"], "not_found");
            EXPECT_EQ(body["message"], "Not Found");
        }
        EXPECT_FALSE(body.contains("details"));
        EXPECT_EQ(body["request_id"], reply->header("x-request-id"));
    }
    // The path with the byte FF is not valid UTF-8 once decoded, yet each log line has to stay
    // parseable JSON.
    for (const auto &line : log.lines())
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
}

// HEAD is not served by the health route registered for GET, so it falls through to the token
// check and gets 401. What matters is that no body bytes follow the header.
TEST_F(FrameTest, HeadGetsTheStatusWithoutABody)
{
    start();
    TestConnection c(port());
    c.send(makeRequest(port(), "HEAD", "/api/v1/health"));
    auto reply = c.read(5s, true);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 401);
    EXPECT_TRUE(reply->body.empty());
    // The connection stays in step: the next answer is read whole.
    c.send(makeRequest(port(), "GET", "/api/v1/health"));
    auto next = c.read();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
}

// An id from the client is kept if it is fit to use, else a new one of 32 letters replaces it. The
// id in the header and the one in the envelope must agree either way.
TEST_F(FrameTest, RequestIdIsEchoedOrMade)
{
    start();
    auto given = fetch(port(), "GET", "/api/v1/x", { { "X-Request-Id", "abc" } });
    EXPECT_EQ(given->header("x-request-id"), "abc");
    EXPECT_EQ(envelope(*given)["request_id"], "abc");

    // An empty header counts as none.
    auto empty = fetch(port(), "GET", "/api/v1/x", { { "X-Request-Id", "" } });
    EXPECT_TRUE(std::regex_match(empty->header("x-request-id"), std::regex("[A-Za-z]{32}")));
    EXPECT_EQ(envelope(*empty)["request_id"], empty->header("x-request-id"));

    // Only a short id of safe characters is kept: anything else would land in every log line.
    const std::string safe128 = std::string(125, 'a') + "._-";
    const std::vector<std::pair<std::string, bool>> rows = {
        { safe128, true },
        { "Z9.z_0-", true },
        { safe128 + "b", false },
        { std::string(60'000, 'a'), false },
        { "a\"}{\\", false },
        { "a\xff\xfe", false },
        { "two words", false },
    };
    for (const auto &[id, kept] : rows) {
        SCOPED_TRACE(id.substr(0, 20));
        auto reply = fetch(port(), "GET", "/api/v1/x", { { "X-Request-Id", id } });
        ASSERT_TRUE(reply);
        // Read once and compared with the envelope and the log, so a replaced id has to be the
        // same in all three places.
        const std::string used = reply->header("x-request-id");
        if (kept)
            EXPECT_EQ(used, id);
        else
            EXPECT_TRUE(std::regex_match(used, std::regex("[A-Za-z]{32}"))) << used;
        EXPECT_EQ(envelope(*reply)["request_id"], used);
        const auto lines = log.withMessage("request");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back()["request_id"], used);
    }
}

// The presence of the parameter decides, not its value: "pretty=0" indents too. In the first
// request it comes second, so it is found anywhere in the query.
TEST_F(FrameTest, PrettyIndentsByTwoSpaces)
{
    start();
    auto reply = fetch(port(), "GET", "/api/v1/health?x=1&pretty");
    EXPECT_EQ(reply->body, "{\n  \"status\": \"ok\",\n  \"version\": \"0.1.0\"\n}\n");
    auto withValue = fetch(port(), "GET", "/api/v1/health?pretty=0");
    EXPECT_EQ(withValue->body, reply->body);
}

// The path has no route, so 404 means that the token was accepted and 401 that it was not. The
// scheme is compared with its case and takes exactly one space.
TEST_F(FrameTest, OnlyTheExactBearerFormPasses)
{
    start();
    const std::string token = kToken;
    const std::vector<std::pair<std::string, int>> rows = {
        { "Bearer " + token, 404 },
        { "bearer " + token, 401 },
        { "Bearer  " + token, 401 },
        { "Bearer", 401 },
        { token, 401 },
        { "Bearer " + token + "x", 401 },
        // Trailing blanks are optional white space around the field value, not part of it.
        { "Bearer " + token + " ", 404 },
        { "Bearer " + token.substr(1), 401 },
    };
    for (const auto &[value, status] : rows) {
        SCOPED_TRACE(value);
        EXPECT_EQ(fetch(port(), "GET", "/api/v1/x", { { "Authorization", value } })->status, status);
    }
    // Only the first Authorization header counts.
    TestConnection c(port());
    // Written by hand because the helper takes a map, which cannot hold the same header twice.
    c.send("GET /api/v1/x HTTP/1.1\r\nHost: " + hostFor(port()) + "\r\nAuthorization: Bearer wrong\r\nAuthorization: Bearer "
        + token + "\r\n\r\n");
    EXPECT_EQ(c.read()->status, 401);
    // The same two headers the other way round: now the valid one comes first and the request
    // passes.
    c.send("GET /api/v1/x HTTP/1.1\r\nHost: " + hostFor(port()) + "\r\nAuthorization: Bearer " + token
        + "\r\nAuthorization: Bearer wrong\r\n\r\n");
    EXPECT_EQ(c.read()->status, 404);
}

// At 30 a minute a bucket holds 10. Calls with a valid token and calls without one draw from
// different buckets, although they come from the same address.
TEST_F(FrameTest, RequestsWithoutTheTokenCannotSpendTheAppsBucket)
{
    start({ { "NUBO_API_RATE_PER_MINUTE", "30" } });
    // Another program spends its own bucket (burst 10) on wrong and missing tokens...
    for (int i = 0; i < 12; ++i) {
        // Alternates between no token and a wrong one. Both kinds must share one bucket, so the
        // limit falls after ten calls in total.
        auto headers = i % 2 ? std::map<std::string, std::string> { { "Authorization", "Bearer wrong" } }
                             : std::map<std::string, std::string> {};
        EXPECT_EQ(fetch(port(), "GET", "/api/v1/x", headers)->status, i < 10 ? 401 : 429) << i;
    }
    // ...while the app's calls draw from theirs.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(fetch(port(), "GET", "/api/v1/x", bearer())->status, 404) << i;
    // The eleventh call with a token finds its own bucket empty as well. The clock stands still,
    // so nothing has been refilled.
    EXPECT_EQ(fetch(port(), "GET", "/api/v1/x", bearer())->status, 429);
    EXPECT_EQ(fetch(port(), "GET", "/api/v1/x")->status, 429);
}

// Ten of the eleven calls pass, although each claims another origin in its forwarding headers. If
// those were trusted, each call would get a fresh bucket and none would be limited.
TEST_F(FrameTest, RateLimitSharesOneBucketPerPeerAddress)
{
    start({ { "NUBO_API_RATE_PER_MINUTE", "30" } });
    int passed = 0, limited = 0;
    for (int i = 0; i < 11; ++i) {
        // Calls refused by a later check take tokens too, and forwarding headers change nothing.
        auto headers = bearer();
        headers["X-Forwarded-For"] = "10.0.0." + std::to_string(i);
        headers["X-Real-Ip"] = "10.1.0." + std::to_string(i);
        auto reply = fetch(port(), "GET", "/api/v1/x", headers);
        if (reply->status == 429) {
            ++limited;
            EXPECT_EQ(envelope(*reply)["code"], "rate_limited");
            EXPECT_EQ(envelope(*reply)["message"], "Too Many Requests");
        } else {
            ++passed;
        }
    }
    EXPECT_EQ(passed, 10);
    EXPECT_EQ(limited, 1);
    // At 30 a minute one token takes 2000 ms. After 1900 ms there is only 0.95 of one, so the call
    // is refused.
    m_clockMs += 1900;
    EXPECT_EQ(fetch(port(), "GET", "/api/v1/x", bearer())->status, 429);
    // Now exactly 2000 ms have passed, and one call goes through. It also shows that the refused
    // call before it took nothing from the bucket.
    m_clockMs += 100;
    EXPECT_EQ(fetch(port(), "GET", "/api/v1/x", bearer())->status, 404);
    EXPECT_EQ(fetch(port(), "GET", "/api/v1/x", bearer())->status, 429);
}

// The limit is 10,000,000 bytes and includes that number. It is checked for a declared length,
// which can be refused from the header alone, and for chunks, where the size is known only while
// reading.
TEST_F(FrameTest, BodyLimitCountsDeclaredAndChunkedBodies)
{
    start();
    const std::string exact(10'000'000, 'x');
    auto ok = fetch(port(), "POST", "/api/echo", bearer(), exact);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(envelope(*ok)["size"], 10'000'000);

    {
        TestConnection c(port());
        auto headers = bearer();
        // One byte over, and no body is sent at all: the answer has to come from the declared
        // length.
        headers["Content-Length"] = "10000001";
        c.send(makeRequest(port(), "POST", "/api/echo", headers));
        auto reply = c.read();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 413);
        EXPECT_EQ(envelope(*reply)["code"], "payload_too_large");
        EXPECT_EQ(envelope(*reply)["message"], "Request Entity Too Large");
        // The server has not read the announced body, so the connection cannot be used for another
        // request.
        EXPECT_FALSE(reply->keepAlive);
        EXPECT_TRUE(c.closedByPeer());
    }

    // Sends a body of the given size in chunks and returns the answer together with whether the
    // server then closed the connection.
    const auto chunked = [&](std::size_t total) {
        TestConnection c(port());
        c.send("POST /api/echo HTTP/1.1\r\nHost: " + hostFor(port()) + "\r\nAuthorization: Bearer " + std::string(kToken)
            + "\r\nTransfer-Encoding: chunked\r\n\r\n");
        const std::string piece(65536, 'y');
        std::size_t sent = 0;
        while (sent < total) {
            // The last piece is shorter: 10,000,000 bytes are 152 full pieces and one of 38,528.
            const std::size_t n = std::min(piece.size(), total - sent);
            char size[32];
            // Chunk sizes are written in hexadecimal, so a full piece is announced as 10000.
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            // The server may close while an oversized body is still being sent. A failed send is
            // thus no error here, and the answer is read all the same.
            if (!c.send(std::string(size) + piece.substr(0, n) + "\r\n"))
                break;
            sent += n;
        }
        c.send("0\r\n\r\n");
        auto reply = c.read();
        // Waits a full second, since a connection that is kept can only be recognised by nothing
        // happening.
        const bool closed = c.closedByPeer(1s);
        return std::make_pair(reply, closed);
    };
    auto [fits, fitsClosed] = chunked(10'000'000);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->status, 200);
    EXPECT_FALSE(fitsClosed);
    auto [over, overClosed] = chunked(10'000'001);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->status, 413);
    // The wording of the echo handler, not of the frame: the excess was found while reading, and
    // the handler reported it.
    EXPECT_EQ(envelope(*over)["message"], "request body is too large");
    EXPECT_TRUE(overClosed);
}

// One keep-alive connection whose requests follow each other at once, so that the thread that
// answered one reads the next: each body is read whole and checked as on a fresh connection,
// whether it came beside its header, after a pause, or not at all.
TEST_F(FrameTest, BodiesOnAKeptConnectionAreReadLikeTheFirst)
{
    start();
    // Used for all the cases, so their order matters. A byte left over from one body would be
    // taken as the start of the next request and break the case after it.
    TestConnection c(port());
    const auto post = [&](const std::map<std::string, std::string> &headers, const std::string &body) {
        return makeRequest(port(), "POST", "/api/echo", headers, body);
    };
    // Sizes go up and down on purpose, so that remains of a larger body in a reused buffer would
    // show in the size of a smaller one. The refused request in the middle has a body that must be
    // removed as well.
    const struct
    {
        const char *name;
        std::string request;
        // Counted from the end of the request: minus 500 splits a body of 1000 in half, and minus
        // 3 cuts exactly between the header and "xyz".
        std::size_t pauseAt; // bytes sent before a pause; npos for none
        int status;
        std::size_t size;
    } cases[] = {
        { "empty", post(bearer(), ""), std::string::npos, 200, 0 },
        { "small", post(bearer(), "{}"), std::string::npos, 200, 2 },
        { "larger than one read", post(bearer(), std::string(200'000, 'b')), std::string::npos, 200, 200'000 },
        { "small after a larger one", post(bearer(), "abcde"), std::string::npos, 200, 5 },
        { "without the token", post({}, "abc"), std::string::npos, 401, 0 },
        { "again with the token", post(bearer(), "abcd"), std::string::npos, 200, 4 },
        { "half the body later", post(bearer(), std::string(1000, 'h')), post(bearer(), std::string(1000, 'h')).size() - 500,
            200, 1000 },
        { "header alone first", post(bearer(), "xyz"), post(bearer(), "xyz").size() - 3, 200, 3 },
        { "small again", post(bearer(), "[1,2]"), std::string::npos, 200, 5 },
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        if (k.pauseAt == std::string::npos) {
            ASSERT_TRUE(c.send(k.request));
        } else {
            ASSERT_TRUE(c.send(std::string_view(k.request).substr(0, k.pauseAt)));
            // Long enough for the first part to be read by itself, so the server has to wait for
            // the rest.
            std::this_thread::sleep_for(50ms);
            ASSERT_TRUE(c.send(std::string_view(k.request).substr(k.pauseAt)));
        }
        const auto reply = c.read();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, k.status);
        EXPECT_TRUE(reply->keepAlive);
        // The refused case has an error envelope without a size.
        if (k.status == 200) {
            EXPECT_EQ(envelope(*reply)["size"], k.size);
        }
    }
    // Comes last because this refusal closes the connection.
    auto over = bearer();
    over["Content-Length"] = "10000001";
    ASSERT_TRUE(c.send(makeRequest(port(), "POST", "/api/echo", over)));
    const auto refused = c.read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    EXPECT_TRUE(c.closedByPeer());
}

// A refusal should not cost the client its connection, as long as the unread body is small enough
// to be read and thrown away.
TEST_F(FrameTest, RefusalsKeepTheConnectionForTheNextRequest)
{
    // Burst 1: the first call without a token gets 401 and the later ones 429, which covers both
    // kinds of refusal.
    start({ { "NUBO_API_RATE_PER_MINUTE", "3" } });
    TestConnection c(port());
    // A 401 with a small unread body: the body is dropped and the connection kept.
    c.send(makeRequest(port(), "POST", "/api/echo", {}, std::string(1000, 'z')));
    auto refused = c.read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_TRUE(refused->keepAlive);
    c.send(makeRequest(port(), "POST", "/api/echo", {}, "abc"));
    auto limited = c.read();
    EXPECT_EQ(limited->status, 429);
    // Health draws from no bucket. Its 200 shows that both earlier bodies were removed completely
    // and the connection is still in step.
    c.send(makeRequest(port(), "GET", "/api/v1/health"));
    auto health = c.read();
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);

    // An unread body above 256 KiB is not drained: the answer says close.
    TestConnection big(port());
    // 300 KiB is 307,200 bytes against a bound of 262,144. The bucket is still empty, hence 429
    // and not 401.
    big.send(makeRequest(port(), "POST", "/api/echo", {}, std::string(300 * 1024, 'z')));
    auto bigReply = big.read();
    ASSERT_TRUE(bigReply);
    EXPECT_EQ(bigReply->status, 429);
    EXPECT_FALSE(bigReply->keepAlive);
}

// These requests fail in the parser, before any route or token is looked at, but the client still
// gets the usual envelope with a request id.
TEST_F(FrameTest, BrokenHeadsAreAnsweredThenClosed)
{
    start();
    struct Row
    {
        std::string bytes;
        int status;
        std::string code, message;
    };
    // A header of 70 KiB, a line that is no request, a bad percent escape, and a target without
    // its leading slash. Only the first has a status of its own.
    const std::vector<Row> rows = {
        { "GET /api/v1/health HTTP/1.1\r\nHost: " + hostFor(port()) + "\r\nX-Big: " + std::string(70 * 1024, 'h') + "\r\n\r\n", 431,
            "request_failed", "Request Header Fields Too Large" },
        { "GARBAGE\r\n\r\n", 400, "invalid_request", "Bad Request" },
        { "GET /api/%zz HTTP/1.1\r\nHost: " + hostFor(port()) + "\r\n\r\n", 400, "invalid_request", "Bad Request" },
        { "GET api HTTP/1.1\r\nHost: " + hostFor(port()) + "\r\n\r\n", 400, "invalid_request", "Bad Request" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.bytes.substr(0, 30));
        TestConnection c(port());
        c.send(row.bytes);
        auto reply = c.read();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, row.status);
        EXPECT_EQ(envelope(*reply)["code"], row.code);
        EXPECT_EQ(envelope(*reply)["message"], row.message);
        EXPECT_EQ(envelope(*reply)["request_id"], reply->header("x-request-id"));
        // After a broken head the start of the next request cannot be found, so closing is the
        // only way on.
        EXPECT_TRUE(c.closedByPeer());
    }
    // The failures must stay limited to their own connections.
    EXPECT_EQ(fetch(port(), "GET", "/api/v1/health")->status, 200);
}

// Two different limits: the header one covers the time to receive a whole request head, the idle
// one the silence after an answer.
TEST_F(FrameTest, SlowAndIdleClientsAreClosedByTheDeadlines)
{
    server::ServerOptions options;
    options.headerTimeout = 400ms;
    options.idleTimeout = 600ms;
    start({}, options);

    TestConnection slow(port());
    const auto begin = std::chrono::steady_clock::now();
    const std::string request = makeRequest(port(), "GET", "/api/v1/health");
    bool closed = false;
    for (char byte : request) {
        // Waits up to 100 ms after each byte, well under the 400 ms limit. A limit that restarted
        // with each byte would not strike; the request line alone has 29 bytes and would take
        // almost three seconds.
        if (!slow.send(std::string(1, byte)) || slow.closedByPeer(100ms)) {
            closed = true;
            break;
        }
    }
    EXPECT_TRUE(closed);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);

    TestConnection idle(port());
    idle.send(request);
    ASSERT_EQ(idle.read()->status, 200);
    const auto afterAnswer = std::chrono::steady_clock::now();
    EXPECT_TRUE(idle.closedByPeer(3s));
    const auto idleFor = std::chrono::steady_clock::now() - afterAnswer;
    // A little less than the 600 ms limit, because the client starts its measurement slightly
    // later than the server.
    EXPECT_GE(idleFor, 500ms);
    EXPECT_LT(idleFor, 2s);
}

// All 200 connections are open before the first request is sent, so the server has to hold them
// together rather than one after another.
TEST_F(FrameTest, ManyOpenConnectionsAreServedAtOnce)
{
    start();
    std::vector<std::unique_ptr<TestConnection>> connections;
    for (int i = 0; i < 200; ++i)
        connections.push_back(std::make_unique<TestConnection>(port()));
    const std::string request = makeRequest(port(), "GET", "/api/v1/health");
    for (auto &c : connections)
        c->send(request);
    for (std::size_t i = 0; i < connections.size(); ++i) {
        auto reply = connections[i]->read(5s);
        ASSERT_TRUE(reply) << i;
        EXPECT_EQ(reply->status, 200);
    }
}

// The limit of four is filled by one busy and three idle connections. The fifth must be served, at
// the cost of the connection that has been idle longest.
TEST_F(FrameTest, PastTheConnectionLimitTheLongestIdleIsClosed)
{
    server::ServerOptions options;
    options.maxConnections = 4;
    start({}, options);
    const std::string health = makeRequest(port(), "GET", "/api/v1/health");
    // The oldest connection, but its handler runs: it is never the one closed.
    TestConnection busy(port());
    busy.send(makeRequest(port(), "GET", "/api/wait", bearer()));
    // Until its handler runs, this connection would count as idle and, as the oldest, would be the
    // one to go.
    while (probe->waitStarted == 0)
        std::this_thread::sleep_for(5ms);
    std::vector<std::unique_ptr<TestConnection>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<TestConnection>(port()));
        idle.back()->send(health);
        ASSERT_EQ(idle.back()->read()->status, 200);
        // Spaces out the times at which the connections become idle, so it is certain which one is
        // the longest idle.
        std::this_thread::sleep_for(20ms);
    }
    TestConnection fresh(port());
    fresh.send(health);
    auto reply = fresh.read(2s);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_TRUE(idle[0]->closedByPeer(1s));
    // The second one is still usable: only as many connections are closed as needed.
    idle[1]->send(health);
    EXPECT_EQ(idle[1]->read()->status, 200);
    auto waited = busy.read(3s);
    ASSERT_TRUE(waited);
    EXPECT_EQ(waited->status, 200);
    // The handler ran its full time and was not cancelled by the arrival of the new connection.
    EXPECT_EQ(probe->cancelled, 0);
}

// A request must name this server by host and port, which stops a web page that reaches it under a
// foreign name. These checks come before the token and the limiter.
TEST_F(FrameTest, OnlyRequestsNamingThisServerAreServed)
{
    // With one token per bucket, a single refusal that took one would show as 429 in the two calls
    // after the loop.
    start({ { "NUBO_API_RATE_PER_MINUTE", "3" } }); // burst 1 per bucket
    const std::string self = hostFor(port());
    const std::string p = std::to_string(port());
    const std::string token = std::string("Authorization: Bearer ") + kToken + "\r\n";
    struct Row
    {
        std::string head; // request line and headers, without the final blank line
        int status;
        std::string code;
    };
    // The port must match, and a host in an absolute target is checked as well as the header. A
    // missing or repeated Host is malformed and gives 400. Any Origin is refused, even the
    // server's own address, since browsers send it and the app does not need it. localhost in any
    // case, and the IPv6 loopback address, are accepted with the right port.
    const std::vector<Row> rows = {
        { "GET /api/v1/x HTTP/1.1\r\nHost: evil.example\r\n" + token, 421, "misdirected_request" },
        { "GET /api/v1/x HTTP/1.1\r\nHost: 127.0.0.1:1\r\n" + token, 421, "misdirected_request" },
        { "GET /api/v1/x HTTP/1.1\r\nHost: 127.0.0.1\r\n" + token, 421, "misdirected_request" },
        { "GET /api/v1/x HTTP/1.1\r\nHost: evil.example:" + p + "\r\n" + token, 421, "misdirected_request" },
        { "GET /api/v1/health HTTP/1.1\r\nHost: evil.example\r\n", 421, "misdirected_request" },
        { "GET http://evil.example/api/v1/health HTTP/1.1\r\nHost: " + self + "\r\n", 421,
            "misdirected_request" },
        { "GET /api/v1/x HTTP/1.1\r\nHost: " + self + "\r\nHost: " + self + "\r\n" + token, 400,
            "invalid_request" },
        { "GET /api/v1/x HTTP/1.1\r\n" + token, 400, "invalid_request" },
        { "GET /api/v1/x HTTP/1.1\r\nHost: " + self + "\r\nOrigin: null\r\n" + token, 403, "forbidden_origin" },
        { "GET /api/v1/health HTTP/1.1\r\nHost: " + self + "\r\nOrigin: http://" + self + "\r\n", 403,
            "forbidden_origin" },
        { "GET /api/v1/health HTTP/1.1\r\nHost: localhost:" + p + "\r\n", 200, "" },
        { "GET /api/v1/health HTTP/1.1\r\nHost: LocalHost:" + p + "\r\n", 200, "" },
        { "GET /api/v1/health HTTP/1.1\r\nHost: [::1]:" + p + "\r\n", 200, "" },
        { "GET http://" + self + "/api/v1/health HTTP/1.1\r\nHost: " + self + "\r\n", 200, "" },
        { "GET /api/v1/health HTTP/1.0\r\nHost: " + self + "\r\n", 200, "" },
    };
    int refused = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.head.substr(0, 60));
        // The prefix tells later whether a log line belongs to a refusal, and the number makes
        // each refused id different.
        const std::string id = (row.status == 200 ? "served-" : "refused-") + std::to_string(refused);
        TestConnection c(port());
        c.send(row.head + "X-Request-Id: " + id + "\r\n\r\n");
        auto reply = c.read();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, row.status);
        if (row.status != 200) {
            EXPECT_EQ(envelope(*reply)["code"], row.code);
            EXPECT_EQ(envelope(*reply)["request_id"], id);
            ++refused;
        }
    }
    // Refusals drew from neither bucket and were logged once each, at debug only.
    EXPECT_EQ(fetch(port(), "GET", "/api/v1/x")->status, 401);
    EXPECT_EQ(fetch(port(), "GET", "/api/v1/x", bearer())->status, 404);
    const auto lines = log.withMessage("request refused");
    // One line for each refusal: none is missing and none is logged twice.
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(refused));
    for (const auto &line : lines)
        EXPECT_EQ(line["level"], "debug");
    // rfind with position 0 gives 0 only if the id starts with the prefix, so this says that no
    // refused request also appears in the ordinary request log.
    for (const auto &line : log.withMessage("request"))
        EXPECT_NE(line["request_id"].get<std::string>().rfind("refused-", 0), 0u) << line;
}

// Accepts a single "chunked" in any case and nothing else. Codings the server does not support
// give 501, and headers that are malformed or repeated give 400.
TEST_F(FrameTest, OnlyPlainChunkedTransferCodingIsRead)
{
    start();
    // Carries a valid token, so the status comes from the transfer coding and not from the
    // authorisation.
    const std::string head = "POST /api/echo HTTP/1.1\r\nHost: " + hostFor(port()) + "\r\nAuthorization: Bearer "
        + kToken + "\r\n";
    struct Row
    {
        std::string headers;
        int status;
    };
    const std::vector<Row> rows = {
        { "Transfer-Encoding: gzip, chunked\r\n", 501 },
        { "Transfer-Encoding: gzip\r\n", 501 },
        { "Transfer-Encoding: xchunked\r\nContent-Length: 15\r\n", 400 },
        { "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", 400 },
        { "Transfer-Encoding: ,\r\n", 400 },
        { "Transfer-Encoding: chunked, \"x\"\r\n", 400 },
        { "Transfer-Encoding: Chunked\r\n", 200 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.headers);
        TestConnection c(port());
        // One chunk with three bytes and the closing one, so the accepted row must report size 3.
        c.send(head + row.headers + "\r\n3\r\nabc\r\n0\r\n\r\n");
        auto reply = c.read();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, row.status);
        if (row.status == 200) {
            EXPECT_EQ(envelope(*reply)["size"], 3);
        } else {
            EXPECT_EQ(envelope(*reply)["request_id"], reply->header("x-request-id"));
            // With a refused coding it is not known where the body ends, so the connection cannot
            // go on.
            EXPECT_TRUE(c.closedByPeer());
        }
    }
}

// Two limits apply to a body: the longest silence between bytes and the time for the whole. The
// handler is called only when the body is complete, so a slow sender does not block others.
TEST_F(FrameTest, ABodyMustArriveWithinItsTimeLimitsAndHoldsNoHandler)
{
    server::ServerOptions options;
    // With a single handler, one waiting body would stop the health call below if it took that
    // place.
    options.maxHandlers = 1;
    options.bodyTimeout = 900ms;
    options.bodyGapTimeout = 300ms;
    start({}, options);
    auto headers = bearer();
    // Announces 100 bytes that neither client ever sends in full.
    headers["Content-Length"] = "100";
    const std::string head = makeRequest(port(), "POST", "/api/echo", headers);

    // A silence longer than the gap.
    TestConnection silent(port());
    silent.send(head + std::string(50, 'x'));
    const auto begin = std::chrono::steady_clock::now();

    // Neither holds the one handler meanwhile.
    auto health = fetch(port(), "GET", "/api/v1/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);

    auto cut = silent.read(2s);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->status, 408);
    const auto silentFor = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(silentFor, 250ms);
    // Below the 900 ms for a whole body, which proves that the limit on silence struck and not the
    // other one.
    EXPECT_LT(silentFor, 800ms);
    EXPECT_TRUE(silent.closedByPeer());

    // Steady bytes within the gap, but the whole body takes too long.
    TestConnection trickle(port());
    trickle.send(head);
    const auto trickleBegin = std::chrono::steady_clock::now();
    bool answered = false;
    // At most 60 bytes are sent, fewer than the 100 announced, so the body cannot be completed by
    // accident.
    for (int i = 0; i < 60 && !answered; ++i) {
        trickle.send("x");
        // Also sets the pace: it waits up to 100 ms for an answer, and so a byte follows well
        // within the 300 ms gap.
        answered = trickle.receivesWithin(100ms);
    }
    const auto trickleFor = std::chrono::steady_clock::now() - trickleBegin;
    auto slow = trickle.read(1s);
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->status, 408);
    // Close to the 900 ms for the whole body, with some slack for the timers. The limit on silence
    // would have struck much earlier.
    EXPECT_GE(trickleFor, 850ms);
    EXPECT_LT(trickleFor, 2s);
}

// An exception in a handler becomes a plain 500 that does not show its text to the client. The
// text goes to the report instead.
TEST_F(FrameTest, APanicAnswers500AndTheServerKeepsServing)
{
    start();
    auto reply = fetch(port(), "GET", "/api/boom", bearer());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 500);
    EXPECT_EQ(envelope(*reply)["code"], "internal_error");
    EXPECT_EQ(envelope(*reply)["message"], "Internal Server Error");
    EXPECT_EQ(envelope(*reply)["request_id"], reply->header("x-request-id"));
    {
        // The report was added on a server thread, so it is read under the same lock.
        std::lock_guard lock(m_reportMutex);
        ASSERT_EQ(m_reports.size(), 1u);
        EXPECT_EQ(m_reports[0].rfind("[PANIC RECOVER] boom", 0), 0u);
        // The part after the first line is bounded at 4096 bytes, however deep the stack is.
        EXPECT_LE(m_reports[0].size(), std::string("[PANIC RECOVER] boom\n").size() + 4096);
    }
    // A request that ended in an exception leaves a report but no ordinary request line.
    for (const auto &line : log.withMessage("request"))
        EXPECT_NE(line["path"], "/api/boom");
    EXPECT_EQ(fetch(port(), "GET", "/api/v1/health")->status, 200);
}

// Matches the raw text, because parsing the line as JSON would lose the order of the fields.
TEST_F(FrameTest, RequestLogLineHasItsFieldsInOrder)
{
    start();
    // The query is sent to show that the logged path leaves it out.
    fetch(port(), "GET", "/api/v1/health?pretty", { { "X-Request-Id", "rid-1" } });
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(),
        std::regex(
            R"(\{"level":"debug","service":"vantle","method":"GET","path":"/api/v1/health","status":200,)"
            R"("latency":[0-9.e-]+,"request_id":"rid-1","time":"[^"]+","message":"request"\}\n)")))
        << lines.back();
    fetch(port(), "GET", "/api/boom", bearer());
    // Health is logged at debug and this one at info. The throwing request before it writes no
    // request line, so the last line belongs to this call.
    fetch(port(), "GET", "/api/v1/x?pretty", bearer());
    EXPECT_EQ(log.withMessage("request").back()["level"], "info");
}

// Also when the long request follows quick ones that the answering thread took in turn on the
// same connection, and when its body came with its header.
TEST_F(FrameTest, APeerThatGoesAwayCancelsItsRequest)
{
    // All cases run against one server, each on its own connection.
    start();
    const struct
    {
        const char *name;
        bool afterQuickOnes;
        std::string request;
    } cases[] = {
        { "first on its connection", false, makeRequest(port(), "GET", "/api/wait", bearer()) },
        { "after quick ones", true, makeRequest(port(), "GET", "/api/wait", bearer()) },
        { "with its body, after quick ones", true, makeRequest(port(), "POST", "/api/wait", bearer(), "{}") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The counters are shared by the cases and start again at zero, so the exact count at the
        // end belongs to this case alone.
        probe->waitStarted = 0;
        probe->cancelled = 0;
        probe->finished = 0;
        {
            TestConnection connection(port());
            // Quick requests for longer than the server waits before it watches a handler.
            const auto quickUntil = std::chrono::steady_clock::now() + 100ms;
            while (c.afterQuickOnes && std::chrono::steady_clock::now() < quickUntil) {
                ASSERT_TRUE(connection.send(makeRequest(port(), "GET", "/api/v1/health")));
                const auto reply = connection.read();
                ASSERT_TRUE(reply);
                ASSERT_EQ(reply->status, 200);
            }
            ASSERT_TRUE(connection.send(c.request));
            // The block, and with it the connection, must not end before the handler runs.
            // Otherwise the test would show a request that was dropped, not one that was
            // cancelled.
            while (probe->waitStarted == 0)
                std::this_thread::sleep_for(5ms);
        }
        // Longer than the handler's one second, so it finishes in this time even if the
        // cancellation is missed. The counter then tells the two apart.
        const auto until = std::chrono::steady_clock::now() + 3s;
        while (probe->finished == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(probe->cancelled, 1);
    }
}

// A shutdown waits for running handlers and closes the rest at once. The test has one of each: a
// running handler, an idle connection, half a header and half a body.
TEST_F(FrameTest, GracefulShutdownLetsTheRunningRequestFinishUncancelled)
{
    start();
    TestConnection c(port());
    c.send(makeRequest(port(), "GET", "/api/wait", bearer()));
    while (probe->waitStarted == 0)
        std::this_thread::sleep_for(5ms);
    TestConnection idle(port());
    idle.send(makeRequest(port(), "GET", "/api/v1/health"));
    ASSERT_TRUE(idle.read());
    // Connections without a running handler are closed at once, whatever they are sending.
    TestConnection halfHeader(port());
    halfHeader.send("GET /api/v1/health HTTP/1.1\r\nHo");
    auto headers = bearer();
    headers["Content-Length"] = "10";
    TestConnection halfBody(port());
    halfBody.send(makeRequest(port(), "POST", "/api/echo", headers) + "abc");
    // Lets the partial requests reach the server, so that they are really under way when the
    // shutdown starts.
    std::this_thread::sleep_for(50ms);

    // Runs on another thread because shutdown blocks until the handler is done, and the closings
    // have to be observed in the meantime.
    auto stopped = std::async(std::launch::async, [this] { return m_server->http().shutdown(5s); });
    for (auto *waiting : { &idle, &halfHeader, &halfBody })
        EXPECT_TRUE(waiting->closedByPeer(300ms));
    // The handler is still running, so the three connections were closed before it ended and not
    // as a result of it.
    EXPECT_EQ(probe->finished, 0);
    EXPECT_TRUE(stopped.get());
    EXPECT_EQ(probe->cancelled, 0);
    // The answer is read after the shutdown has returned: it was sent in full, and it tells the
    // client that the connection ends.
    auto reply = c.read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_FALSE(reply->keepAlive);
}

// The handler needs about a second and the shutdown gets 100 ms, so it must return false instead
// of waiting on.
TEST_F(FrameTest, ShutdownGivesUpAtItsDeadline)
{
    start();
    TestConnection c(port());
    c.send(makeRequest(port(), "GET", "/api/wait", bearer()));
    while (probe->waitStarted == 0)
        std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(m_server->http().shutdown(100ms));
}

// The client holds back its body until it gets status 100. A server that waited for the body first
// would leave both sides waiting.
TEST_F(FrameTest, ExpectContinueIsAnsweredBeforeTheBody)
{
    start();
    TestConnection c(port());
    auto headers = bearer();
    headers["Expect"] = "100-continue";
    headers["Content-Length"] = "5";
    c.send(makeRequest(port(), "POST", "/api/echo", headers));
    auto interim = c.read();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);
    // Sent only after the interim answer. The final one then follows on the same connection, with
    // the size of these five bytes.
    c.send("hello");
    auto reply = c.read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(envelope(*reply)["size"], 5);
}

// Version 1.0 closes after the answer by default. The request also has no Host header, which is
// accepted here, while the same omission in version 1.1 gives 400.
TEST_F(FrameTest, Http10ClosesUnlessAskedToKeepAlive)
{
    start();
    TestConnection c(port());
    c.send("GET /api/v1/health HTTP/1.0\r\n\r\n");
    auto reply = c.read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_TRUE(c.closedByPeer());
}

} // namespace
