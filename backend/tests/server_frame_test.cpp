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

struct Probe
{
    std::atomic<int> waitStarted { 0 };
    std::atomic<int> cancelled { 0 };
    std::atomic<int> finished { 0 };
};

server::RouteRegistrar testRoutes(std::shared_ptr<Probe> probe)
{
    return [probe](server::Router::Group &api) {
        api.add("POST", "/echo", [](httpapi::Context &ctx) -> httpapi::Outcome {
            const auto &body = ctx.readBody();
            if (auto *failure = std::get_if<httpapi::Failure>(&body)) {
                if (failure->isHTTP(413))
                    httpapi::writeError(ctx, 413, "payload_too_large", "request body is too large");
                else
                    httpapi::writeError(ctx, 400, "invalid_request", "invalid request body");
                return std::nullopt;
            }
            httpapi::writeJSON(ctx, 200, nlohmann::json { { "size", std::get<std::string>(body).size() } });
            return std::nullopt;
        });
        api.add(
            "GET", "/boom", [](httpapi::Context &) -> httpapi::Outcome { throw std::runtime_error("boom"); });
        api.add("GET", "/wait", [probe](httpapi::Context &ctx) -> httpapi::Outcome {
            probe->waitStarted++;
            const auto until = std::chrono::steady_clock::now() + 1000ms;
            while (std::chrono::steady_clock::now() < until && !ctx.cancel().cancelled())
                std::this_thread::sleep_for(5ms);
            if (ctx.cancel().cancelled())
                probe->cancelled++;
            probe->finished++;
            httpapi::writeJSON(ctx, 200, nlohmann::json::object());
            return std::nullopt;
        });
    };
}

class FrameTest : public ::testing::Test
{
protected:
    void start(std::map<std::string, std::string> env = {}, server::ServerOptions options = {})
    {
        if (!env.count("NUBO_API_RATE_PER_MINUTE"))
            env["NUBO_API_RATE_PER_MINUTE"] = "600000";
        server::FrameOptions frame;
        frame.server = options;
        frame.clock = [this] { return m_epoch + std::chrono::milliseconds(m_clockMs.load()); };
        frame.panicReport = [this](std::string_view report) {
            std::lock_guard lock(m_reportMutex);
            m_reports.emplace_back(report);
        };
        m_server = std::make_unique<RunningServer>(
            buildOrThrow(testConfig(env), log.logger, testRoutes(probe), frame), options);
    }
    std::uint16_t port() const { return m_server->port(); }

    CapturedLog log;
    std::shared_ptr<Probe> probe = std::make_shared<Probe>();
    std::atomic<long> m_clockMs { 0 };
    std::chrono::steady_clock::time_point m_epoch = std::chrono::steady_clock::now();
    std::mutex m_reportMutex;
    std::vector<std::string> m_reports;
    std::unique_ptr<RunningServer> m_server;
};

nlohmann::json envelope(const Reply &reply)
{
    return nlohmann::json::parse(reply.body);
}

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
        EXPECT_TRUE(std::regex_match(reply->header("x-request-id"), std::regex("[A-Za-z]{32}")));
    }
}

TEST_F(FrameTest, UnmatchedRequestsUnderApiPassTheChecksFirst)
{
    start();
    struct Row
    {
        std::string method, target;
        bool token;
        int status;
    };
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
    for (const auto &line : log.lines())
        EXPECT_TRUE(nlohmann::json::accept(line)) << line;
}

TEST_F(FrameTest, HeadGetsTheStatusWithoutABody)
{
    start();
    TestConnection c(port());
    c.send(makeRequest("HEAD", "/api/v1/health"));
    auto reply = c.read(5s, true);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 401);
    EXPECT_TRUE(reply->body.empty());
    // The connection stays in step: the next answer is read whole.
    c.send(makeRequest("GET", "/api/v1/health"));
    auto next = c.read();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
}

TEST_F(FrameTest, RequestIdIsEchoedOrMade)
{
    start();
    auto given = fetch(port(), "GET", "/api/v1/x", { { "X-Request-Id", "abc" } });
    EXPECT_EQ(given->header("x-request-id"), "abc");
    EXPECT_EQ(envelope(*given)["request_id"], "abc");

    auto empty = fetch(port(), "GET", "/api/v1/x", { { "X-Request-Id", "" } });
    EXPECT_TRUE(std::regex_match(empty->header("x-request-id"), std::regex("[A-Za-z]{32}")));
    EXPECT_EQ(envelope(*empty)["request_id"], empty->header("x-request-id"));

    auto invalid = fetch(port(), "GET", "/api/v1/x", { { "X-Request-Id", "a\xff\xfe" } });
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->header("x-request-id"), "a\xff\xfe");
    EXPECT_EQ(envelope(*invalid)["request_id"], "a\xEF\xBF\xBD\xEF\xBF\xBD");
    const auto lines = log.withMessage("request");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["request_id"], "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(FrameTest, PrettyIndentsByTwoSpaces)
{
    start();
    auto reply = fetch(port(), "GET", "/api/v1/health?x=1&pretty");
    EXPECT_EQ(reply->body, "{\n  \"status\": \"ok\",\n  \"version\": \"0.1.0\"\n}\n");
    auto withValue = fetch(port(), "GET", "/api/v1/health?pretty=0");
    EXPECT_EQ(withValue->body, reply->body);
}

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
    c.send("GET /api/v1/x HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer wrong\r\nAuthorization: Bearer "
        + token + "\r\n\r\n");
    EXPECT_EQ(c.read()->status, 401);
    c.send("GET /api/v1/x HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token
        + "\r\nAuthorization: Bearer wrong\r\n\r\n");
    EXPECT_EQ(c.read()->status, 404);
}

