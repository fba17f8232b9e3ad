// Throughput and latency of the real nubo-backend on loopback against a bare Beast server in this
// program that answers the same bytes with no middleware: health and session creation, 16
// concurrent keep-alive clients. Prints each figure and its ratio to the bare server; then one
// client's health latency with 1,000 idle keep-alive and 200 half-header sockets open, against the
// same client alone.
//
// Usage: backend_bench [path-to-nubo-backend] [seconds-per-run]

#include <backend_process.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 16;
// The same value goes into the backend's environment and into the Authorization header of the
// requests, so the two must stay one constant.
const std::string kToken = "bench-device-token";
const std::string kSessionBody = R"({"learner_level":"beginner"})";

// The server answers only requests that name it: its loopback address with its port.
std::string hostLine(unsigned short port)
{
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// The host line brings its own line end; the extra one here is the blank line that closes the
// header.
std::string healthRequest(unsigned short port)
{
    return "GET /api/v1/health HTTP/1.1\r\n" + hostLine(port) + "\r\n";
}

// Through the API group's rate limit and token check to its 404, without the service.
std::string unknownRouteRequest(unsigned short port)
{
    return "GET /api/v1/none HTTP/1.1\r\n" + hostLine(port) + "Authorization: Bearer " + kToken + "\r\n\r\n";
}

// The length is computed from the body, so changing the body keeps the framing right. A wrong
// length would shift the start of the next request on a keep-alive connection.
std::string sessionRequest(unsigned short port)
{
    return "POST /api/v1/sessions HTTP/1.1\r\n" + hostLine(port) + "Authorization: Bearer " + kToken
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(kSessionBody.size())
        + "\r\n\r\n" + kSessionBody;
}

// The bare server: one thread per connection, Beast's parser, a fixed answer per path.
class BareServer
{
public:
    // Port 0 lets the kernel choose a free port. The acceptor is already listening when the
    // constructor's body runs, so a client may connect as soon as the object exists, even before
    // the thread reaches accept.
    BareServer()
        : m_acceptor(m_io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0))
    {
        m_thread = std::thread([this] { acceptLoop(); });
    }
    ~BareServer()
    {
        // Set before the shutdown, so the loop also ends if accept had just succeeded instead of
        // failing.
        m_stop = true;
        // Closing alone does not wake a blocking accept on Linux; shutting the socket down does.
        ::shutdown(m_acceptor.native_handle(), SHUT_RDWR);
        boost::system::error_code ec;
        m_acceptor.close(ec);
        // The accept thread uses the members through this, so it must have ended before they are
        // destroyed.
        m_thread.join();
    }
    unsigned short port() const { return m_acceptor.local_endpoint().port(); }

private:
    void acceptLoop()
    {
        while (!m_stop) {
            // With an error code, the shutdown in the destructor arrives here as a plain return
            // rather than an exception that would end the program from this thread.
            boost::system::error_code ec;
            tcp::socket socket(m_io);
            m_acceptor.accept(socket, ec);
            if (ec)
                return;
            socket.set_option(tcp::no_delay(true));
            // The socket moves into the thread, which then owns it, so a connection waiting for
            // its next request does not hold up accept.
            std::thread([s = std::move(socket)]() mutable { serve(std::move(s)); }).detach();
        }
    }
    static void serve(tcp::socket socket)
    {
        // Kept across requests, because a read may take in bytes beyond the current message and
        // the next read needs them.
        boost::beast::flat_buffer buffer;
        for (;;) {
            http::request<http::string_body> request;
            boost::system::error_code ec;
            http::read(socket, buffer, request, ec);
            if (ec)
                return;
            http::response<http::string_body> response;
            // Only the target is compared. Every other path gets the session answer, with no look
            // at the method, token or body.
            if (request.target() == "/api/v1/health") {
                response.result(http::status::ok);
                response.body() = "{\"status\":\"ok\",\"version\":\"0.1.0\"}\n";
            } else if (request.target() == "/api/v1/none") {
                response.result(http::status::not_found);
                response.body() = "{\"code\":\"not_found\",\"message\":\"Not Found\",\"request_id\":"
                                  "\"qJaCCdEOmuQFBaOsmTBsSLwVrDIWaFaU\"}\n";
            } else {
                response.result(http::status::created);
                response.body()
                    = "{\"created_at\":\"2026-01-01T00:00:00.123456789Z\",\"id\":\"0f8fad5b-d9cb-469f-a165-"
                      "70867728950e\",\"learner_level\":\"beginner\",\"spoken_language\":\"pt-BR\"}\n";
            }
            response.set("X-Request-Id", "qJaCCdEOmuQFBaOsmTBsSLwVrDIWaFaU");
            response.set(http::field::content_type, "application/json");
            // Sets Content-Length from the body, which readAnswer relies on to find the end of the
            // answer. It must come after the body is assigned.
            response.prepare_payload();
            http::write(socket, response, ec);
            if (ec)
                return;
        }
    }

    // Declared before the acceptor, which is built on it and must be destroyed first.
    boost::asio::io_context m_io;
    tcp::acceptor m_acceptor;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// Returns a blocking socket that the caller must close, or -1 with nothing left open.
int connectTo(unsigned short port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    // Without this, the kernel could hold back small writes while waiting for an acknowledgement,
    // and the latencies would show that delay.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Reads one answer (header and Content-Length body); returns its status or -1.
int readAnswer(int fd, std::string &pending)
{
    for (;;) {
        // The buffer is searched before receiving, so an answer that is already complete returns
        // without blocking. An incomplete one is parsed again after each receive.
        const auto end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            const auto cl = pending.find("Content-Length: ");
            std::size_t length = 0;
            // The position check ignores a match inside the body. The 16 skips the field name,
            // colon and space; an answer without the field counts as having no body.
            if (cl != std::string::npos && cl < end)
                length = std::strtoul(pending.c_str() + cl + 16, nullptr, 10);
            // With the blank line found at offset 120 and a length of 34, the answer is complete
            // at 120 + 4 + 34 = 158 bytes.
            if (pending.size() >= end + 4 + length) {
                // The status follows the nine characters of "HTTP/1.1 ", and atoi stops at the
                // space after it.
                const int status = std::atoi(pending.c_str() + 9);
                // Removes just this answer; bytes after it stay for the next call.
                pending.erase(0, end + 4 + length);
                return status;
            }
        }
        char buffer[16384];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return -1;
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

struct Figures
{
    double rps = 0;
    double p50us = 0;
    double p99us = 0;
    long errors = 0;
};

// Each client sends its next request only after the previous answer, so throughput is bound to
// latency: 16 clients at 100 us each reach at most 160,000 requests per second.
Figures run(unsigned short port, const std::string &request, int expected, double seconds, int clientCount = kClients)
{
    // One list per client, sized before the threads start, lets them record without a lock.
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clientCount));
    std::atomic<long> errors { 0 };
    std::atomic<bool> stop { false };
    std::vector<std::thread> clients;
    for (int i = 0; i < clientCount; ++i) {
        clients.emplace_back([&, i] {
            int fd = connectTo(port);
            std::string pending;
            while (!stop && fd >= 0) {
                const auto begin = Clock::now();
                if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL)
                        != static_cast<ssize_t>(request.size())
                    || readAnswer(fd, pending) != expected) {
                    // A failed send, a lost connection or an unexpected status counts as one error
                    // and records no latency. The connection is replaced and its leftover bytes
                    // dropped, so that they are not read as the next answer.
                    ++errors;
                    ::close(fd);
                    fd = connectTo(port);
                    pending.clear();
                    continue;
                }
                latencies[static_cast<std::size_t>(i)].push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
            }
            if (fd >= 0)
                ::close(fd);
        });
    }
    const auto begin = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Clients look at the flag between requests and finish the one in flight. The elapsed time is
    // therefore taken after the joins, so it covers those last answers too.
    stop = true;
    for (auto &c : clients)
        c.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    std::vector<double> all;
    for (auto &l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    // Percentiles come from all samples merged and sorted, not from averaging each client's own.
    std::sort(all.begin(), all.end());
    Figures f;
    f.errors = errors;
    // Without samples the figures stay zero apart from the errors; the indexing below needs at
    // least one element.
    if (all.empty())
        return f;
    f.rps = static_cast<double>(all.size()) / elapsed;
    f.p50us = all[all.size() / 2];
    // With 200 samples this is index 198, the second largest.
    f.p99us = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return f;
}


