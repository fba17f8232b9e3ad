// A scripted nubo-backend for the app's tests. It honours the start contract (NUBO_API_HOST,
// NUBO_API_PORT, NUBO_AUTH_DEVICE_TOKEN, NUBO_EXIT_WITH_PARENT) and serves the API's routes with
// answers chosen by environment variables:
//
//   FAKE_BACKEND_RECORD       file to append JSON lines to: the start (NUBO_ variable names only,
//                             never values; cwd; argument count; port), each request, SIGTERM
//   FAKE_BACKEND_TAG          printed once to standard output and once to standard error
//   FAKE_BACKEND_EXIT         exit at once with this status, before listening
//   FAKE_BACKEND_IGNORE_SIGTERM=1   record each SIGTERM and keep running
//   FAKE_BACKEND_HEALTHY_AT   health answers 503 before the n-th check, 200 from it on; "never"
//   FAKE_BACKEND_LISTEN_DELAY_MS    wait before listening
//   FAKE_BACKEND_SPAWN_LISTENER=1   a forked process serves the port; the child itself listens on nothing
//   FAKE_BACKEND_SCRIPT       JSON object: route kind ("health", "sessions", "turns",
//                             "tool_results", "realtime") -> list of answers, used in order (the
//                             last one repeats). An answer: {"status": 200, "body": text or JSON,
//                             "content_type": "...", "action": "reply" | "default" | "reset" |
//                             "stall" | "close", "body_repeat": n (the body n times over),
//                             "body_prefix" / "body_suffix": text before / after it (a long
//                             body without a long environment), "delay_ms": n (wait before answering)}.
//                             "default" answers as without a script; "stall" never answers.
//
// Without a script the routes answer like the real backend would for a well-formed request. Every
// route but health checks the bearer token first (401 envelope).
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using nlohmann::json;

// Raised inside the signal handler and read by the loops in main; an atomic can be used there, a
// mutex cannot.
std::atomic<int> g_sigterms { 0 }; // signals received
// Guards the record file, the health counter and the script counters, which connection threads
// share. The other settings are written in main before the first thread starts and only read
// afterwards.
std::mutex g_mutex;
std::string g_recordPath;
std::string g_token;
json g_script = json::object();
// How many scripted answers each route has used so far.
std::map<std::string, int> g_counts;
// Number of the first health check that succeeds; zero or less means never.
int g_healthyAt = 1;
int g_healthChecks = 0;
std::atomic<int> g_ids { 0 };

std::string env(const char *name)
{
    // An unset variable and an empty one both give "", so callers treat them alike.
    const char *value = std::getenv(name);
    return value ? value : "";
}

void record(const json &line)
{
    if (g_recordPath.empty())
        return;
    std::lock_guard lock(g_mutex);
    // Opened in append mode and closed for each line. Processes started one after another can
    // share a file, and no line is left in a buffer when the process leaves through _exit.
    std::ofstream out(g_recordPath, std::ios::app);
    out << line.dump() << '\n';
}

std::string uuid()
{
    char buffer[40];
    // A counter padded to twelve digits, so ids are valid in form and predictable: the first one
    // ends in 000000000001. Error envelopes draw from the same counter.
    std::snprintf(buffer, sizeof buffer, "00000000-0000-4000-8000-%012d", ++g_ids);
    return buffer;
}

struct Request
{
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers; // names lower-case
    std::string body;
};

// Reads one HTTP request: first up to the blank line, then as much body as Content-Length asks
// for. False means that the peer closed or the socket failed before the request was complete.
bool readRequest(int fd, Request &request)
{
    std::string data;
    char buffer[4096];
    std::size_t headerEnd = std::string::npos;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        data.append(buffer, n);
    }
    const std::string head = data.substr(0, headerEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const std::size_t sp1 = first.find(' ');
    // For "GET /api/v1/health HTTP/1.1" the spaces are at 3 and 18, so the path is the 14
    // characters from position 4.
    const std::size_t sp2 = first.find(' ', sp1 + 1);
    request.method = first.substr(0, sp1);
    request.path = first.substr(sp1 + 1, sp2 - sp1 - 1);
    // A head without any header has no line end, so the loop below is skipped.
    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string::npos)
            end = head.size();
        const std::string line = head.substr(pos, end - pos);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            // Header names are case-insensitive in HTTP; the lookups here use lower case.
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            std::string value = line.substr(colon + 1);
            // A value of spaces only finds no other character and is erased whole. A repeated
            // header keeps its last value.
            value.erase(0, value.find_first_not_of(' '));
            request.headers[name] = value;
        }
        pos = end + 2;
    }
    // The last read may have brought part of the body along with the header, so that part is kept
    // and only the rest is awaited.
    request.body = data.substr(headerEnd + 4);
    std::size_t length = 0;
    // Without the header the length stays 0 and nothing more is read.
    if (auto it = request.headers.find("content-length"); it != request.headers.end())
        length = std::strtoul(it->second.c_str(), nullptr, 10);
    while (request.body.size() < length) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        request.body.append(buffer, n);
    }
    return true;
}

