// test-label: qt
#include "FakeBackend.h"

#include <NuboCore/BackendClient.h>
#include <NuboCore/ListenerOwner.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <unistd.h>

using nlohmann::json;
using nubo::BackendClient;
using nubo::BackendError;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// A well-formed id for tests that call a turn route without creating a session first; it has to
// pass the client's own UUID check or nothing would be sent.
const std::string kSession = "3f2c9a1e-8b7d-4c6e-9f0a-1b2c3d4e5f60";

// Builds the text a FakeBackendRun is scripted with: one route name mapped to its list of answers.
// For the route "health" and a list holding one answer a, the result is {"health":[a]}.
std::string script(const std::string &route, json answers)
{
    return json { { route, std::move(answers) } }.dump();
}

// The check accepts 200 alone: a 204 is a success code too and still counts as unhealthy, while
// the body and content type of the 200 row are not even JSON. The reset row shows that a broken
// connection gives false and does not throw.
TEST(BackendClientHealth, OnlyA200IsHealthy)
{
    struct Row
    {
        json answer;
        bool healthy;
    };
    const Row rows[] = {
        { { { "status", 200 }, { "body", "anything at all" }, { "content_type", "text/plain" } }, true },
        { { { "status", 204 } }, false },
        { { { "status", 401 }, { "body", "{}" } }, false },
        { { { "status", 500 }, { "body", "oops" } }, false },
        { { { "action", "reset" } }, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.answer.dump());
        FakeBackendRun run(script("health", json::array({ row.answer })));
        BackendClient client = run.client();
        ASSERT_TRUE(run.waitListening());
        EXPECT_EQ(await(client.isHealthy()), row.healthy);
    }
}

// The port is picked as free and nothing is started on it, so the connection has no listener to
// reach. The bound of 1500 ms leaves half a second of slack over the second in the test's name.
TEST(BackendClientHealth, NothingListeningIsUnhealthyWithinASecond)
{
    BackendClient client(nubo::BackendProcess::freeLoopbackPort(), kTestToken);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(await(client.isHealthy()));
    EXPECT_LT(elapsed.elapsed(), 1500);
}

// The client is built without limits of its own, so its defaults are what is measured. The lower
// bound of 900 ms proves that it really waited and did not fail early for some other reason; the
// upper one leaves room for a slow machine.
TEST(BackendClientHealth, SilentServerTimesOutAtTheRealOneSecondLimit)
{
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    BackendClient client(silent.serverPort(), kTestToken);
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(await(client.isHealthy()));
    EXPECT_GE(elapsed.elapsed(), 900);
    EXPECT_LT(elapsed.elapsed(), 3000);
}

// A server that answers the status line and headers at once and then sends its body a few bytes
// at a time, never pausing long enough for the inactivity limit.
class TricklingServer
{
public:
    // Listens at once on a free port and works entirely from the event loop, so it only answers
    // while the test waits in one. The status line goes out on the first bytes of a request, after
    // which the timer feeds the body.
    explicit TricklingServer(int status)
        : status_(status)
    {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    // A request can arrive in several pieces, and only the first may trigger the
                    // headers. The timer reads the same flag, so that no body bytes go out ahead
                    // of them.
                    if (socket->property("answered").toBool())
                        return;
                    socket->setProperty("answered", true);
                    // The promised length is out of reach: 64 bytes every 50 ms make 1280 bytes a
                    // second, so 1000000000 bytes would take about nine days.
                    socket->write("HTTP/1.1 " + QByteArray::number(status_)
                        + " Status\r\nContent-Type: text/plain\r\nContent-Length: 1000000000\r\n\r\n");
                });
            }
        });
        QObject::connect(&drip_, &QTimer::timeout, &server_, [this] {
            // Sockets handed out by nextPendingConnection are children of the server, so they can
            // be found here without keeping a list.
            for (QTcpSocket *socket : server_.findChildren<QTcpSocket *>()) {
                if (socket->property("answered").toBool())
                    socket->write(QByteArray(64, 'x'));
            }
        });
        drip_.start(50);
    }
    quint16 port() const { return server_.serverPort(); }

