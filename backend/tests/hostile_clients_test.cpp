// The real nubo-backend, started as the app starts it, against other programs on this machine that
// hold many sockets open in the ways that used to lock the app out: while each pattern runs, a
// fresh client's health check answers within a second and the app's own session and turn succeed.
// The connections' time limits are shortened through their settings so that each pattern takes
// seconds, not minutes. Also: the log stays small under huge request ids, a shutdown is not held
// up by half-sent requests, and an oversized tutor answer does not fill the memory.

#include "backend_process.h"
#include "fake_provider.h"
#include "temp_folder.h"
#include "http_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

using namespace nubo::testing;
using namespace std::chrono_literals;
using nlohmann::json;
namespace replies = nubo::testing::replies;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kToken = "hostile-clients-device-token-0123456789";
const std::string kKey = "sk-hostile-clients-key";

constexpr int kSockets = 200;
constexpr auto kAttackTime = 15s;
// The shortened time limits of these runs.
const std::map<std::string, std::string> kShortLimits = {
    { "NUBO_API_HEADER_TIMEOUT_MS", "2000" },
    { "NUBO_API_BODY_TIMEOUT_MS", "3000" },
    { "NUBO_API_IDLE_TIMEOUT_MS", "6000" },
};


std::string program()
{
#ifdef NUBO_BACKEND_PROGRAM
    return NUBO_BACKEND_PROGRAM;
#else
    return {};
#endif
}

// A running backend pointed at a fake provider that answers every turn.
struct RunningBackend
{
    explicit RunningBackend(std::map<std::string, std::string> extra = kShortLimits)
    {
        provider.setDefault(
            Route::Responses, { 200, replies::completed(replies::replyObject("Look at line 2.", "notes")) });
        extra["NUBO_OPENAI_BASE_URL"] = provider.baseUrl();
        backend = std::make_unique<BackendProcess>(program(), folder.path(), kToken, kKey, extra);
    }
    std::uint16_t port() const { return static_cast<std::uint16_t>(backend->port()); }

    FakeProvider provider;
    TempFolder folder { "nubo_hostile" };
    std::unique_ptr<BackendProcess> backend;
};

std::map<std::string, std::string> auth()
{
    return { { "Authorization", "Bearer " + kToken } };
}

// How one hostile socket behaves: what it sends on connecting, and what it sends again and how often.
struct Pattern
{
    const char *name;
    std::string (*opening)(std::uint16_t port);
    std::string (*repeat)(std::uint16_t port);
    std::chrono::milliseconds every;
};

void PrintTo(const Pattern &pattern, std::ostream *out)
{
    *out << pattern.name;
}

std::string nothing(std::uint16_t)
{
    return {};
}
std::string health(std::uint16_t port)
{
    return makeRequest(port, "GET", "/api/v1/health");
}
std::string halfHeader(std::uint16_t port)
{
    return "GET /api/v1/health HTTP/1.1\r\nHost: " + hostFor(port) + "\r\nX-Wait: ";
}
std::string oneByte(std::uint16_t)
{
    return "a";
}
std::string bodyWithToken(std::uint16_t port)
{
    return "POST /api/v1/sessions HTTP/1.1\r\nHost: " + hostFor(port) + "\r\nAuthorization: Bearer " + kToken
        + "\r\nContent-Length: 100000\r\n\r\n{";
}
std::string wrongToken(std::uint16_t port)
{
    return makeRequest(port, "GET", "/api/v1/sessions/00000000-0000-0000-0000-000000000000",
        { { "Authorization", "Bearer wrong" } });
}

// Holds `kSockets` sockets that follow a pattern, opening a new one for each the server closes.
class Attack
{
public:
    Attack(std::uint16_t port, const Pattern &pattern)
        : m_port(port)
        , m_pattern(pattern)
        , m_thread([this] { run(); })
    { }
    ~Attack()
    {
        m_stop = true;
        m_thread.join();
        for (auto &s : m_sockets) {
            if (s.fd >= 0)
                ::close(s.fd);
        }
    }
    int reopened() const { return m_reopened; }

private:
    struct Socket
    {
        int fd = -1;
        Clock::time_point next;
    };