// Returns once the port accepts a connection. The caller owns the child process and must stop it
// and wait for it.
pid_t startBackend(const std::string &program, unsigned short port)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // These variables are set in the child only, and replace inherited values. The rate is far
        // beyond what the clients can reach, so the limiter does not refuse them.
        const std::string portText = std::to_string(port);
        ::setenv("NUBO_API_PORT", portText.c_str(), 1);
        ::setenv("NUBO_API_HOST", "127.0.0.1", 1);
        ::setenv("NUBO_AUTH_DEVICE_TOKEN", kToken.c_str(), 1);
        ::setenv("NUBO_OPENAI_API_KEY", "sk-bench", 1);
        ::setenv("NUBO_OPENAI_BASE_URL", "http://127.0.0.1:9", 1);
        ::setenv("NUBO_API_RATE_PER_MINUTE", "1000000000000", 1);
        ::setenv("NUBO_API_LOGLEVEL", "warn", 1); // request lines would measure the terminal
        // The array needs its closing null. execv returns only on failure, and _exit then ends the
        // child without running the exit handlers copied from the parent.
        char *argv[] = { const_cast<char *>(program.c_str()), nullptr };
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    // Up to 100 attempts with 50 ms pauses, so about five seconds before giving up.
    for (int i = 0; i < 100; ++i) {
        const int fd = connectTo(port);
        if (fd >= 0) {
            ::close(fd);
            return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "backend_bench: %s did not start\n", program.c_str());
    std::exit(1);
}