private:
    int status_;
    QTcpServer server_;
    QTimer drip_;
};

// Both a healthy and an unhealthy status are tried, because either must be decided from the
// headers without reading the body to its end.
TEST(BackendClientHealth, EndlessBodyDoesNotHoldTheCheckOpen)
{
    for (const auto &[status, healthy] : { std::pair { 200, true }, std::pair { 500, false } }) {
        SCOPED_TRACE(status);
        TricklingServer server(status);
        BackendClient client(server.port(), kTestToken);
        QElapsedTimer elapsed;
        elapsed.start();
        // The task is kept and polled, not awaited directly: if the check did wait for the body, a
        // plain await would hang the test, while this way it fails after three seconds.
        auto check = client.isHealthy();
        // The check must end on the status alone; give it well past its own one-second limit.
        const bool ended = eventually([&] { return check.isReady(); }, 3s);
        ASSERT_TRUE(ended) << "the check waited for a body that never ends";
        EXPECT_EQ(await(std::move(check)), healthy);
        // Tighter than the three seconds allowed above, which only keep the test from hanging.
        EXPECT_LT(elapsed.elapsed(), 1500);
    }
}

TEST(BackendClientHealth, TheLastCopyOfTheClientMayEndWithTheCheck)
{
    FakeBackendRun run;
    ASSERT_TRUE(run.waitListening());
    // The temporary client is gone before the answer comes: the check's task holds the last copy.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(await(BackendClient(run.process->port(), kTestToken).isHealthy()));
}

// The fake backend is told through its environment to turn healthy at the third check, so the
// variable has to be set before the child is launched.
TEST(BackendClientHealth, HealthyAtTheThirdCheck)
{
    ScopedEnvironment environment { { "FAKE_BACKEND_HEALTHY_AT", "3" } };
    FakeBackendRun run;
    BackendClient client = run.client();
    // Waits for the port and not for health, since a health request made here would count towards
    // the three.
    ASSERT_TRUE(run.waitListening());
    // Starts at one because the loop condition makes the first check itself. With the answers
    // false, false, true the counter goes 1, 2, 3 and stops; the bound of 10 ends the loop if
    // health never comes.
    int checks = 1;
    while (!await(client.isHealthy()) && checks < 10)
        ++checks;
    EXPECT_EQ(checks, 3);
}

