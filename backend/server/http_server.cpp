#include "server/http_server.h"

#include "httpapi/errors.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace nubo::server {
namespace http = boost::beast::http;
using boost::system::error_code;

namespace {

using Clock = std::chrono::steady_clock;

// Beast's synchronous read stream over a transport, with the deadline of the current phase.
class TransportStream
{
public:
    explicit TransportStream(Transport &transport)
        : m_transport(transport)
    { }

    // Waiting for a new request: `idle` until its first byte (a shutdown then ends the wait);
    // with `resetOnFirstByte` the header deadline starts at that byte.
    void expectRequest(
        Clock::time_point deadline, std::chrono::milliseconds headerTimeout, bool idle, bool resetOnFirstByte)
    {
        m_deadline = deadline;
        m_headerTimeout = headerTimeout;
        m_idle = idle;
        m_resetOnFirstByte = resetOnFirstByte;
    }
    void noDeadline()
    {
        m_deadline.reset();
        m_idle = false;
        m_resetOnFirstByte = false;
    }
    void deadline(Clock::time_point at) { m_deadline = at; }

    template<class Buffers> std::size_t read_some(const Buffers &buffers, error_code &ec)
    {
        ec = {};
        for (auto it = boost::asio::buffer_sequence_begin(buffers);
             it != boost::asio::buffer_sequence_end(buffers); ++it) {
            boost::asio::mutable_buffer b = *it;
            if (b.size() == 0)
                continue;
            const std::size_t n = m_transport.read(b.data(), b.size(), m_deadline, m_idle, ec);
            if (n > 0 && m_resetOnFirstByte) {
                m_resetOnFirstByte = false;
                m_deadline = Clock::now() + m_headerTimeout;
            }
            if (n > 0)
                m_idle = false;
            return n;
        }
        return 0;
    }

    template<class Buffers> std::size_t read_some(const Buffers &buffers)
    {
        error_code ec;
        const std::size_t n = read_some(buffers, ec);
        if (ec)
            throw boost::system::system_error(ec);
        return n;
    }

private:
    Transport &m_transport;
    std::optional<Clock::time_point> m_deadline;
    std::chrono::milliseconds m_headerTimeout { 0 };
    bool m_idle = false;
    bool m_resetOnFirstByte = false;
};

std::string sanitizeHeaderValue(std::string_view value)
{
    std::string out(value);
    for (char &c : out) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7F)
            c = ' ';
    }
    return out;
}

std::string serialize(const httpapi::Response &response, bool head, bool close, bool keepAlive10)
{
    std::string out;
    out.reserve(192 + response.body.size());
    out.append("HTTP/1.1 ").append(std::to_string(response.status)).push_back(' ');
    out.append(httpapi::reasonPhrase(response.status)).append("\r\n");
    for (const auto &[name, value] : response.headers) {
        if (boost::beast::iequals(name, "Content-Length") || boost::beast::iequals(name, "Connection"))
            continue;
        out.append(name).append(": ").append(sanitizeHeaderValue(value)).append("\r\n");
    }
    out.append("Content-Length: ").append(std::to_string(response.body.size())).append("\r\n");
    if (close)
        out.append("Connection: close\r\n");
    else if (keepAlive10)
        out.append("Connection: keep-alive\r\n");
    out.append("\r\n");
    if (!head)
        out.append(response.body);
    return out;
}

// A failure of the request head itself: 431 for a header block over the limit, 400 for anything
// malformed; nullopt when the peer just went away or timed out.
std::optional<int> statusForHeadError(const error_code &ec)
{
    if (ec == http::error::end_of_stream || ec == http::error::partial_message)
        return std::nullopt;
    if (ec.category() != http::make_error_code(http::error::header_limit).category())
        return std::nullopt;
    if (ec == http::error::header_limit)
        return 431;
    return 400;
}

class NoBody final : public httpapi::BodySource
{
public:
    std::variant<std::string, httpapi::Failure> readBody(std::int64_t) override { return std::string(); }
};

class Connection final : public httpapi::BodySource
{
public:
    Connection(Transport &transport, const Router &router, const ServerOptions &options, PeerWatch *watch,
        const std::function<bool()> &stopping)
        : m_transport(transport)
        , m_stream(transport)
        , m_router(router)
        , m_options(options)
        , m_watch(watch)
        , m_stopping(stopping)
    { }