// Ratios are backend over bare: 20,000 against 80,000 requests per second prints 0.25x, while a
// latency ratio above 1 means the backend is slower.
void report(const char *name, const Figures &backend, const Figures &bare)
{
    std::printf("%-16s backend %9.0f req/s  p50 %7.1f us  p99 %7.1f us  (errors %ld)\n", name, backend.rps,
        backend.p50us, backend.p99us, backend.errors);
    std::printf("%-16s bare    %9.0f req/s  p50 %7.1f us  p99 %7.1f us  (errors %ld)\n", "", bare.rps,
        bare.p50us, bare.p99us, bare.errors);
    std::printf("%-16s ratio   throughput %.2fx  p50 %.2fx  p99 %.2fx\n\n", "", backend.rps / bare.rps,
        backend.p50us / bare.p50us, backend.p99us / bare.p99us);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    // The argument wins over NUBO_BACKEND. The default is resolved from this executable's own
    // location, so it does not depend on the working directory.
    std::string program;
    if (argc > 1)
        program = argv[1];
    else if (const char *env = std::getenv("NUBO_BACKEND"))
        program = env;
    else
        program
            = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../../backend/nubo-backend")
                  .lexically_normal();
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    ::signal(SIGPIPE, SIG_IGN);
    // The crowded row holds 1,200 sockets; the backend, started from here, inherits the limit.
    rlimit files {};
    // Only the soft limit is raised, and at most to the hard one, since an unprivileged process
    // may not go beyond that.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 4096) {
        files.rlim_cur = std::min<rlim_t>(4096, files.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }

    const unsigned short port = nubo::testing::freeLoopbackPort();
    const pid_t backend = startBackend(program, port);
    // Created after the fork, so the child inherits neither its listening socket nor a copy of the
    // process with a second thread running.
    BareServer bare;

    std::printf("backend_bench: %d keep-alive clients, %.1f s per run\n\n", kClients, seconds);
    run(port, healthRequest(port), 200, 0.5); // warm-up
    // The two servers are measured one after the other, so they do not compete for the processor
    // under load. Each request is built with the port of the server it goes to.
    const Figures healthBackend = run(port, healthRequest(port), 200, seconds);
    const Figures healthBare = run(bare.port(), healthRequest(bare.port()), 200, seconds);
    report("health", healthBackend, healthBare);
    const Figures unknownBackend = run(port, unknownRouteRequest(port), 404, seconds);
    const Figures unknownBare = run(bare.port(), unknownRouteRequest(bare.port()), 404, seconds);
    report("token + 404", unknownBackend, unknownBare);
    const Figures sessionBackend = run(port, sessionRequest(port), 201, seconds);
    const Figures sessionBare = run(bare.port(), sessionRequest(bare.port()), 201, seconds);
    report("create session", sessionBackend, sessionBare);

    // One client's health checks while other programs hold many sockets: idle keep-alive ones
    // after one request each, and ones that sent half a header.
    const Figures alone = run(port, healthRequest(port), 200, seconds, 1);
    // Holds the open sockets, idle ones first, until the crowded run is over.
    std::vector<int> held;
    // Ends inside a header value with no blank line, so the server has to keep waiting for the
    // rest.
    const std::string half = "GET /api/v1/health HTTP/1.1\r\n" + hostLine(port) + "X-Wait: ";
    std::string pending;
    for (int i = 0; i < 1000; ++i) {
        const int fd = connectTo(port);
        if (fd < 0)
            break;
        const std::string request = healthRequest(port);
        // The buffer is shared by all these connections, so remains of a failed one must not reach
        // the next.
        pending.clear();
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) > 0 && readAnswer(fd, pending) == 200)
            held.push_back(fd);
        else
            ::close(fd);
    }
    // Taken before the half-header sockets join the same list; their number is later the
    // difference, such as 1,200 - 1,000 = 200.
    const std::size_t idle = held.size();
    for (int i = 0; i < 200; ++i) {
        const int fd = connectTo(port);
        if (fd < 0)
            break;
        [[maybe_unused]] auto n = ::send(fd, half.data(), half.size(), MSG_NOSIGNAL);
        held.push_back(fd);
    }
    // Same request, duration and single client as the run alone, so the held sockets are the
    // intended difference.
    const Figures crowded = run(port, healthRequest(port), 200, seconds, 1);
    std::printf("crowded health   %zu idle + %zu half-header sockets open\n", idle, held.size() - idle);
    std::printf("%-16s alone   %9.0f req/s  p50 %7.1f us  p99 %7.1f us  (errors %ld)\n", "", alone.rps, alone.p50us,
        alone.p99us, alone.errors);
    std::printf("%-16s crowded %9.0f req/s  p50 %7.1f us  p99 %7.1f us  (errors %ld)\n", "", crowded.rps,
        crowded.p50us, crowded.p99us, crowded.errors);
    std::printf("%-16s ratio   p99 %.2fx (target at most 2.0x)\n\n", "", crowded.p99us / alone.p99us);
    std::fflush(stdout);
    // Closing them any earlier would take away the load that the crowded run measures.
    for (const int fd : held)
        ::close(fd);

    ::kill(backend, SIGTERM);
    ::waitpid(backend, nullptr, 0);
    return 0;
}