    void open(Socket &s)
    {
        if (s.fd >= 0)
            ::close(s.fd);
        s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(m_port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(s.fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(s.fd);
            s.fd = -1;
            return;
        }
        ::fcntl(s.fd, F_SETFL, O_NONBLOCK);
        send(s, m_pattern.opening(m_port));
        s.next = Clock::now() + m_pattern.every;
    }
    void send(Socket &s, const std::string &bytes)
    {
        if (!bytes.empty() && s.fd >= 0)
            [[maybe_unused]] auto n = ::send(s.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    // Drops what arrived; false once the server has closed the socket.
    static bool alive(Socket &s)
    {
        char sink[4096];
        for (;;) {
            const ssize_t n = ::recv(s.fd, sink, sizeof sink, MSG_DONTWAIT);
            if (n > 0)
                continue;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }

    void run()
    {
        m_sockets.resize(kSockets);
        for (auto &s : m_sockets)
            open(s);
        while (!m_stop) {
            const auto now = Clock::now();
            for (auto &s : m_sockets) {
                if (s.fd < 0 || !alive(s)) {
                    ++m_reopened;
                    open(s);
                    continue;
                }
                if (m_pattern.every.count() > 0 && now >= s.next) {
                    send(s, m_pattern.repeat(m_port));
                    s.next = now + m_pattern.every;
                }
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    std::uint16_t m_port;
    Pattern m_pattern;
    std::vector<Socket> m_sockets;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_reopened { 0 };
    std::thread m_thread;
};

std::optional<Clock::duration> timedHealth(std::uint16_t port)
{
    const auto begin = Clock::now();
    try {
        TestConnection c(port);
        c.send(health(port));
        auto reply = c.read(1s);
        if (!reply || reply->status != 200)
            return std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return Clock::now() - begin;
}

// What the app does for one question: a session, then a turn in it.
bool sessionAndTurn(std::uint16_t port)
{
    auto session = fetch(port, "POST", "/api/v1/sessions", auth(), R"({"learner_level":"beginner"})");
    if (!session || session->status != 201)
        return false;
    const std::string id = json::parse(session->body).value("id", "");
    auto turn = fetch(port, "POST", "/api/v1/sessions/" + id + "/turns", auth(), R"({"utterance":"why?"})");
    return turn && turn->status == 200 && json::parse(turn->body).value("status", "") == "completed";
}

class HostileClients : public ::testing::TestWithParam<Pattern>
{ };

TEST_P(HostileClients, TheAppIsStillServedThroughout)
{
    if (program().empty())
        GTEST_SKIP() << "nubo-backend is not built";
    RunningBackend setup;
    ASSERT_TRUE(setup.backend->waitUntilHealthy());
    const auto port = setup.port();

    std::vector<double> latenciesMs;
    int failedHealth = 0;
    int failedQuestions = 0;
    int questions = 0;
    {
        Attack attack(port, GetParam());
        std::this_thread::sleep_for(1s); // every socket is open and sending
        const auto begin = Clock::now();
        auto nextQuestion = begin;
        while (Clock::now() - begin < kAttackTime) {
            if (auto took = timedHealth(port))
                latenciesMs.push_back(std::chrono::duration<double, std::milli>(*took).count());
            else
                ++failedHealth;
            if (Clock::now() >= nextQuestion) {
                ++questions;
                failedQuestions += sessionAndTurn(port) ? 0 : 1;
                nextQuestion += 4s;
            }
            std::this_thread::sleep_for(250ms);
        }
    }
    ASSERT_FALSE(latenciesMs.empty());
    std::sort(latenciesMs.begin(), latenciesMs.end());
    const double p50 = latenciesMs[latenciesMs.size() / 2];
    const double worst = latenciesMs.back();
    std::printf("%s: health p50 %.1f ms, worst %.1f ms over %zu checks; %d questions\n", GetParam().name, p50,
        worst, latenciesMs.size(), questions);
    RecordProperty("health_p50_ms", std::to_string(p50));
    RecordProperty("health_worst_ms", std::to_string(worst));
    EXPECT_EQ(failedHealth, 0);
    EXPECT_LT(worst, 1000.0);
    EXPECT_EQ(failedQuestions, 0) << "of " << questions;
    EXPECT_GE(questions, 3);
    EXPECT_EQ(setup.backend->terminate(), 0);
}

INSTANTIATE_TEST_SUITE_P(Patterns, HostileClients,
    ::testing::Values(Pattern { "keepAliveHealth", health, health, 2000ms },
        Pattern { "halfHeaders", halfHeader, nothing, 0ms }, Pattern { "headerTrickled", halfHeader, oneByte, 500ms },
        Pattern { "bodyTrickledWithToken", bodyWithToken, oneByte, 1000ms },
        Pattern { "idleAfterOneRequest", health, nothing, 0ms },
        Pattern { "wrongTokenEveryTwoSeconds", wrongToken, wrongToken, 2000ms }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(HostileClientsSingle, HugeRequestIdsDoNotGrowTheLog)
{
    if (program().empty())
        GTEST_SKIP() << "nubo-backend is not built";
    RunningBackend setup;
    ASSERT_TRUE(setup.backend->waitUntilHealthy());
    const auto port = setup.port();
    const auto before = setup.backend->log().size();
    std::vector<std::thread> clients;
    std::atomic<int> answered { 0 };
    for (int t = 0; t < 4; ++t) {
        clients.emplace_back([&] {
            TestConnection c(port);
            const std::string request
                = makeRequest(port, "GET", "/x", { { "X-Request-Id", std::string(60'000, 'i') } });
            for (int i = 0; i < 2500; ++i) {
                if (!c.send(request))
                    return;
                auto reply = c.read(5s);
                if (!reply)
                    return;
                answered += reply->status == 404 ? 1 : 0;
            }
        });
    }
    for (auto &c : clients)
        c.join();
    EXPECT_EQ(answered, 10'000);
    EXPECT_LT(setup.backend->log().size() - before, 2'000'000u);
    EXPECT_EQ(setup.backend->log().find("iiiiiiii"), std::string::npos);
    EXPECT_EQ(setup.backend->terminate(), 0);
}

TEST(HostileClientsSingle, HalfSentRequestsDoNotHoldUpAShutdown)
{
    if (program().empty())
        GTEST_SKIP() << "nubo-backend is not built";
    RunningBackend setup(std::map<std::string, std::string> {}); // the default time limits: ten seconds for a header
    ASSERT_TRUE(setup.backend->waitUntilHealthy());
    const auto port = setup.port();
    std::vector<std::unique_ptr<TestConnection>> half;
    for (int i = 0; i < kSockets; ++i) {
        half.push_back(std::make_unique<TestConnection>(port));
        half.back()->send(halfHeader(port));
    }
    std::this_thread::sleep_for(200ms);
    const auto begin = Clock::now();
    EXPECT_EQ(setup.backend->terminate(), 0);
    EXPECT_LT(Clock::now() - begin, 1s);
}

long peakResidentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

TEST(HostileClientsSingle, AnOversizedTutorAnswerIsAbandoned)
{
    if (program().empty())
        GTEST_SKIP() << "nubo-backend is not built";
    RunningBackend setup;
    const std::string valid = replies::completed(replies::replyObject("Look at line 2.", "notes"));
    // Valid JSON at any length, so only its size can make it unusable.
    setup.provider.setDefault(Route::Responses, { 200, valid + std::string((33 << 20) - valid.size(), ' ') });
    ASSERT_TRUE(setup.backend->waitUntilHealthy());
    const auto port = setup.port();
    auto session = fetch(port, "POST", "/api/v1/sessions", auth(), R"({"learner_level":"beginner"})");
    ASSERT_TRUE(session);
    const std::string id = json::parse(session->body).value("id", "");
    auto turn = fetch(port, "POST", "/api/v1/sessions/" + id + "/turns", auth(), R"({"utterance":"why?"})");
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->status, 502);
    EXPECT_EQ(json::parse(turn->body).value("code", ""), "tutor_invalid_response");
    const long peak = peakResidentKiB(setup.backend->pid());
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 200 * 1024);
    EXPECT_EQ(setup.backend->terminate(), 0);
}

} // namespace