    void run()
    {
        const int fd = m_transport.watchHandle();
        if (m_watch && fd >= 0)
            m_slot = m_watch->add(fd);
        bool first = true;
        while (serveOne(first))
            first = false;
        if (m_slot)
            m_watch->remove(fd, m_slot);
        m_transport.close();
    }

    std::variant<std::string, httpapi::Failure> readBody(std::int64_t limit) override
    {
        auto &parser = *m_parser;
        if (!parser.is_done()) {
            if (m_parser->content_length()
                && *m_parser->content_length() > static_cast<std::uint64_t>(limit)) {
                m_bodyFailed = true;
                return httpapi::Failure::http(413, "declared body too large");
            }
            parser.body_limit(static_cast<std::uint64_t>(limit));
            sendContinueIfAsked();
            m_stream.noDeadline();
            error_code ec;
            http::read(m_stream, m_buffer, parser, ec);
            if (ec == http::error::body_limit) {
                m_bodyFailed = true;
                return httpapi::Failure::http(413, "request body is too large");
            }
            if (ec) {
                m_bodyFailed = true;
                return httpapi::Failure::other("reading the request body: " + ec.message());
            }
        }
        return std::move(parser.get().body());
    }

private:
    bool expectsContinue() const
    {
        const auto &head = m_parser->get();
        auto it = head.find(http::field::expect);
        return head.version() >= 11 && it != head.end() && boost::beast::iequals(it->value(), "100-continue");
    }

    void sendContinueIfAsked()
    {
        if (m_continueSent || !expectsContinue())
            return;
        m_continueSent = true;
        m_transport.write("HTTP/1.1 100 Continue\r\n\r\n");
    }

    // Answers a request head that could not be parsed, then the connection closes.
    void answerBadHead(int status)
    {
        http::request_header<> empty;
        NoBody none;
        httpapi::Context ctx(empty, "", "", "", m_transport.peerIP(), none, nubo::Context());
        httpapi::writeError(ctx, status, httpapi::codeForStatus(status), httpapi::reasonPhrase(status));
        m_transport.write(serialize(ctx.response(), false, true, false));
    }

    // Splits an origin-form or absolute-form target into its raw path and query.
    static std::optional<std::pair<std::string, std::string>> splitTarget(std::string_view target)
    {
        if (target == "*")
            return std::pair<std::string, std::string> { "*", "" };
        if (target.empty() || target.front() != '/') {
            const auto scheme = target.find("://");
            if (scheme == std::string_view::npos)
                return std::nullopt;
            const auto slash = target.find('/', scheme + 3);
            target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
        }
        target = target.substr(0, target.find('#'));
        const auto question = target.find('?');
        if (question == std::string_view::npos)
            return std::pair<std::string, std::string> { std::string(target), "" };
        return std::pair<std::string, std::string> { std::string(target.substr(0, question)),
            std::string(target.substr(question + 1)) };
    }

    // One request and its answer; false when the connection is to close.
    bool serveOne(bool first)
    {
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(m_options.headerLimit));
        m_parser->body_limit(boost::none);
        m_continueSent = false;
        m_bodyFailed = false;

        const bool started = m_buffer.size() > 0; // pipelined bytes of the next request
        const auto now = Clock::now();
        if (started)
            m_stream.expectRequest(now + m_options.headerTimeout, m_options.headerTimeout, false, false);
        else if (first) // the first request's header counts from the connection's start
            m_stream.expectRequest(now + m_options.headerTimeout, m_options.headerTimeout, true, false);
        else
            m_stream.expectRequest(now + m_options.idleTimeout, m_options.headerTimeout, true, true);

        error_code ec;
        http::read_header(m_stream, m_buffer, *m_parser, ec);
        if (ec) {
            if (auto status = statusForHeadError(ec))
                answerBadHead(*status);
            return false;
        }
        m_stream.noDeadline();

        const auto &head = m_parser->get();
        auto target = splitTarget(std::string_view(head.target().data(), head.target().size()));
        std::optional<std::string> path = target ? percentDecode(target->first) : std::nullopt;
        if (!path) {
            answerBadHead(400);
            return false;
        }