// Makes the four token-carrying calls in a row, each using ids from the answers before it, and
// then compares what the fake backend recorded with what should have gone over the wire.
TEST(BackendClientCalls, HeadersBodiesAndAnswers)
{
    FakeBackendRun run;
    BackendClient client = run.client();
    ASSERT_TRUE(waitHealthy(client));
    const nubo::wire::Session session
        = await(client.createSession(nubo::wire::LearnerLevel::Intermediate, "es-ES")); // 201
    EXPECT_EQ(session.learnerLevel, "intermediate");
    EXPECT_EQ(session.spokenLanguage, "es-ES");
    ASSERT_TRUE(BackendClient::isCanonicalUuid(session.id));

    nubo::wire::EditorContext context { "src/main.py", "python", "print(1)\n", std::nullopt, std::nullopt };
    const nubo::wire::Turn turn
        = await(client.createTurn(session.id, "why?", std::nullopt, context, true, true));
    EXPECT_EQ(turn.status, "completed");
    await(client.submitToolResults(session.id, turn.id, { { "call_1", "a.py", false } }));
    const nubo::wire::RealtimeCredentials credentials = await(client.createRealtimeCredentials(session.id));
    EXPECT_EQ(credentials.clientSecret, "ek_test");

    const auto requests = run.requests();
    // At least one health check and four posts. The exact number is open because waiting for
    // health may take several checks, and the assertion has to come first, as the next line steps
    // back four entries from the end.
    ASSERT_EQ(requests.size() >= 5, true);
    // Counting from the end skips however many health checks came first, so the indexes 0 to 3 are
    // session, turn, tool results and realtime.
    const auto posts = std::vector<json>(requests.end() - 4, requests.end());
    // The token goes with every post but never with a health check, which may reach a listener not
    // yet known to be the child.
    for (const json &request : requests) {
        if (request["route"] == "health") {
            EXPECT_EQ(request["authorization"], "absent");
        } else {
            EXPECT_EQ(request["authorization"], "ok");
            EXPECT_EQ(request["content_type"], "application/json");
            EXPECT_EQ(request["method"], "POST");
        }
    }
    // Compared as parsed JSON, so the order of the keys does not matter.
    EXPECT_EQ(json::parse(posts[0]["body"].get<std::string>()),
        json({ { "learner_level", "intermediate" }, { "spoken_language", "es-ES" } }));
    EXPECT_EQ(posts[1]["path"], "/api/v1/sessions/" + session.id + "/turns");
    const json turnBody = json::parse(posts[1]["body"].get<std::string>());
    EXPECT_EQ(turnBody["workspace_access"], true);
    EXPECT_EQ(turnBody["editor_connected"], true);
    EXPECT_EQ(turnBody["editor_context"]["file_path"], "src/main.py");
    // An absent screenshot leaves its key out of the body; it is not sent as null.
    EXPECT_FALSE(turnBody.contains("screenshot"));
    EXPECT_EQ(posts[2]["path"], "/api/v1/sessions/" + session.id + "/turns/" + turn.id + "/tool-results");
    EXPECT_EQ(json::parse(posts[2]["body"].get<std::string>()),
        json::parse(R"({"results":[{"id":"call_1","content":"a.py","is_error":false}]})"));
    EXPECT_EQ(posts[3]["path"], "/api/v1/sessions/" + session.id + "/realtime");
    // This route takes no input, yet the body is an empty JSON object and not an empty string.
    EXPECT_EQ(posts[3]["body"], "{}");
}

// Three outcomes are told apart. An error status with a complete envelope becomes an api error
// with its code and message; any other unusable answer becomes badResponse with the status
// received; no HTTP answer at all becomes unreachable. The 400 row shows the border: its envelope
// lacks only request_id, and that already makes it badResponse(400).
TEST(BackendClientCalls, FailuresBecomeTheRightBackendError)
{
    struct Row
    {
        const char *name;
        json answer;
        BackendError expected;
    };
    const std::string envelope404 = R"({"code":"not_found","message":"session not found","request_id":"r1"})";
    const Row rows[] = {
        { "404 envelope", { { "status", 404 }, { "body", envelope404 } },
            BackendError::api(404, "not_found", "session not found") },
        { "503 voice",
            { { "status", 503 },
                { "body", R"({"code":"voice_not_configured","message":"no voice","request_id":"r"})" } },
            BackendError::api(503, "voice_not_configured", "no voice") },
        { "429",
            { { "status", 429 },
                { "body", R"({"code":"rate_limited","message":"Too Many Requests","request_id":"r"})" } },
            BackendError::api(429, "rate_limited", "Too Many Requests") },
        { "500 plain text",
            { { "status", 500 }, { "body", "Internal Server Error" }, { "content_type", "text/plain" } },
            BackendError::badResponse(500) },
        { "envelope without request_id",
            { { "status", 400 }, { "body", R"({"code":"invalid_request","message":"x"})" } },
            BackendError::badResponse(400) },
        { "200 missing annotations",
            { { "status", 200 },
                { "body",
                    R"({"id":"a","session_id":"b","status":"completed","tool_requests":[],"reply":"","notes":"","actions":[]})" } },
            BackendError::badResponse(200) },
        { "200 not JSON", { { "status", 200 }, { "body", "<html>" } }, BackendError::badResponse(200) },
        { "204", { { "status", 204 } }, BackendError::badResponse(204) },
        { "302 not followed", { { "status", 302 }, { "body", "" } }, BackendError::badResponse(302) },
        { "reset", { { "action", "reset" } }, BackendError::unreachable() },
        { "closed without answer", { { "action", "close" } }, BackendError::unreachable() },
        { "stalled", { { "action", "stall" } }, BackendError::unreachable() },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeBackendRun run(script("turns", json::array({ row.answer })));
        // Short limits, so that the stalled row ends after about a second and not after the
        // default wait.
        BackendClient client = run.client({ 1s, 1s });
        ASSERT_TRUE(waitHealthy(client));
        const auto error
            = failureOf(client.createTurn(kSession, "q", std::nullopt, std::nullopt, false, false));
        // Stops here if the call succeeded, because the next line dereferences the optional.
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(*error, row.expected) << error->what();
    }
}