TEST_F(FrameTest, RateLimitSharesOneBucketPerPeerAddress)
{
    start({ { "NUBO_API_RATE_PER_MINUTE", "30" } });
    int passed = 0, limited = 0;
    for (int i = 0; i < 11; ++i) {
        // Refused calls take tokens too, and forwarding headers change nothing.
        auto headers = i % 2 ? bearer() : std::map<std::string, std::string> {};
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
    m_clockMs += 1900;
    EXPECT_EQ(fetch(port(), "GET", "/api/v1/x", bearer())->status, 429);
    m_clockMs += 100;
    EXPECT_EQ(fetch(port(), "GET", "/api/v1/x", bearer())->status, 404);
    EXPECT_EQ(fetch(port(), "GET", "/api/v1/x", bearer())->status, 429);
}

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
        headers["Content-Length"] = "10000001";
        c.send(makeRequest("POST", "/api/echo", headers));
        auto reply = c.read();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 413);
        EXPECT_EQ(envelope(*reply)["code"], "payload_too_large");
        EXPECT_EQ(envelope(*reply)["message"], "Request Entity Too Large");
        EXPECT_FALSE(reply->keepAlive);
        EXPECT_TRUE(c.closedByPeer());
    }

    const auto chunked = [&](std::size_t total) {
        TestConnection c(port());
        c.send("POST /api/echo HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + std::string(kToken)
            + "\r\nTransfer-Encoding: chunked\r\n\r\n");
        const std::string piece(65536, 'y');
        std::size_t sent = 0;
        while (sent < total) {
            const std::size_t n = std::min(piece.size(), total - sent);
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            if (!c.send(std::string(size) + piece.substr(0, n) + "\r\n"))
                break;
            sent += n;
        }
        c.send("0\r\n\r\n");
        auto reply = c.read();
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
    EXPECT_EQ(envelope(*over)["message"], "request body is too large");
    EXPECT_TRUE(overClosed);
}

TEST_F(FrameTest, RefusalsKeepTheConnectionForTheNextRequest)
{
    start({ { "NUBO_API_RATE_PER_MINUTE", "3" } });
    TestConnection c(port());
    // A 401 with a small unread body: the body is dropped and the connection kept.
    c.send(makeRequest("POST", "/api/echo", {}, std::string(1000, 'z')));
    auto refused = c.read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_TRUE(refused->keepAlive);
    c.send(makeRequest("POST", "/api/echo", bearer(), "abc"));
    auto limited = c.read();
    EXPECT_EQ(limited->status, 429);
    c.send(makeRequest("GET", "/api/v1/health"));
    auto health = c.read();
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);

    // An unread body above 256 KiB is not drained: the answer says close.
    TestConnection big(port());
    big.send(makeRequest("POST", "/api/echo", {}, std::string(300 * 1024, 'z')));
    auto bigReply = big.read();
    ASSERT_TRUE(bigReply);
    EXPECT_EQ(bigReply->status, 429);
    EXPECT_FALSE(bigReply->keepAlive);
}