        CancelSource cancel;
        httpapi::Context ctx(head.base(), std::move(target->first), std::move(*path),
            std::move(target->second), m_transport.peerIP(), *this, cancel.context());
        if (m_parser->content_length())
            ctx.setDeclaredLength(*m_parser->content_length());

        if (m_slot)
            m_slot->begin(cancel);
        try {
            m_router.serve(ctx);
        } catch (...) {
            // The recovery middleware answers a handler's exception; this catches a fault in the
            // frame itself, so the client still gets an answer.
            try {
                ctx.response() = httpapi::Response {};
                httpapi::errorHandler(httpapi::Failure::other("internal"), ctx);
            } catch (...) {
                if (m_slot)
                    m_slot->end();
                return false;
            }
        }
        if (m_slot)
            m_slot->end();

        const int status = ctx.response().status;
        bool close = !m_parser->keep_alive() || m_stopping() || status == 413;
        if (!close && !m_parser->is_done())
            close = !discardUnreadBody();
        const bool isHead = head.method() == http::verb::head;
        const bool keepAlive10 = head.version() < 11 && !close;
        if (!m_transport.write(serialize(ctx.response(), isHead, close, keepAlive10)))
            return false;
        return !close;
    }

    // Reads and drops a body the handler left unread, up to the discard limit; false when the
    // connection cannot be kept.
    bool discardUnreadBody()
    {
        if (m_bodyFailed || (expectsContinue() && !m_continueSent))
            return false;
        auto declared = m_parser->content_length_remaining();
        if (declared && *declared > m_options.discardLimit)
            return false;
        m_parser->body_limit(m_options.discardLimit);
        m_stream.deadline(Clock::now() + m_options.headerTimeout);
        error_code ec;
        http::read(m_stream, m_buffer, *m_parser, ec);
        m_stream.noDeadline();
        return !ec;
    }

    Transport &m_transport;
    TransportStream m_stream;
    const Router &m_router;
    const ServerOptions &m_options;
    PeerWatch *m_watch;
    std::shared_ptr<PeerWatch::Slot> m_slot;
    const std::function<bool()> &m_stopping;
    boost::beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    bool m_continueSent = false;
    bool m_bodyFailed = false;
};

class SocketTransport final : public Transport
{
public:
    SocketTransport(
        int fd, std::string peer, std::chrono::milliseconds linger, const std::atomic<bool> &stopping)
        : m_fd(fd)
        , m_peer(std::move(peer))
        , m_linger(linger)
        , m_stopping(stopping)
    { }

    // Blocking reads bounded by SO_RCVTIMEO rather than a poll before each read: the timeout is
    // set only when the phase's remaining time differs from the one already set, which for the
    // usual keep-alive wait is never, so a request costs one read.
    std::size_t read(void *data, std::size_t size, std::optional<TimePoint> deadline, bool stopOnShutdown,
        error_code &ec) override
    {
        // Sequentially consistent with the shutdown's store of `stopping` and its load of `m_idle`:
        // either this read sees the shutdown, or the shutdown sees this connection idle.
        m_idle.store(stopOnShutdown);
        if (stopOnShutdown && m_stopping.load()) {
            ec = boost::asio::error::operation_aborted;
            return 0;
        }
        for (;;) {
            if (deadline) {
                const auto left
                    = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
                if (left <= 0) {
                    ec = boost::beast::error::timeout;
                    return 0;
                }
                if (m_timeoutMs <= 0 || std::abs(left - m_timeoutMs) > kTimeoutSlackMs)
                    setTimeout(left);
            } else if (m_timeoutMs > 0 && m_timeoutMs < kShortTimeoutMs) {
                setTimeout(0); // a short limit left from a header would only wake this read in vain
            }
            const ssize_t n = ::recv(m_fd, data, size, 0);
            if (n > 0) {
                m_idle.store(false);
                return static_cast<std::size_t>(n);
            }
            if (n == 0) {
                // An idle connection is shut for reading by the server's shutdown.
                ec = stopOnShutdown && m_shutDown.load() ? error_code(boost::asio::error::operation_aborted)
                                                         : error_code(boost::asio::error::eof);
                return 0;
            }
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            ec = error_code(errno, boost::system::system_category());
            return 0;
        }
    }

    // Called by the server's shutdown: ends the wait of a connection that is between requests.
    void shutDownIfIdle() override
    {
        if (m_idle.load()) {
            m_shutDown = true;
            ::shutdown(m_fd, SHUT_RD);
        }
    }