// Every later call puts the session's id into its path, so a session is only taken with one that
// can go there.
TEST(BackendClientCalls, ASessionWhoseIdIsNotAUuidIsABadResponse)
{
    // From plainly wrong to nearly right: one is a valid id with a path appended, and the last has
    // the right length and dashes but ends in "g", which is no hexadecimal digit.
    const std::string ids[]
        = { "abc", "", "../health", kSession + "/x", "3f2c9a1e-8b7d-4c6e-9f0a-1b2c3d4e5f6g" };
    for (const std::string &id : ids) {
        SCOPED_TRACE(id);
        const json session { { "id", id }, { "learner_level", "beginner" }, { "spoken_language", "en-US" },
            { "created_at", "2026-01-01T00:00:00Z" } };
        // Status and the other fields are as they should be, so the id alone can cause the
        // refusal; the expected error therefore carries 201.
        FakeBackendRun run(script("sessions", json::array({ { { "status", 201 }, { "body", session } } })));
        BackendClient client = run.client({ 1s, 1s });
        ASSERT_TRUE(waitHealthy(client));
        EXPECT_EQ(failureOf(client.createSession(nubo::wire::LearnerLevel::Beginner, "en-US")),
            BackendError::badResponse(201));
    }
}

// The body is 64 KiB of spaces sent 1040 times, which makes 65 MiB, one more than the limit,
// before the turn even begins. Since the JSON would parse, a badResponse can only come from the
// size.
TEST(BackendClientCalls, AnswersBeyond64MiBAreRefused)
{
    // Valid JSON, white space and then a whole turn, that would be accepted if it were read.
    const json answer = {
        { "status", 200 }, { "body", std::string(64 * 1024, ' ') }, { "body_repeat", 1040 },
        { "body_suffix",
            R"({"id":"a","session_id":"b","status":"completed","tool_requests":[],"reply":"","notes":"","actions":[],"annotations":[]})" }
    };
    FakeBackendRun run(script("turns", json::array({ answer })));
    BackendClient client = run.client();
    ASSERT_TRUE(waitHealthy(client));
    EXPECT_EQ(failureOf(client.createTurn(kSession, "q", std::nullopt, std::nullopt, false, false)),
        BackendError::badResponse(200));
}

// The second limit is the one that governs calls, and it is set to 400 ms. Ending no earlier than
// 350 ms shows that this limit ended the call, and ending before 3000 ms that no longer default
// was used.
TEST(BackendClientCalls, StalledPostTimesOutOnTheInactivityLimit)
{
    FakeBackendRun run(script("sessions", json::array({ { { "action", "stall" } } })));
    BackendClient client = run.client({ 1s, 400ms });
    ASSERT_TRUE(waitHealthy(client));
    QElapsedTimer elapsed;
    elapsed.start();
    const auto error = failureOf(client.createSession(nubo::wire::LearnerLevel::Beginner, "en-US"));
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, BackendError::unreachable());
    EXPECT_GE(elapsed.elapsed(), 350);
    EXPECT_LT(elapsed.elapsed(), 3000);
}

