// The real nubo-backend as a subprocess: exit statuses, the log's time zone, signals during a
// request, and the parent watch.

#include <backend_process.h>
#include "http_client.h"
#include <fake_provider.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

using namespace nubo::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace replies = nubo::testing::replies;

namespace {

// Both secrets are distinctive texts, so a plain search of standard error can show that neither
// was printed.
const std::string kKey = "sk-very-secret-provider-key";
const std::string kToken = "device-token-that-must-stay-private";

// /proc/self/exe links to the running test binary, so the backend is looked for beside it,
// whatever the working directory is.
fs::path backendProgram()
{
    return fs::read_symlink("/proc/self/exe").parent_path() / "nubo-backend";
}


// A file that can't be opened gives an empty string, not an error.
std::string readFile(const fs::path &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Owns one temporary directory and at most one child process. Files the backend should find go
// into dir() between construction and start(); after that, wait() or exitCode() reaps the child
// and the destructor kills one that was not reaped.
class Backend
{
public:
    explicit Backend(std::map<std::string, std::string> env)
    {
        m_dir = fs::temp_directory_path() / ("nubo-cmd-" + std::to_string(std::random_device {}()));
        fs::create_directories(m_dir);
        m_env = std::move(env);
    }
    ~Backend()
    {
        // Both conditions matter: kill with pid -1 would signal every process the user may signal,
        // and once m_status is set the pid has been reaped and may belong to another process.
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        fs::remove_all(m_dir);
    }

    const fs::path &dir() const { return m_dir; }

    // Runs the program in `dir()`; `wrapper` (if given) runs in the child before exec.
    void start()
    {
        // The child receives exactly these variables and inherits none from the test. envp points
        // into the strings of env, so env must be complete before the pointers are taken and must
        // stay unchanged until the exec.
        std::vector<std::string> env;
        for (const auto &[k, v] : m_env)
            env.push_back(k + "=" + v);
        std::vector<char *> envp;
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string program = backendProgram();
        const std::string out = m_dir / "stdout", err = m_dir / "stderr";
        // The child moves into the temporary directory and sends its output to files there before
        // the exec. If the exec fails it leaves through _exit with 127, so it neither runs
        // destructors nor goes on with the tests, and exitCode() reports 127.
        m_pid = ::fork();
        if (m_pid == 0) {
            ::chdir(m_dir.c_str());
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            char *argv[] = { const_cast<char *>(program.c_str()), nullptr };
            ::execve(program.c_str(), argv, envp.data());
            ::_exit(127);
        }
    }

    // The raw wait status, or nullopt while it still runs after `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout)
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        // A child can be reaped only once, so its status is kept and later calls return it at
        // once. The child is polled before the clock is looked at, so even a zero timeout checks
        // once.
        while (!m_status) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = status;
            else if (std::chrono::steady_clock::now() > until)
                break;
            else
                std::this_thread::sleep_for(10ms);
        }
        return m_status;
    }
    int exitCode(std::chrono::milliseconds timeout = 10s)
    {
        auto status = wait(timeout);
        // -1 stands for both a child that still runs and one killed by a signal. Real exit codes
        // are 0 to 255, so it can't be mistaken for one.
        if (!status || !WIFEXITED(*status))
            return -1;
        return WEXITSTATUS(*status);
    }

    // Read from disk on each call, so it also shows what a running backend has written so far.
    std::string err() const { return readFile(m_dir / "stderr"); }
    std::vector<nlohmann::json> logLines() const
    {
        std::vector<nlohmann::json> out;
        std::istringstream in(err());
        for (std::string line; std::getline(in, line);) {
            // Plain text and a half-written last line are not valid JSON and are skipped, so the
            // log can be read at any moment.
            if (nlohmann::json::accept(line))
                out.push_back(nlohmann::json::parse(line));
        }
        return out;
    }
    // The whole message must be equal; a part of it is not enough.
    bool hasLine(const std::string &message) const
    {
        for (const auto &line : logLines()) {
            if (line.value("message", "") == message)
                return true;
        }
        return false;
    }