    bool write(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Half-closes and drains what the peer still sends for a moment, so that a final answer
    // (a 413 with its body unread) reaches the peer instead of being lost to a reset.
    void close() override
    {
        ::shutdown(m_fd, SHUT_WR);
        const auto until = Clock::now() + m_linger;
        char sink[16 * 1024];
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0)
                break;
            pollfd fds { m_fd, POLLIN, 0 };
            if (::poll(&fds, 1, static_cast<int>(left)) <= 0)
                break;
            if (::recv(m_fd, sink, sizeof sink, 0) <= 0)
                break;
        }
    }

    const std::string &peerIP() const override { return m_peer; }
    int watchHandle() const override { return m_fd; }

private:
    static constexpr long kTimeoutSlackMs = 10;
    static constexpr long kShortTimeoutMs = 5000;

    void setTimeout(long ms)
    {
        timeval tv { static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000) };
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        m_timeoutMs = ms;
    }

    int m_fd;
    std::string m_peer;
    std::chrono::milliseconds m_linger;
    const std::atomic<bool> &m_stopping;
    long m_timeoutMs = 0; // 0: none
    std::atomic<bool> m_idle { true };
    std::atomic<bool> m_shutDown { false };
};

std::string peerAddress(const sockaddr_storage &addr)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(addr).sin_addr, text, sizeof text);
    else if (addr.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(addr).sin6_addr, text, sizeof text);
    return text;
}

std::string lowerFirst(std::string text)
{
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace

// --- PeerWatch ------------------------------------------------------------------------------

void PeerWatch::Slot::begin(CancelSource source)
{
    std::lock_guard lock(m_mutex);
    if (m_gone)
        source.cancel();
    m_current = std::move(source);
}

void PeerWatch::Slot::end()
{
    std::lock_guard lock(m_mutex);
    m_current.reset();
}

void PeerWatch::Slot::peerGone()
{
    std::lock_guard lock(m_mutex);
    m_gone = true;
    if (m_current)
        m_current->cancel();
}

PeerWatch::PeerWatch()
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev {};
    ev.events = EPOLLIN;
    ev.data.ptr = nullptr;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &ev);
    m_thread = std::thread([this] { run(); });
}

PeerWatch::~PeerWatch()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_wake, &one, sizeof one);
    m_thread.join();
    ::close(m_wake);
    ::close(m_epoll);
}

std::shared_ptr<PeerWatch::Slot> PeerWatch::add(int fd)
{
    auto slot = std::make_shared<Slot>();
    {
        std::lock_guard lock(m_mutex);
        m_slots.emplace(slot.get(), slot);
    }
    epoll_event ev {};
    // Edge-triggered on the peer's close only: incoming data never wakes the watch.
    ev.events = EPOLLRDHUP | EPOLLET;
    ev.data.ptr = slot.get();
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
        std::lock_guard lock(m_mutex);
        m_slots.erase(slot.get());
        return nullptr;
    }
    return slot;
}

void PeerWatch::remove(int fd, const std::shared_ptr<Slot> &slot)
{
    if (!slot)
        return;
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    std::lock_guard lock(m_mutex);
    m_slots.erase(slot.get());
}