// A bad id is refused before any request is made, hence the status 0 in the expected error: there
// was no answer to take one from. Otherwise "../health" would change which route the path leads
// to.
TEST(BackendClientCalls, IdsThatAreNotUuidsAreNeverSent)
{
    FakeBackendRun run;
    BackendClient client = run.client();
    ASSERT_TRUE(waitHealthy(client));
    // Taken after the wait for health, so that its checks are not mistaken for requests sent by
    // the loop.
    const std::size_t before = run.requests().size();
    for (const std::string &id : std::vector<std::string> { "../health", "abc", "", kSession + "/x",
             kSession.substr(0, 35) + "%", std::string("3f2c9a1e-8b7d-4c6e-9f0a-1b2c3d4e5f6g") }) {
        SCOPED_TRACE(id);
        EXPECT_EQ(failureOf(client.createTurn(id, "q", std::nullopt, std::nullopt, false, false)),
            BackendError::badResponse(0));
        // Here the session id is good and the bad one stands in the turn's place, so each of the
        // two path parts is checked on its own.
        EXPECT_EQ(failureOf(client.submitToolResults(kSession, id, {})), BackendError::badResponse(0));
        EXPECT_EQ(failureOf(client.createRealtimeCredentials(id)), BackendError::badResponse(0));
    }
    EXPECT_EQ(run.requests().size(), before);
    // Upper-case hexadecimal digits are accepted too.
    EXPECT_TRUE(BackendClient::isCanonicalUuid("3F2C9A1E-8B7D-4C6E-9F0A-1B2C3D4E5F60"));
}

// The variables are set before the client exists. If it followed them, its requests would go to
// port 9 instead of the fake backend, and the wait for health would already fail.
TEST(BackendClientCalls, ProxySettingsAreIgnored)
{
    ScopedEnvironment environment { { "http_proxy", "http://127.0.0.1:9" },
        { "HTTP_PROXY", "http://127.0.0.1:9" }, { "all_proxy", "http://127.0.0.1:9" } };
    FakeBackendRun run;
    BackendClient client = run.client();
    ASSERT_TRUE(waitHealthy(client));
    EXPECT_NO_THROW(await(client.createSession(nubo::wire::LearnerLevel::Advanced, "pt-BR")));
}

// Covers the script options other tests lean on: "default" with a delay gives the usual answer
// late, and a scripted error can be delayed as well. The lower bounds sit 20 ms under the delays
// of 600 and 300 to allow for timer rounding.
TEST(BackendClientCalls, ScriptedDelaysAndDefaultAnswers)
{
    const json answers = { { "sessions", json::array({ { { "action", "default" }, { "delay_ms", 600 } } }) },
        { "turns",
            json::array({ { { "status", 500 }, { "delay_ms", 300 },
                { "body", R"({"code":"mystery","message":"odd","request_id":"r"})" } } }) } };
    FakeBackendRun run(answers.dump());
    BackendClient client = run.client();
    ASSERT_TRUE(waitHealthy(client));
    QElapsedTimer elapsed;
    elapsed.start();
    const nubo::wire::Session session
        = await(client.createSession(nubo::wire::LearnerLevel::Advanced, "pt-BR"));
    EXPECT_GE(elapsed.elapsed(), 580);
    EXPECT_TRUE(BackendClient::isCanonicalUuid(session.id));
    EXPECT_EQ(session.learnerLevel, "advanced");
    // Restarted so that the 600 ms of the first call do not satisfy the second bound.
    elapsed.restart();
    // A code the client has no special case for still arrives unchanged in the api error.
    EXPECT_EQ(failureOf(client.createTurn(session.id, "q", std::nullopt, std::nullopt, false, false)),
        BackendError::api(500, "mystery", "odd"));
    EXPECT_GE(elapsed.elapsed(), 280);
}

// Counts the recorded requests that should carry the token, which are those to any route but
// health. Health checks are left out because their number varies with the time the child takes to
// start.
std::size_t tokenRequests(const FakeBackendRun &run)
{
    std::size_t count = 0;
    for (const json &request : run.requests())
        count += request["route"] != "health";
    return count;
}