// Cuts the path at its slashes, without the query and without empty parts: "/api/v1//health?x=1"
// gives api, v1, health.
std::vector<std::string> split(const std::string &path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    const std::string clean = path.substr(0, path.find('?'));
    while (start <= clean.size()) {
        const std::size_t end = clean.find('/', start);
        const std::string part
            = clean.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty())
            parts.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// The route kind and the ids in the path.
std::string routeOf(const Request &request, std::string &sessionId, std::string &turnId)
{
    const auto p = split(request.path);
    if (p.size() < 2 || p[0] != "api" || p[1] != "v1")
        return "unknown";
    if (request.method == "GET" && p.size() == 3 && p[2] == "health")
        return "health";
    if (request.method != "POST" || p.size() < 3 || p[2] != "sessions")
        return "unknown";
    if (p.size() == 3)
        return "sessions";
    // Three parts were handled above, so a fourth exists. The id is set even if the rest of the
    // path turns out to be unknown.
    sessionId = p[3];
    if (p.size() == 5 && p[4] == "turns")
        return "turns";
    if (p.size() == 5 && p[4] == "realtime")
        return "realtime";
    // "/api/v1/sessions/s1/turns/t1/tool-results" has seven parts, with s1 at index 3 and t1 at
    // index 5.
    if (p.size() == 7 && p[4] == "turns" && p[6] == "tool-results") {
        turnId = p[5];
        return "tool_results";
    }
    return "unknown";
}

// What serve sends back; action decides whether the other fields are sent at all.
struct Answer
{
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::string action = "reply";
};

// Builds the JSON error body, with a fresh request id.
Answer envelope(int status, const std::string &code, const std::string &message)
{
    return { status,
        json { { "code", code }, { "message", message }, { "request_id", uuid() } }.dump() + "\n" };
}

Answer defaultAnswer(const std::string &route, const Request &request, const std::string &sessionId)
{
    if (route == "health") {
        // Health checks can run on several connection threads at once, so counting and comparing
        // happen under one lock.
        std::lock_guard lock(g_mutex);
        ++g_healthChecks;
        // With a threshold of 3, checks 1 and 2 get 503 and the third gets 200. Only checks
        // answered here are counted, not those answered by a script.
        if (g_healthyAt <= 0 || g_healthChecks < g_healthyAt)
            return envelope(503, "starting", "not ready");
        return { 200,
            R"({"status":"ok","version":"0.1.0"})"
            "\n" };
    }
    if (route == "sessions") {
        // Parsing does not throw; a body that is not an object gets the default level and
        // language.
        json in = json::parse(request.body, nullptr, false);
        const bool object = in.is_object();
        return { 201,
            json { { "id", uuid() },
                { "learner_level", object ? in.value("learner_level", "beginner") : "beginner" },
                { "spoken_language", object ? in.value("spoken_language", "en-US") : "en-US" },
                { "created_at", "2026-01-01T00:00:00Z" } }
                    .dump()
                + "\n" };
    }
    // Both routes answer with a finished turn that asks for no tools, so a client has nothing
    // further to submit.
    if (route == "turns" || route == "tool_results") {
        return { 200,
            json { { "id", uuid() }, { "session_id", sessionId }, { "status", "completed" },
                { "tool_requests", json::array() }, { "reply", "Here is a hint." }, { "notes", "" },
                { "actions", json::array() }, { "annotations", json::array() },
                { "created_at", "2026-01-01T00:00:00Z" } }
                    .dump()
                + "\n" };
    }
    if (route == "realtime") {
        return { 200,
            R"({"client_secret":"ek_test","expires_at":1767225600,"model":"gpt-realtime","url":"ws://127.0.0.1:9/v1/realtime"})"
            "\n" };
    }
    return envelope(404, "not_found", "Not Found");
}

std::string reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    // Clients go by the number, so a scripted status outside this list still works with a generic
    // phrase.
    default:
        return "Status";
    }
}