void PeerWatch::run()
{
    epoll_event events[32];
    for (;;) {
        const int n = ::epoll_wait(m_epoll, events, 32, -1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return;
        std::lock_guard lock(m_mutex);
        for (int i = 0; i < n; ++i) {
            if (events[i].data.ptr == nullptr)
                return;
            // A slot removed meanwhile is no longer in the table and is skipped.
            if (auto it = m_slots.find(static_cast<Slot *>(events[i].data.ptr)); it != m_slots.end())
                it->second->peerGone();
        }
    }
}

// --- serving --------------------------------------------------------------------------------

void serveConnection(Transport &transport, const Router &router, const ServerOptions &options,
    PeerWatch *watch, const std::function<bool()> &stopping)
{
    Connection(transport, router, options, watch, stopping).run();
}

HttpServer::HttpServer(std::shared_ptr<const Router> router, ServerOptions options)
    : m_router(std::move(router))
    , m_options(options)
    , m_shared(std::make_shared<Shared>())
    , m_watch(std::make_unique<PeerWatch>())
{
    m_shared->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HttpServer::~HttpServer()
{
    stop();
    {
        std::unique_lock lock(m_shared->mutex);
        // Unblocks connections stuck reading or writing; their threads then end.
        for (const auto &entry : m_shared->sockets)
            ::shutdown(entry.first, SHUT_RDWR);
        m_shared->changed.wait(lock, [&] { return m_shared->active == 0; });
    }
    if (m_listen >= 0)
        ::close(m_listen);
    ::close(m_shared->wake);
}

std::optional<std::string> HttpServer::listen(const std::string &hostText, std::int64_t port)
{
    const std::string addr = hostText + ":" + std::to_string(port);
    if (port < 0 || port > 65535)
        return "listen tcp: address " + std::to_string(port) + ": invalid port";
    std::string host = hostText;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);

    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
        rc != 0)
        return "listen tcp " + addr + ": " + lowerFirst(::gai_strerror(rc));
    std::string failure;
    for (addrinfo *ai = found; ai; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            failure = "socket: " + lowerFirst(std::strerror(errno));
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            failure = "bind: " + lowerFirst(std::strerror(errno));
            ::close(fd);
            continue;
        }
        if (::listen(fd, SOMAXCONN) != 0) {
            failure = "listen: " + lowerFirst(std::strerror(errno));
            ::close(fd);
            continue;
        }
        sockaddr_storage bound {};
        socklen_t len = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &len);
        m_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(bound).sin6_port
                                                   : reinterpret_cast<sockaddr_in &>(bound).sin_port);
        m_listen = fd;
        break;
    }
    ::freeaddrinfo(found);
    if (m_listen < 0)
        return "listen tcp " + addr + ": " + failure;
    return std::nullopt;
}

std::optional<std::string> HttpServer::listenAndServe(const std::string &host, std::int64_t port)
{
    if (auto failure = listen(host, port))
        return failure;
    return serve();
}

std::optional<std::string> HttpServer::serve()
{
    auto shared = m_shared;
    for (;;) {
        {
            std::unique_lock lock(shared->mutex);
            shared->changed.wait(
                lock, [&] { return shared->stopping || shared->active < m_options.maxConnections; });
            if (shared->stopping)
                break;
        }
        pollfd fds[2] = { { m_listen, POLLIN, 0 }, { shared->wake, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return std::string("accept: ") + std::strerror(errno);
        }
        if (fds[1].revents & POLLIN)
            break;
        sockaddr_storage peer {};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr *>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        {
            std::lock_guard lock(shared->mutex);
            shared->active++;
            shared->sockets.emplace(fd, nullptr);
        }
        auto finish = [shared, fd] {
            std::lock_guard lock(shared->mutex);
            shared->sockets.erase(fd);
            ::close(fd);
            shared->active--;
            shared->changed.notify_all();
        };
        try {
            std::thread([this, shared, fd, peerIP = peerAddress(peer), finish] {
                SocketTransport transport(fd, peerIP, m_options.lingerTime, shared->stopping);
                {
                    std::lock_guard lock(shared->mutex);
                    shared->sockets[fd] = &transport;
                    if (shared->stopping)
                        transport.shutDownIfIdle();
                }
                const std::function<bool()> stopping = [shared] { return shared->stopping.load(); };
                try {
                    serveConnection(transport, *m_router, m_options, m_watch.get(), stopping);
                } catch (...) { }
                finish();
            }).detach();
        } catch (const std::system_error &) {
            finish();
        }
    }
    std::lock_guard lock(shared->mutex);
    if (m_listen >= 0) {
        ::close(m_listen);
        m_listen = -1;
    }
    return std::nullopt;
}

void HttpServer::stop()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        for (const auto &[fd, transport] : m_shared->sockets) {
            if (transport)
                transport->shutDownIfIdle();
        }
        m_shared->changed.notify_all();
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(m_shared->wake, &one, sizeof one);
}

bool HttpServer::shutdown(std::chrono::milliseconds deadline)
{
    stop();
    std::unique_lock lock(m_shared->mutex);
    return m_shared->changed.wait_for(lock, deadline, [&] { return m_shared->active == 0; });
}

std::size_t HttpServer::activeConnections() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->active;
}

} // namespace nubo::server