// Revocation is shared by copies: it is done through one and seen through the other. After it
// every call fails as unreachable without touching the network.
TEST(BackendClientRevoke, EveryCopySendsNothingMoreAndFailsAtOnce)
{
    FakeBackendRun run;
    BackendClient client = run.client();
    BackendClient copy = client;
    ASSERT_TRUE(waitHealthy(client));
    const nubo::wire::Session session
        = await(client.createSession(nubo::wire::LearnerLevel::Beginner, "en-US"));
    const std::size_t before = tokenRequests(run);

    copy.revoke();
    EXPECT_TRUE(client.isRevoked());
    QElapsedTimer elapsed;
    elapsed.start();
    for (BackendClient *c : { &client, &copy }) {
        EXPECT_EQ(failureOf(c->createSession(nubo::wire::LearnerLevel::Beginner, "en-US")),
            BackendError::unreachable());
        EXPECT_EQ(failureOf(c->createTurn(session.id, "q", std::nullopt, std::nullopt, false, false)),
            BackendError::unreachable());
        // Revoked comes before every other check: a bad id gives the same failure.
        EXPECT_EQ(failureOf(c->createTurn("not-an-id", "q", std::nullopt, std::nullopt, false, false)),
            BackendError::unreachable());
        // The session's id doubles as the turn's id; it only has to be a valid UUID, so that the
        // failure cannot come from the id check.
        EXPECT_EQ(failureOf(c->submitToolResults(session.id, session.id, { { "t", "x", false } })),
            BackendError::unreachable());
        EXPECT_EQ(failureOf(c->createRealtimeCredentials(session.id)), BackendError::unreachable());
    }
    // Ten calls, five on each copy, have to fit in here, so none of them can have waited for a
    // timeout.
    EXPECT_LT(elapsed.elapsed(), 500);
    // Gives a request that was sent after all the time to arrive and be recorded before the count
    // is compared.
    testsupport::sleepFor(200ms);
    EXPECT_EQ(tokenRequests(run), before);

    // A client made afresh for the same child is not affected.
    BackendClient fresh = run.client();
    EXPECT_NO_THROW(await(fresh.createSession(nubo::wire::LearnerLevel::Beginner, "en-US")));
}

// The backend never answers and the inactivity limit is 30 s, so when the call ends within a
// second, only the revocation can have ended it.
TEST(BackendClientRevoke, RequestUnderWayIsAbandoned)
{
    FakeBackendRun run(script("turns", json::array({ { { "action", "stall" } } })));
    BackendClient client = run.client({ 1s, 30s });
    ASSERT_TRUE(waitHealthy(client));
    std::optional<BackendError> failure;
    bool done = false;
    // The lambda is kept in a named variable because its coroutine goes on using the captures
    // after it suspends; a temporary closure would be gone by then.
    auto body = [&]() -> QCoro::Task<> {
        try {
            co_await client.createTurn(kSession, "q", std::nullopt, std::nullopt, false, false);
        } catch (const BackendError &error) {
            failure = error;
        }
        // Set on success as well, so a call that wrongly succeeded shows up as an empty failure
        // and not as a timeout.
        done = true;
    };
    auto task = body();
    // Revoking waits until the backend has recorded the request; earlier, the call might be
    // refused before sending, which is a different case.
    ASSERT_TRUE(eventually([&] { return tokenRequests(run) == 1; }));
    BackendClient copy = client;
    QElapsedTimer elapsed;
    elapsed.start();
    copy.revoke();
    EXPECT_FALSE(done); // ended from the event loop, not inside revoke
    ASSERT_TRUE(eventually([&] { return done; }, 2s));
    EXPECT_LT(elapsed.elapsed(), 1000);
    EXPECT_EQ(failure, BackendError::unreachable());
}