TEST_F(FrameTest, BrokenHeadsAreAnsweredThenClosed)
{
    start();
    struct Row
    {
        std::string bytes;
        int status;
        std::string code, message;
    };
    const std::vector<Row> rows = {
        { "GET /api/v1/health HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(70 * 1024, 'h') + "\r\n\r\n", 431,
            "request_failed", "Request Header Fields Too Large" },
        { "GARBAGE\r\n\r\n", 400, "invalid_request", "Bad Request" },
        { "GET /api/%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400, "invalid_request", "Bad Request" },
        { "GET api HTTP/1.1\r\nHost: x\r\n\r\n", 400, "invalid_request", "Bad Request" },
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
        EXPECT_TRUE(c.closedByPeer());
    }
    EXPECT_EQ(fetch(port(), "GET", "/api/v1/health")->status, 200);
}

TEST_F(FrameTest, SlowAndIdleClientsAreClosedByTheDeadlines)
{
    server::ServerOptions options;
    options.headerTimeout = 400ms;
    options.idleTimeout = 600ms;
    start({}, options);

    TestConnection slow(port());
    const auto begin = std::chrono::steady_clock::now();
    const std::string request = makeRequest("GET", "/api/v1/health");
    bool closed = false;
    for (char byte : request) {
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
    EXPECT_GE(idleFor, 500ms);
    EXPECT_LT(idleFor, 2s);
}

TEST_F(FrameTest, ConnectionsBeyondTheLimitWaitInTheBacklog)
{
    start();
    std::vector<std::unique_ptr<TestConnection>> connections;
    for (int i = 0; i < 100; ++i)
        connections.push_back(std::make_unique<TestConnection>(port()));
    const std::string request = makeRequest("GET", "/api/v1/health");
    for (auto &c : connections)
        c->send(request);
    int answered = 0;
    std::vector<std::size_t> waiting;
    for (std::size_t i = 0; i < connections.size(); ++i) {
        if (auto reply = connections[i]->read(i < 64 ? 5000ms : 20ms)) {
            EXPECT_EQ(reply->status, 200);
            ++answered;
        } else {
            waiting.push_back(i);
        }
    }
    // Connections are accepted in order, so the first 64 hold the slots (kept alive).
    EXPECT_EQ(answered, 64);
    ASSERT_EQ(waiting.size(), 36u);
    for (int i = 0; i < 36; ++i)
        connections[static_cast<std::size_t>(i)].reset();
    for (auto i : waiting) {
        auto reply = connections[i]->read(5s);
        ASSERT_TRUE(reply) << i;
        EXPECT_EQ(reply->status, 200);
    }
}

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
        std::lock_guard lock(m_reportMutex);
        ASSERT_EQ(m_reports.size(), 1u);
        EXPECT_EQ(m_reports[0].rfind("[PANIC RECOVER] boom", 0), 0u);
        EXPECT_LE(m_reports[0].size(), std::string("[PANIC RECOVER] boom\n").size() + 4096);
    }
    for (const auto &line : log.withMessage("request"))
        EXPECT_NE(line["path"], "/api/boom");
    EXPECT_EQ(fetch(port(), "GET", "/api/v1/health")->status, 200);
}

TEST_F(FrameTest, RequestLogLineHasItsFieldsInOrder)
{
    start();
    fetch(port(), "GET", "/api/v1/health?pretty", { { "X-Request-Id", "rid-1" } });
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(),
        std::regex(
            R"(\{"level":"info","service":"vantle","method":"GET","path":"/api/v1/health","status":200,)"
            R"("latency":[0-9.e-]+,"request_id":"rid-1","time":"[^"]+","message":"request"\}\n)")))
        << lines.back();
    fetch(port(), "GET", "/api/boom", bearer());
    fetch(port(), "GET", "/api/v1/x?pretty", bearer());
    EXPECT_EQ(log.withMessage("request").back()["level"], "info");
}

TEST_F(FrameTest, APeerThatGoesAwayCancelsItsRequest)
{
    start();
    {
        TestConnection c(port());
        c.send(makeRequest("GET", "/api/wait", bearer()));
        while (probe->waitStarted == 0)
            std::this_thread::sleep_for(5ms);
    }
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (probe->finished == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(probe->cancelled, 1);
}

TEST_F(FrameTest, GracefulShutdownLetsTheRunningRequestFinishUncancelled)
{
    start();
    TestConnection c(port());
    c.send(makeRequest("GET", "/api/wait", bearer()));
    while (probe->waitStarted == 0)
        std::this_thread::sleep_for(5ms);
    TestConnection idle(port());
    idle.send(makeRequest("GET", "/api/v1/health"));
    ASSERT_TRUE(idle.read());

    EXPECT_TRUE(m_server->http().shutdown(5s));
    EXPECT_EQ(probe->cancelled, 0);
    auto reply = c.read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_FALSE(reply->keepAlive);
    EXPECT_TRUE(idle.closedByPeer(1s));
}

TEST_F(FrameTest, ShutdownGivesUpAtItsDeadline)
{
    start();
    TestConnection c(port());
    c.send(makeRequest("GET", "/api/wait", bearer()));
    while (probe->waitStarted == 0)
        std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(m_server->http().shutdown(100ms));
}

TEST_F(FrameTest, ExpectContinueIsAnsweredBeforeTheBody)
{
    start();
    TestConnection c(port());
    auto headers = bearer();
    headers["Expect"] = "100-continue";
    headers["Content-Length"] = "5";
    c.send(makeRequest("POST", "/api/echo", headers));
    auto interim = c.read();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);
    c.send("hello");
    auto reply = c.read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(envelope(*reply)["size"], 5);
}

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