void sendAll(int fd, const std::string &data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // One send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished
        // client into an error here, where SIGPIPE would end the whole process.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// Handles one connection on its own thread and owns fd: it reads the request, records it, picks an
// answer and carries out its action.
void serve(int fd)
{
    Request request;
    // An incomplete request is dropped without a record or an answer.
    if (!readRequest(fd, request)) {
        ::close(fd);
        return;
    }
    std::string sessionId, turnId;
    const std::string route = routeOf(request, sessionId, turnId);
    // The record holds only this verdict, not the token that was sent. For the same reason the
    // other headers are recorded by name, except the content type.
    std::string authorization = "absent";
    if (auto it = request.headers.find("authorization"); it != request.headers.end())
        authorization = it->second == "Bearer " + g_token ? "ok" : "wrong";
    json headerNames = json::array();
    for (const auto &[name, value] : request.headers)
        headerNames.push_back(name);
    // Written before an answer is chosen, so requests that are delayed, stalled or reset show up
    // as well.
    record({ { "event", "request" }, { "method", request.method }, { "path", request.path },
        { "route", route }, { "authorization", authorization },
        { "content_type", request.headers.count("content-type") ? request.headers["content-type"] : "" },
        { "headers", headerNames }, { "body", request.body } });

    Answer answer;
    // The token check comes before the script, so a refused request does not use up a scripted
    // answer. Unknown routes skip it and get their 404.
    if (route != "health" && route != "unknown" && authorization != "ok") {
        answer = envelope(401, "unauthorized", "Unauthorized");
    } else if (g_script.contains(route) && g_script[route].is_array() && !g_script[route].empty()) {
        json step;
        {
            std::lock_guard lock(g_mutex);
            // With two answers in the list, requests 1, 2, 3 and 4 use indexes 0, 1, 1, 1. The
            // step is copied out, so the lock is not held during the delay below.
            const int index = g_counts[route]++;
            const json &list = g_script[route];
            step = list[std::min<std::size_t>(index, list.size() - 1)];
        }
        if (const int delay = step.value("delay_ms", 0); delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        answer.status = step.value("status", 200);
        // A JSON string is sent as its plain text, which lets a script send malformed JSON; any
        // other value is sent as its JSON text.
        if (step.contains("body"))
            answer.body = step["body"].is_string() ? step["body"].get<std::string>() : step["body"].dump();
        if (const int repeat = step.value("body_repeat", 1); repeat > 1) {
            // The copy is needed because answer.body grows in the loop. It already holds the first
            // copy, so the loop starts at 1: "ab" with 3 gives "ababab".
            const std::string once = answer.body;
            answer.body.reserve(once.size() * std::size_t(repeat));
            for (int i = 1; i < repeat; ++i)
                answer.body += once;
        }
        // Added after the repetition, so each appears once: prefix "[", body "1," three times and
        // suffix "1]" give "[1,1,1,1]".
        answer.body = step.value("body_prefix", "") + answer.body + step.value("body_suffix", "");
        answer.contentType = step.value("content_type", "application/json");
        answer.action = step.value("action", "reply");
        // Replaces everything set above, status included; only the delay has had its effect.
        if (answer.action == "default")
            answer = defaultAnswer(route, request, sessionId);
    } else {
        answer = defaultAnswer(route, request, sessionId);
    }

    // The socket stays open, so the client sees neither data nor a close and has to rely on its
    // own timeout.
    if (answer.action == "stall") {
        // Accepts the request and then sends nothing at all, until the process ends.
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (answer.action == "reset") {
        // Lingering switched on with zero seconds makes close() send a TCP reset instead of an
        // orderly end.
        linger hard { 1, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(fd);
        return;
    }
    // An orderly end without a single byte of an answer.
    if (answer.action == "close") {
        ::close(fd);
        return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + reasonOf(answer.status) + "\r\n";
    // A 204 answer has no body, so the headers that describe one are left out with it.
    if (answer.status != 204) {
        out += "Content-Type: " + answer.contentType + "\r\n";
        out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    if (answer.status != 204)
        out += answer.body;
    sendAll(fd, out);
    ::shutdown(fd, SHUT_WR);
    // The write side is shut already, so the client sees the end of the answer. Reading until it
    // closes too avoids closing with unread input, which could reset the connection and lose the
    // answer.
    char drain[256];
    while (::recv(fd, drain, sizeof drain, 0) > 0) { }
    ::close(fd);
}

} // namespace

// The order matters: the settings are read first, the start is recorded before any early exit, the
// signal handlers are in place before the fork, and connection threads start last.
int main(int argc, char **)
{
    g_recordPath = env("FAKE_BACKEND_RECORD");
    g_token = env("NUBO_AUTH_DEVICE_TOKEN");
    if (const std::string tag = env("FAKE_BACKEND_TAG"); !tag.empty()) {
        std::fprintf(stdout, "fake-backend stdout %s\n", tag.c_str());
        std::fflush(stdout);
        std::fprintf(stderr, "fake-backend stderr %s\n", tag.c_str());
    }
    if (const std::string healthy = env("FAKE_BACKEND_HEALTHY_AT"); !healthy.empty())
        g_healthyAt = healthy == "never" ? 0 : std::atoi(healthy.c_str());
    if (const std::string script = env("FAKE_BACKEND_SCRIPT"); !script.empty()) {
        g_script = json::parse(script, nullptr, false);
        // A parse failure gives a discarded value, which is no object either, so both cases end
        // with status 2 and no start record.
        if (!g_script.is_object()) {
            std::fprintf(stderr, "fake-backend: FAKE_BACKEND_SCRIPT is not a JSON object\n");
            return 2;
        }
    }

    json names = json::array();
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        if (entry.rfind("NUBO_", 0) == 0)
            names.push_back(entry.substr(0, entry.find('=')));
    }
    // The environment has no fixed order; sorting makes the record comparable.
    std::sort(names.begin(), names.end());
    char cwd[4096] = {};
    if (!::getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    const int port = std::atoi(env("NUBO_API_PORT").c_str());
    record({ { "event", "start" }, { "pid", ::getpid() }, { "ppid", ::getppid() }, { "cwd", cwd },
        { "argc", argc }, { "nubo_vars", names }, { "port", port } });

    // Comes after the start record, so a process told to exit at once still leaves a trace of its
    // start.
    if (const std::string code = env("FAKE_BACKEND_EXIT"); !code.empty())
        return std::atoi(code.c_str());

    struct sigaction action
    {
    };
    // The handler only counts, because writing the record and taking its lock are not allowed in a
    // signal handler. SIGINT is counted the same way and so is recorded as a sigterm too.
    action.sa_handler = [](int) { ++g_sigterms; };
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    const bool ignoreSigterm = env("FAKE_BACKEND_IGNORE_SIGTERM") == "1";
    const bool watchParent = !env("NUBO_EXIT_WITH_PARENT").empty();
    if (env("FAKE_BACKEND_SPAWN_LISTENER") == "1") {
        // Another process serves the port; this one, the app's child, holds no listener.
        const pid_t server = ::fork();
        // Only the forking process enters this branch. The forked one gets 0 and goes on to serve
        // the port below.
        if (server > 0) {
            const pid_t app = ::getppid();
            // Looks every 20 ms for a signal or, when asked to, for the loss of its parent, and
            // then takes the server down with it.
            while (g_sigterms == 0 && (!watchParent || ::getppid() == app))
                ::usleep(20000);
            ::kill(server, SIGKILL);
            _exit(0);
        }
    }
    // Read after the fork, so a forked server watches the process that forked it and not the app.
    const pid_t parent = ::getppid();

    // Nothing is bound to the port during this wait. A signal that arrives now is only counted and
    // takes effect in the loop below.
    if (const std::string delay = env("FAKE_BACKEND_LISTEN_DELAY_MS"); !delay.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay.c_str())));

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Lets a restarted process bind the port while connections of the previous one are still in
    // TIME_WAIT.
    int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    const std::string host = env("NUBO_API_HOST").empty() ? "127.0.0.1" : env("NUBO_API_HOST");
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 64) != 0) {
        std::fprintf(
            stderr, "fake-backend: cannot listen on %s:%d: %s\n", host.c_str(), port, std::strerror(errno));
        record({ { "event", "listen_failed" } });
        return 0; // like the real backend: a serve failure still exits 0 after its log line
    }

    int termsRecorded = 0; // one record per signal received
    for (;;) {
        // Read once per pass: two signals since the last pass give two records, and one that
        // arrives later waits for the next pass.
        if (const int terms = g_sigterms; terms > termsRecorded) {
            for (; termsRecorded < terms; ++termsRecorded)
                record({ { "event", "sigterm" } });
            if (!ignoreSigterm)
                _exit(0); // stalled connection threads may still be running
        }
        // When the parent dies, the system gives the process a new one, so a changed parent id
        // means that it is gone.
        if (watchParent && ::getppid() != parent)
            _exit(0);
        pollfd p { listener, POLLIN, 0 };
        // The 50 ms limit brings the loop back to the signal and parent checks when no client
        // connects. An interrupted poll also returns here and starts the next pass.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // One thread for each connection, so a delayed or stalled answer does not hold up other
        // requests or health checks. The thread closes fd.
        std::thread(serve, fd).detach();
    }
}