// The client compares the process holding the port with the one it was told to expect before it
// lets the token out. Naming the test's own process makes that comparison fail although the
// backend is up and healthy.
TEST(BackendClientListener, TokenIsNotSentWhenAnotherProcessHoldsThePort)
{
    FakeBackendRun run;
    BackendClient client(run.process->port(), kTestToken);
    // Claim that the listener should be ours: it is the child's, so the check fails.
    client.expectListenerOwnedBy(::getpid());
    ASSERT_TRUE(waitHealthy(client)); // health carries no token and is allowed
    EXPECT_FALSE(client.confirmListener());
    EXPECT_EQ(failureOf(client.createSession(nubo::wire::LearnerLevel::Beginner, "en-US")),
        BackendError::unreachable());
    // The backend's own record shows that the refused call never reached it.
    for (const json &request : run.requests())
        EXPECT_EQ(request["route"], "health");

    // The same backend through the run's own client passes the check, so the refusal above came
    // from the expected process and not from the port.
    BackendClient owned = run.client();
    EXPECT_TRUE(owned.confirmListener());
    EXPECT_NO_THROW(await(owned.createSession(nubo::wire::LearnerLevel::Beginner, "en-US")));
}

// Listeners of this very process at each kind of address: only those a connection to 127.0.0.1
// would reach count, and a port nobody listens on belongs to no one.
TEST(ListenerOwnerProcess, OnlyListenersThatAnswerLoopbackCount)
{
    struct Row
    {
        const char *name;
        QHostAddress address;
        bool owned;
    };
    const Row rows[] = {
        { "127.0.0.1", QHostAddress::LocalHost, true },
        { "0.0.0.0", QHostAddress::AnyIPv4, true },
        { "::, both families", QHostAddress::Any, true },
        { "::1 alone", QHostAddress::LocalHostIPv6, false },
        { "127.0.0.2", QHostAddress(QStringLiteral("127.0.0.2")), false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTcpServer server;
        // A machine that lacks one of these addresses fails that row and still runs the others.
        if (!server.listen(row.address)) {
            ADD_FAILURE() << "cannot listen: " << server.errorString().toStdString();
            continue;
        }
        EXPECT_EQ(nubo::ListenerOwner::listenerBelongsTo(::getpid(), server.serverPort()), row.owned);
        EXPECT_FALSE(nubo::ListenerOwner::listenerBelongsTo(::getppid(), server.serverPort()))
            << "another process does not hold it";
        // Saved before closing, because serverPort returns 0 once the server no longer listens.
        const quint16 port = server.serverPort();
        server.close();
        EXPECT_FALSE(nubo::ListenerOwner::listenerBelongsTo(::getpid(), port));
    }
}

TEST(ListenerOwnerTable, LoopbackListenersOnThePort)
{
    const QByteArray tcp
        = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
          "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1111 "
          "1\n"
          "   1: 00000000:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 2222 "
          "1\n"
          "   2: 0100007F:1F90 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0        0 3333 "
          "1\n"
          "   3: 0200007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 4444 "
          "1\n"
          "   4: 0100007F:1F91 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 5555 "
          "1\n"
          "   5: garbage\n";
    EXPECT_EQ(nubo::ListenerOwner::loopbackListeners(tcp, 0x1F90), (QSet<quint64> { 1111, 2222 }));
    const QByteArray tcp6
        = "  sl  local_address                         remote_address                        st tx_queue "
          "rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
          "   0: 00000000000000000000000000000000:1F90 00000000000000000000000000000000:0000 0A "
          "00000000:00000000 00:00000000 00000000     0        0 6666 1\n"
          "   1: 0000000000000000FFFF00000100007F:1F90 00000000000000000000000000000000:0000 0A "
          "00000000:00000000 00:00000000 00000000     0        0 7777 1\n"
          "   2: 00000000000000000000000001000000:1F90 00000000000000000000000000000000:0000 0A "
          "00000000:00000000 00:00000000 00000000     0        0 8888 1\n";
    EXPECT_EQ(nubo::ListenerOwner::loopbackListeners(tcp6, 0x1F90), (QSet<quint64> { 6666, 7777 }));
    // An empty table yields an empty set.
    EXPECT_TRUE(nubo::ListenerOwner::loopbackListeners("", 80).isEmpty());
}

} // namespace
