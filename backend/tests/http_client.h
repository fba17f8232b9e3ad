/*
 * Opens a blocking TCP connection to a loopback port, writes request bytes as given and parses the
 * answers with Beast. Incoming bytes pass through fill, which appends them to m_pending; read
 * takes one answer off the front and leaves the rest, so pipelined answers come out one by one in
 * order. Waits run against a deadline fixed when the call starts. makeRequest builds an ordinary
 * request and fetch joins the pieces for a single exchange. Nothing is locked, so use a connection
 * from one thread at a time.
 */
#pragma once
// A raw loopback HTTP/1.1 client for the server tests: it sends exactly the bytes a test gives,
// so malformed requests, pipelining and half-sent bodies can be tried.

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace nubo::testing {

struct Reply
{
    int status = 0;
    std::map<std::string, std::string> headers; // lower-case names, first value
    std::string body;
    bool keepAlive = true;

    // The key is matched exactly, so `name` must be in lower case. A missing header and an empty
    // one both give ""; hasHeader tells them apart.
    std::string header(const std::string &name) const
    {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    bool hasHeader(const std::string &name) const { return headers.count(name) > 0; }
};

class TestConnection
{
public:
    explicit TestConnection(std::uint16_t port)
    {
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Tests on a shared machine can run short of local ports for a moment; a refusal is final.
        for (int attempt = 0;; ++attempt) {
            // Each attempt gets a new socket, because POSIX leaves a socket's state unspecified
            // after a failed connect.
            m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
                break;
            // Saved before close can overwrite errno. The close is needed here because the
            // destructor does not run when the constructor throws.
            const int error = errno;
            ::close(m_fd);
            m_fd = -1;
            // Attempts count from 0, so there are up to 21 tries with 20 pauses of 50 ms, about
            // one second in all.
            if ((error != EADDRNOTAVAIL && error != EAGAIN) || attempt == 20)
                throw std::runtime_error(std::string("connect failed: ") + std::strerror(error));
            ::usleep(50'000);
        }
        // Without this, Nagle's algorithm could hold back a small second send until the first is
        // acknowledged.
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~TestConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TestConnection(const TestConnection &) = delete;
    TestConnection &operator=(const TestConnection &) = delete;

    // The kernel may take only part of the bytes, so the sent prefix is dropped and the rest tried
    // again; false can therefore come after some bytes have left. MSG_NOSIGNAL makes a closed peer
    // an error return instead of a SIGPIPE.
    bool send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // One whole answer, or nullopt when the peer closed or nothing complete came in time.
    std::optional<Reply> read(std::chrono::milliseconds timeout = std::chrono::seconds(10), bool head = false)
    {
        namespace http = boost::beast::http;
        http::response_parser<http::string_body> parser;
        parser.body_limit(boost::none);
        // An answer to HEAD may announce a Content-Length with no body behind it; without the skip
        // the parser would wait for those bytes.
        parser.skip(head);
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (!m_pending.empty()) {
                boost::beast::error_code ec;
                const std::size_t used = parser.put(boost::asio::buffer(m_pending), ec);
                m_pending.erase(0, used);
                // need_more only means the buffered bytes end too early. They stay in m_pending
                // and are parsed again once fill has added to them.
                if (ec && ec != http::error::need_more)
                    return std::nullopt;
                if (parser.is_done()) {
                    Reply reply;
                    auto &message = parser.get();
                    reply.status = static_cast<int>(message.result_int());
                    for (const auto &field : message) {
                        std::string name(field.name_string());
                        for (char &c : name)
                            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                        reply.headers.emplace(name, std::string(field.value()));
                    }
                    reply.body = message.body();
                    reply.keepAlive = message.keep_alive();
                    return reply;
                }
                // The parser may stop after the header although body bytes are already buffered,
                // so it is called again before the socket is waited on.
                if (used > 0)
                    continue;
            }
            if (!fill(until))
                return std::nullopt;
        }
    }

    // True when the server closes the connection within `timeout` (whatever else it sends).
    bool closedByPeer(std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (!fill(until))
                return m_eof;
        }
    }

    // Whether anything arrives within `timeout`.
    bool receivesWithin(std::chrono::milliseconds timeout)
    {
        return !m_pending.empty() || fill(std::chrono::steady_clock::now() + timeout);
    }

    int fd() const { return m_fd; }
    void shutdownWrite() { ::shutdown(m_fd, SHUT_WR); }

private:
    // False means a timeout, a failed poll or the end of the stream; only the last, which includes
    // a reset, sets m_eof. That is how closedByPeer tells a closed connection from a silent one.
    bool fill(std::chrono::steady_clock::time_point until)
    {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                  .count();
        // Whole milliseconds are counted, so a zero timeout gives false without looking at the
        // socket.
        if (left <= 0)
            return false;
        pollfd p { m_fd, POLLIN, 0 };
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
        char buffer[64 * 1024];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            m_eof = true;
            return false;
        }
        m_pending.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    int m_fd = -1;
    std::string m_pending;
    bool m_eof = false;
};

// The Host value the server answers for: its loopback address with its port.
inline std::string hostFor(std::uint16_t port)
{
    return "127.0.0.1:" + std::to_string(port);
}

// An empty body still sends "Content-Length: 0", while nullopt sends no such header.
inline std::string makeRequest(std::uint16_t port, std::string_view method, std::string_view target,
    const std::map<std::string, std::string> &headers = {}, std::optional<std::string> body = std::nullopt)
{
    std::string out;
    out.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: ").append(hostFor(port));
    out.append("\r\n");
    for (const auto &[name, value] : headers)
        out.append(name).append(": ").append(value).append("\r\n");
    if (body)
        out.append("Content-Length: ").append(std::to_string(body->size())).append("\r\n");
    out.append("\r\n");
    if (body)
        out.append(*body);
    return out;
}

// One request on a fresh connection.
inline std::optional<Reply> fetch(std::uint16_t port, std::string_view method, std::string_view target,
    const std::map<std::string, std::string> &headers = {}, std::optional<std::string> body = std::nullopt)
{
    TestConnection connection(port);
    connection.send(makeRequest(port, method, target, headers, std::move(body)));
    return connection.read(std::chrono::seconds(10), method == "HEAD");
}

} // namespace nubo::testing