    // Waits until health answers.
    bool ready(std::uint16_t port)
    {
        // Until the server listens, a fetch may fail or throw, and both just mean another try. The
        // child's state is not looked at, so a backend that has already exited costs the full 5 s.
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < until) {
            try {
                if (auto reply = fetch(port, "GET", "/api/v1/health"); reply && reply->status == 200)
                    return true;
            } catch (const std::exception &) { }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    pid_t pid() const { return m_pid; }

private:
    fs::path m_dir;
    std::map<std::string, std::string> m_env;
    pid_t m_pid = -1;
    // Set once the child has been reaped; empty before that.
    std::optional<int> m_status;
};

// Settings with which the backend starts and serves. Tests overwrite single entries to change one
// thing at a time, and TZ is fixed here because the child sees no other environment.
std::map<std::string, std::string> baseEnv(std::uint16_t port)
{
    return { { "NUBO_API_PORT", std::to_string(port) }, { "NUBO_OPENAI_API_KEY", kKey },
        { "NUBO_AUTH_DEVICE_TOKEN", kToken }, { "NUBO_OPENAI_BASE_URL", "http://127.0.0.1:9" },
        { "TZ", "UTC" } };
}

TEST(Backend, ExitStatuses)
{
    // The address is left with port 0, so the kernel picks a free one and getsockname reads it
    // back. The socket keeps listening until the end of the test, which is what makes the "port in
    // use" row fail to bind.
    const int busy = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(busy, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    ::listen(busy, 1);
    socklen_t len = sizeof addr;
    ::getsockname(busy, reinterpret_cast<sockaddr *>(&addr), &len);
    const auto busyPort = ntohs(addr.sin_port);

    struct Row
    {
        std::string name;
        std::map<std::string, std::string> env;
        std::string configFile;
        int status;
        std::string expected; // in standard error
    };
    // Status 2 goes with settings that can't be read or converted, status 1 with a missing secret
    // or a server that can't listen. So "seventy" gives 2, while 70000 is a valid number that is
    // refused only as a port and gives 1. In "blank key first" three settings are bad at once, and
    // the key must be the one reported.
    const std::vector<Row> rows = {
        { "blank key", { { "NUBO_OPENAI_API_KEY", "   " } }, "", 1, "openai.api_key is not configured" },
        { "blank key first",
            { { "NUBO_OPENAI_API_KEY", " " }, { "NUBO_AUTH_DEVICE_TOKEN", " " },
                { "NUBO_API_BODY_LIMIT", "ten" } },
            "", 1, "openai.api_key is not configured" },
        { "blank token", { { "NUBO_AUTH_DEVICE_TOKEN", "\t" } }, "", 1,
            "auth.device_token is not configured" },
        { "bad body limit", { { "NUBO_API_BODY_LIMIT", "ten" } }, "", 2, "api.body_limit" },
        { "negative body limit", { { "NUBO_API_BODY_LIMIT", "-1M" } }, "", 2, "api.body_limit" },
        { "port in letters", { { "NUBO_API_PORT", "seventy" } }, "", 2, "api.port" },
        { "invalid settings file", {}, "api: [unclosed\n", 2, "config.yaml" },
        { "port in use", { { "NUBO_API_PORT", std::to_string(busyPort) } }, "", 1, "address already in use" },
        { "port out of range", { { "NUBO_API_PORT", "70000" } }, "", 1, "invalid port" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto env = baseEnv(nubo::testing::freeLoopbackPort());
        for (const auto &[k, v] : row.env)
            env[k] = v;
        // The constructor creates the directory, so the settings file can be written now; it must
        // be there before start().
        Backend backend(env);
        if (!row.configFile.empty())
            std::ofstream(backend.dir() / "config.yaml") << row.configFile;
        backend.start();
        // Waiting for the exit first makes sure that standard error is complete when it is read
        // below.
        EXPECT_EQ(backend.exitCode(), row.status);
        const auto err = backend.err();
        EXPECT_NE(err.find(row.expected), std::string::npos) << err;
        EXPECT_EQ(err.find(kKey), std::string::npos);
        EXPECT_EQ(err.find(kToken), std::string::npos);
        // For a missing secret the last log line must be the fatal one, with the exact reason in
        // its own field. The other rows only need their text somewhere in standard error.
        if (row.status == 1 && row.expected.find("not configured") != std::string::npos) {
            auto lines = backend.logLines();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back()["level"], "fatal");
            EXPECT_EQ(lines.back()["message"], "failed to build the HTTP server");
            EXPECT_EQ(lines.back()["error"], row.expected);
        }
        // The listening message is expected even though the bind fails; the second line then
        // reports the failure.
        if (row.name == "port in use") {
            EXPECT_TRUE(backend.hasLine("vantle backend listening"));
            EXPECT_TRUE(backend.hasLine("server stopped unexpectedly"));
        }
    }
    ::close(busy);
}

TEST(Backend, LogTimesCarryTheZoneOffset)
{
    // A half-hour offset, a negative offset, and UTC, which is written as Z and not as +00:00.
    for (const auto &[zone, suffix] : std::vector<std::pair<std::string, std::string>> {
             { "Asia/Kolkata", "+05:30" }, { "America/Sao_Paulo", "-03:00" }, { "UTC", "Z" } }) {
        SCOPED_TRACE(zone);
        auto env = baseEnv(nubo::testing::freeLoopbackPort());
        env["TZ"] = zone;
        // With no key the start fails right after logging, so there is a timestamp to look at and
        // no server to stop.
        env["NUBO_OPENAI_API_KEY"] = "";
        Backend backend(env);
        backend.start();
        EXPECT_EQ(backend.exitCode(), 1);
        auto lines = backend.logLines();
        ASSERT_FALSE(lines.empty());
        const std::string time = lines.back()["time"];
        EXPECT_EQ(time.substr(time.size() - suffix.size()), suffix) << time;
        // YYYY-MM-DDTHH:MM:SS has 19 characters, so the total is 25 with +05:30 and 20 with Z.
        // Fractions of a second would make it longer.
        EXPECT_EQ(time.size(), 19 + suffix.size()) << time; // whole seconds
    }
}

TEST(Backend, WarningsForReplacedSettings)
{
    const auto port = nubo::testing::freeLoopbackPort();
    auto env = baseEnv(port);
    // A rate of zero is replaced, not refused: the backend must still become ready and exit with
    // 0, and the replacement shows only as a warning.
    env["NUBO_API_RATE_PER_MINUTE"] = "0";
    Backend backend(env);
    backend.start();
    ASSERT_TRUE(backend.ready(port));
    ::kill(backend.pid(), SIGTERM);
    EXPECT_EQ(backend.exitCode(), 0);
    bool warned = false;
    // The message has to begin with the setting's key, hence the comparison with position 0.
    for (const auto &line : backend.logLines())
        warned = warned
            || (line["level"] == "warn" && line.value("message", "").find("api.rate_per_minute") == 0);
    EXPECT_TRUE(warned) << backend.err();
}

// The settings with the provider at `provider`, whose answers come after `delay`.
std::map<std::string, std::string> envWithProvider(
    std::uint16_t port, FakeProvider &provider, std::chrono::milliseconds delay)
{
    auto env = baseEnv(port);
    env["NUBO_OPENAI_BASE_URL"] = provider.baseUrl();
    provider.setDefault(Route::Responses,
        { 200, replies::completed(replies::replyObject("Look at line 2.", "notes")), "application/json", delay });
    return env;
}

// A turn whose handler is running: it waits for the provider's answer.
std::unique_ptr<TestConnection> requestInFlight(std::uint16_t port, FakeProvider &provider)
{
    std::map<std::string, std::string> auth { { "Authorization", "Bearer " + kToken } };
    auto session = fetch(port, "POST", "/api/v1/sessions", auth, R"({"learner_level":"beginner"})");
    // An ASSERT can't be used in a function that returns a value. After a failure the id stays
    // empty, and the checks below fail in turn instead of crashing.
    EXPECT_TRUE(session && session->status == 201);
    const std::string id = session ? nlohmann::json::parse(session->body).value("id", "") : "";
    // The caller must keep this connection, because the reply to the turn arrives on it.
    auto c = std::make_unique<TestConnection>(port);
    c->send(makeRequest(port, "POST", "/api/v1/sessions/" + id + "/turns", auth, R"({"utterance":"why?"})"));
    const auto until = std::chrono::steady_clock::now() + 5s;
    // A request recorded by the provider proves that the backend's handler has got as far as
    // waiting for the answer. Sending the turn alone would not prove that.
    while (provider.requests(Route::Responses).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(provider.requests(Route::Responses).empty());
    return c;
}

// Ctrl+C gives SIGINT and a closed terminal SIGHUP: each is the same orderly stop as SIGTERM.
TEST(Backend, EveryStopSignalLetsTheRunningRequestFinish)
{
    for (const int signal : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(strsignal(signal));
        const auto port = nubo::testing::freeLoopbackPort();
        FakeProvider provider;
        // The delay has to outlast the steps after the first signal: up to 500 ms for the
        // half-sent request, 200 ms of sleep and 300 ms of waiting make 1000 ms, so at 1500 ms the
        // turn is still running when the second signal is checked.
        Backend backend(envWithProvider(port, provider, 1500ms));
        backend.start();
        ASSERT_TRUE(backend.ready(port));
        auto c = requestInFlight(port, provider);
        // Connections without a running handler do not hold the shutdown up.
        TestConnection halfHeader(port);
        // Stops in the middle of a header name, so no handler can have started for this
        // connection.
        halfHeader.send("GET /api/v1/health HTTP/1.1\r\nHo");
        ::kill(backend.pid(), signal);
        EXPECT_TRUE(halfHeader.closedByPeer(500ms));
        std::this_thread::sleep_for(200ms);
        ::kill(backend.pid(), signal); // absorbed: the shutdown goes on
        // An empty result means that the process is still alive after the repeated signal.
        EXPECT_FALSE(backend.wait(300ms));
        auto reply = c->read(5s);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200);
        // The answer is complete, but the server is leaving and must not offer the connection for
        // another request.
        EXPECT_FALSE(reply->keepAlive);
        EXPECT_EQ(backend.exitCode(5s), 0);
        EXPECT_FALSE(backend.hasLine("graceful shutdown failed"));
    }
}

TEST(Backend, SigtermGivesUpOnAStuckRequestAfterTenSeconds)
{
    const auto port = nubo::testing::freeLoopbackPort();
    FakeProvider provider;
    // Longer than both the ten-second limit and the 15 s wait for the exit, so the provider's
    // answer can't be what ends the shutdown.
    Backend backend(envWithProvider(port, provider, 30s));
    backend.start();
    ASSERT_TRUE(backend.ready(port));
    auto c = requestInFlight(port, provider);
    const auto begin = std::chrono::steady_clock::now();
    ::kill(backend.pid(), SIGTERM);
    // Giving up on the request still counts as an orderly stop with status 0; only the log line
    // checked at the end tells the two apart.
    EXPECT_EQ(backend.exitCode(15s), 0);
    const auto took = std::chrono::steady_clock::now() - begin;
    // The bounds allow half a second below the ten-second limit and two seconds above it.
    EXPECT_GE(took, 9500ms);
    EXPECT_LT(took, 12s);
    EXPECT_TRUE(backend.hasLine("graceful shutdown failed"));
}

TEST(Backend, WritesNoCoreFile)
{
    const auto port = nubo::testing::freeLoopbackPort();
    Backend backend(baseEnv(port));
    backend.start();
    ASSERT_TRUE(backend.ready(port));
    std::string coreLine;
    // The kernel shows these limits only while the process exists, so they are read before the
    // stop signal.
    std::istringstream limits(readFile("/proc/" + std::to_string(backend.pid()) + "/limits"));
    for (std::string line; std::getline(limits, line);) {
        if (line.rfind("Max core file size", 0) == 0)
            coreLine = line;
    }
    // After the row's name come the soft limit, the hard limit and the unit, padded with spaces
    // that >> skips. If the row was not found, substr throws and the test fails. The hard limit
    // matters too, since a process may raise its soft limit up to it.
    std::istringstream fields(coreLine.substr(std::string("Max core file size").size()));
    std::string soft, hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, "0") << coreLine;
    EXPECT_EQ(hard, "0") << coreLine;
    ::kill(backend.pid(), SIGTERM);
    EXPECT_EQ(backend.exitCode(), 0);
}

// Three processes take part: this test, a forked parent in the middle, and the backend as that
// parent's child. Ending the middle one orphans the backend while a request is running.
TEST(Backend, ExitsSoonAfterItsParentAndThenDiesOnASignal)
{
    // Orphans are re-parented to this process, so the backend can be waited for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const auto port = nubo::testing::freeLoopbackPort();
    FakeProvider provider;
    auto env = envWithProvider(port, provider, 30s);
    env["NUBO_EXIT_WITH_PARENT"] = "0"; // any non-empty value turns the watch on
    Backend backend(env);

    // Closing the write end of `release` tells the middle process to exit; `report` carries the
    // backend's pid back to the test.
    int release[2];
    ASSERT_EQ(::pipe(release), 0);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t parent = ::fork();
    if (parent == 0) {
        ::close(release[1]);
        // The middle process has closed its copy of the write end by now. Otherwise it, and the
        // backend inheriting it, would hold the pipe open and the read below would never end.
        // start() sets the pid only in this process's copy of the object, so it has to be sent
        // through the pipe.
        backend.start();
        const pid_t child = backend.pid();
        [[maybe_unused]] auto w = ::write(report[1], &child, sizeof child);
        char byte;
        // Returns 0 bytes when the test closes its end. The _exit after it skips the destructor of
        // the copied `backend`, which would kill the child and delete its directory.
        [[maybe_unused]] auto r = ::read(release[0], &byte, 1);
        ::_exit(0);
    }
    ::close(release[0]);
    pid_t child = -1;
    ASSERT_EQ(::read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    // Needs only the port; in this process `backend` has no pid, so its wait() and destructor
    // don't deal with the child.
    ASSERT_TRUE(backend.ready(port));
    auto c = requestInFlight(port, provider);

    ::close(release[1]); // the parent exits
    ::waitpid(parent, nullptr, 0);
    const auto begin = std::chrono::steady_clock::now();
    // The watch notices within 2 s and starts the shutdown, which waits for the request; a
    // signal now takes its default action.
    std::this_thread::sleep_for(3s);
    // Signal 0 only checks that the pid exists, which is also true of an exited child that was not
    // reaped yet. The WIFSIGNALED check below is what shows that it was still running.
    EXPECT_EQ(::kill(child, 0), 0) << "still shutting down";
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // Well under the ten seconds after which the shutdown would give up by itself, so the signal
    // ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(Backend, ExitsWithStatusZeroWhenTheParentGoesAndNothingRuns)
{
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const auto port = nubo::testing::freeLoopbackPort();
    auto env = baseEnv(port);
    env["NUBO_EXIT_WITH_PARENT"] = "1";
    Backend backend(env);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t parent = ::fork();
    if (parent == 0) {
        backend.start();
        const pid_t child = backend.pid();
        [[maybe_unused]] auto w = ::write(report[1], &child, sizeof child);
        // The backend has half a second with a living parent before it is orphaned.
        std::this_thread::sleep_for(500ms);
        ::_exit(0);
    }
    pid_t child = -1;
    ASSERT_EQ(::read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    ::waitpid(parent, nullptr, 0);
    const auto begin = std::chrono::steady_clock::now();
    int status = 0;
    // Blocks until the backend ends by itself, since no signal is sent here.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // With no request to wait for, the time is the watch's delay of up to 2 s plus a short
    // shutdown.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

} // namespace
