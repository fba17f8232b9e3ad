#include "server/http_server.h"

#include "server/exchange.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <atomic>
#include <future>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace nubo::server {
namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;
using BodyResult = std::variant<std::string, httpapi::Failure>;

// How long a handler runs before its connection is watched for the peer going away.
constexpr std::chrono::milliseconds kWatchAfter { 20 };
// How long the thread that answered a request waits for the next one on the same connection
// before the connection goes back to waiting without a thread.
constexpr timeval kStay { 0, 5'000 };

namespace {

std::string lowerFirst(std::string text)
{
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

class Connection;

} // namespace

// The I/O context is run by a pool of threads that also run the handlers: a thread that finishes
// reading a request goes on with its handler, with no hand-over to another thread. Each
// connection's own work is serialised by its strand. At most `maxHandlers` handlers run at once,
// and the pool always keeps `kSpareThreads` more threads than running handlers, so that sockets
// and timers are served while every handler waits on the provider.
struct HttpServer::Impl
{
    static constexpr std::size_t kSpareThreads = 2;

    Impl(std::shared_ptr<const Router> router, ServerOptions options)
        : router(std::move(router))
        , options(std::move(options))
        , acceptor(asio::make_strand(io))
        , retry(acceptor.get_executor())
        , guard(asio::make_work_guard(io))
    { }

    void accept();
    void add(const std::shared_ptr<Connection> &connection);
    void remove(Connection *connection);
    bool makeRoom();
    void stopAccepting();
    void closeWaitingConnections();
    // A handler slot for `connection`, at once or when one frees up; false when it must wait.
    bool takeSlot(const std::shared_ptr<Connection> &connection);
    void releaseSlot();
    void addRunnerIfNeeded(std::size_t running);
    void runThreads();

    std::shared_ptr<const Router> router;
    ServerOptions options;
    asio::io_context io;
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
    std::uint16_t port = 0;
    std::atomic<bool> stopping { false };

    std::mutex connectionsMutex;
    std::list<Connection *> connections;

    std::mutex slotsMutex;
    std::size_t runningHandlers = 0;
    std::deque<std::shared_ptr<Connection>> waitingForSlot;
    std::atomic<bool> slotWanted { false };

    std::mutex runnersMutex;
    std::vector<std::thread> runners;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::size_t open = 0;
    bool stopRequested = false;
};

namespace {

// One connection, driven by the I/O thread; while a handler runs, the worker thread owns the
// request context and the I/O thread only watches for the peer going away.
class Connection final : public httpapi::BodySource, public std::enable_shared_from_this<Connection>
{
public:
    enum class Phase { Waiting, Header, Body, Handler, Discard, Write, Closing, Closed };

    Connection(HttpServer::Impl &server, tcp::socket socket)
        : m_server(server)
        , m_socket(std::move(socket))
        , m_timer(m_socket.get_executor())
    {
        error_code ec;
        const auto peer = m_socket.remote_endpoint(ec);
        if (!ec) {
            const auto address = peer.address();
            m_peer = address.is_v6() && address.to_v6().is_v4_mapped()
                ? asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string()
                : address.to_string();
        }
        m_idleSince = Clock::now().time_since_epoch().count();
    }

    std::list<Connection *>::iterator place;

    void start()
    {
        arm(m_server.options.headerTimeout);
        nextRequest();
    }

    // Whether the connection may be closed to make room or at shutdown: no handler is running and
    // no answer is on its way.
    bool closable() const
    {
        const Phase phase = m_phase.load();
        return !m_busy
            && (phase == Phase::Waiting || phase == Phase::Header || phase == Phase::Body
                || phase == Phase::Discard || phase == Phase::Closing);
    }
    Clock::rep idleSince() const { return m_idleSince.load(); }
    auto executor() { return m_socket.get_executor(); }

    void closeNow()
    {
        if (m_phase == Phase::Closed)
            return;
        m_phase = Phase::Closed;
        error_code ec;
        m_timer.cancel();
        m_socket.shutdown(tcp::socket::shutdown_both, ec);
        m_socket.close(ec);
        // A handler waiting for the body gets a failure; a body read before any handler just ends.
        if (m_bodyWanted && m_bodyPhaseBefore == Phase::Handler)
            finishBody(httpapi::Failure::other("connection closed"));
        m_bodyWanted = nullptr;
        m_server.remove(this);
    }

    // Called on a worker thread by a handler that reads a body not read before.
    BodyResult readBody(std::int64_t limit) override
    {
        if (!m_body) {
            std::promise<BodyResult> promise;
            auto future = promise.get_future();
            asio::post(executor(), [self = shared_from_this(), limit, &promise] {
                if (self->m_phase == Phase::Closed) {
                    promise.set_value(httpapi::Failure::other("connection closed"));
                    return;
                }
                self->readBodyThen(limit, [&promise](BodyResult result) { promise.set_value(std::move(result)); });
            });
            m_body = future.get();
        }
        if (auto *text = std::get_if<std::string>(&*m_body); text && static_cast<std::int64_t>(text->size()) > limit) {
            m_bodyFailed = true;
            return httpapi::Failure::http(413, "request body is too large");
        }
        return *m_body;
    }

private:
    void arm(std::chrono::milliseconds limit) { armAt(Clock::now() + limit); }
    void armAt(Clock::time_point at)
    {
        m_timer.expires_at(at);
        m_timer.async_wait([self = shared_from_this(), generation = ++m_timerGeneration](error_code ec) {
            if (!ec && generation == self->m_timerGeneration)
                self->timedOut();
        });
    }
    void disarm()
    {
        ++m_timerGeneration;
        m_timer.cancel();
    }

    void timedOut()
    {
        if (m_phase == Phase::Body) {
            m_bodyTimedOut = true;
            error_code ec;
            m_socket.cancel(ec);
        } else if (m_phase != Phase::Handler && m_phase != Phase::Write) {
            closeNow();
        }
    }

    // A fresh parser and state for the connection's next request.
    void forgetRequest()
    {
        m_ctx.reset();
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(m_server.options.headerLimit));
        m_parser->body_limit(boost::none);
        m_continueSent = false;
        m_bodyFailed = false;
        m_bodyTimedOut = false;
        m_handled = false;
        m_body.reset();
    }

    void nextRequest()
    {
        if (m_phase == Phase::Closed)
            return;
        forgetRequest();
        if (m_server.stopping) {
            closeNow();
            return;
        }
        if (m_buffer.size() > 0 || m_first) {
            if (!m_first)
                arm(m_server.options.headerTimeout);
            m_first = false;
            readHeader();
            return;
        }
        m_phase = Phase::Waiting;
        arm(m_server.options.idleTimeout);
        m_socket.async_read_some(m_buffer.prepare(4096), [self = shared_from_this()](error_code ec, std::size_t n) {
            if (self->m_phase == Phase::Closed)
                return;
            if (ec) {
                self->closeNow();
                return;
            }
            self->m_buffer.commit(n);
            self->arm(self->m_server.options.headerTimeout);
            self->readHeader();
        });
    }

    void readHeader()
    {
        m_phase = Phase::Header;
        http::async_read_header(m_socket, m_buffer, *m_parser, [self = shared_from_this()](error_code ec, std::size_t) {
            self->onHeader(ec);
        });
    }

    void onHeader(error_code ec)
    {
        if (m_phase == Phase::Closed)
            return;
        disarm();
        if (ec) {
            if (auto status = statusForHeadError(ec))
                writeFinal(refusalAnswer(*status, m_peer));
            else
                closeNow();
            return;
        }
        const auto &head = m_parser->get();
        if (auto status = transferCodingProblem(head)) {
            writeFinal(refusalAnswer(*status, m_peer));
            return;
        }
        m_target = parseTarget(std::string_view(head.target().data(), head.target().size()));
        if (!m_target) {
            writeFinal(refusalAnswer(400, m_peer));
            return;
        }
        const auto &options = m_server.options;
        const auto declared = m_parser->content_length();
        const bool withinLimit = !declared || *declared <= static_cast<std::uint64_t>(options.bodyLimit);
        if (!m_parser->is_done() && withinLimit && options.readBodyFirst && options.readBodyFirst(head)) {
            readBodyThen(options.bodyLimit, [this](BodyResult result) {
                if (auto *failure = std::get_if<httpapi::Failure>(&result); failure && failure->isHTTP(408)) {
                    writeFinal(refusalAnswer(408, m_peer));
                    return;
                }
                m_body = std::move(result);
                dispatch();
            });
            return;
        }
        dispatch();
    }

    // Reads the rest of the body within its time limits, then calls `done` on the I/O thread.
    void readBodyThen(std::int64_t limit, std::function<void(BodyResult)> done)
    {
        m_bodyWanted = std::move(done);
        m_bodyPhaseBefore = m_phase;
        m_phase = Phase::Body;
        if (m_parser->is_done()) {
            finishBody(std::move(m_parser->get().body()));
            return;
        }
        if (auto declared = m_parser->content_length(); declared && *declared > static_cast<std::uint64_t>(limit)) {
            m_bodyFailed = true;
            finishBody(httpapi::Failure::http(413, "declared body too large"));
            return;
        }
        m_parser->body_limit(static_cast<std::uint64_t>(limit));
        m_bodyDeadline = Clock::now() + m_server.options.bodyTimeout;
        if (!m_continueSent && expectsContinue(m_parser->get())) {
            m_continueSent = true;
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(m_socket, asio::buffer(kContinue), [self = shared_from_this()](error_code ec, std::size_t) {
                if (self->m_phase == Phase::Closed)
                    return;
                if (ec) {
                    self->m_bodyFailed = true;
                    self->finishBody(httpapi::Failure::other("writing 100 Continue: " + ec.message()));
                    return;
                }
                self->readBodySome();
            });
            return;
        }
        readBodySome();
    }

    void readBodySome()
    {
        armAt(std::min(m_bodyDeadline, Clock::now() + m_server.options.bodyGapTimeout));
        http::async_read_some(m_socket, m_buffer, *m_parser, [self = shared_from_this()](error_code ec, std::size_t) {
            if (self->m_phase == Phase::Closed)
                return;
            self->disarm();
            if (self->m_bodyTimedOut) {
                self->m_bodyFailed = true;
                self->finishBody(httpapi::Failure::http(408, "request body too slow"));
            } else if (ec == http::error::body_limit) {
                self->m_bodyFailed = true;
                self->finishBody(httpapi::Failure::http(413, "request body is too large"));
            } else if (ec) {
                self->m_bodyFailed = true;
                self->finishBody(httpapi::Failure::other("reading the request body: " + ec.message()));
            } else if (self->m_parser->is_done()) {
                self->finishBody(std::move(self->m_parser->get().body()));
            } else {
                self->readBodySome();
            }
        });
    }

    void finishBody(BodyResult result)
    {
        auto done = std::move(m_bodyWanted);
        m_bodyWanted = nullptr;
        const bool handlerWaits = m_bodyPhaseBefore == Phase::Handler && m_phase != Phase::Closed;
        if (handlerWaits)
            m_phase = Phase::Handler;
        if (done)
            done(std::move(result));
        if (handlerWaits && m_parser->is_done())
            watchPeerSoon();
    }

    void makeContext()
    {
        const auto &head = m_parser->get();
        m_cancel = CancelSource();
        m_ctx = std::make_unique<httpapi::Context>(head.base(), std::move(m_target->rawPath),
            std::move(m_target->path), std::move(m_target->rawQuery), m_peer, *this, m_cancel.context());
        m_ctx->setLocalPort(m_server.port);
        if (m_parser->content_length())
            m_ctx->setDeclaredLength(*m_parser->content_length());
    }

    void dispatch()
    {
        m_phase = Phase::Handler;
        makeContext();
        if (m_parser->is_done())
            watchPeerSoon();
        m_busy = true;
        if (m_server.takeSlot(shared_from_this()))
            runHandler();
    }

public:
    // Off the strand, so that the connection's watch and timers go on while the handler works;
    // deferred, so that this thread takes it up next.
    void runHandler()
    {
        m_handlerSince = Clock::now().time_since_epoch().count();
        m_handlerState = kRunning;
        asio::defer(m_server.io, [self = shared_from_this()] { self->serveOnThisThread(); });
    }

private:

    // Most handlers answer at once; a watch for them would only cost system calls per request.
    // One timer serves all the requests that a thread takes in turn on this connection: when it
    // fires early for the one running now, it waits out that one's remaining moment.
    void watchPeerSoon() { watchPeerAt(Clock::now() + kWatchAfter); }
    void watchPeerAt(Clock::time_point at)
    {
        m_timer.expires_at(at);
        m_timer.async_wait([self = shared_from_this(), generation = ++m_timerGeneration](error_code ec) {
            if (!ec && generation == self->m_timerGeneration)
                self->watchIfSlow();
        });
    }

    void watchIfSlow()
    {
        if (!m_busy)
            return;
        const auto now = Clock::now();
        const Clock::time_point since { Clock::duration(m_handlerSince.load()) };
        // Either the watch starts or the handler's thread goes on with the connection, never
        // both; only once this is settled are the connection's other fields the strand's.
        int running = kRunning;
        if (now - since < kWatchAfter || m_handlerState.load() != kRunning
            || !m_handlerState.compare_exchange_strong(running, kWatched)) {
            // Not yet running, running only a moment, or between two requests on its thread.
            watchPeerAt(std::max(now, since) + kWatchAfter);
            return;
        }
        // The connection is the strand's now, even if its thread had left the socket blocking.
        if (m_blocking) {
            int nonBlocking = 1;
            ::ioctl(m_socket.native_handle(), FIONBIO, &nonBlocking);
            m_blocking = false;
        }
        if (!m_handled && m_phase == Phase::Handler)
            watchPeer();
    }

    // On a pool thread: the handler, and while the client keeps sending requests promptly, each
    // with its whole body (if any) beside its header, their answers and handlers too, with no
    // hand-over between threads. Anything else (a body still on its way, a slow client, a closing
    // answer) goes back to the strand.
    void serveOnThisThread()
    {
        for (;;) {
            runRouter(*m_server.router, *m_ctx);
            int running = kRunning;
            if (!m_handlerState.compare_exchange_strong(running, kThreadKeeps)) {
                // The watch took the connection back, and with it the socket's mode.
                m_server.releaseSlot();
                asio::post(executor(), [self = shared_from_this()] { self->handled(); });
                return;
            }
            if (!keepsConnection()) {
                blockForThread(false);
                m_server.releaseSlot();
                asio::post(executor(), [self = shared_from_this()] { self->handled(); });
                return;
            }
            if (!answerAndTakeNext())
                return;
        }
    }

    // While this thread keeps the connection its socket blocks, up to the receive timeout, so
    // that waiting for the next request is the read itself. The socket is back to not blocking
    // before the strand may start anything on it (asio takes it as it left it); sends never block.
    void blockForThread(bool block)
    {
        if (block == m_blocking)
            return;
        const int fd = m_socket.native_handle();
        if (block && !m_stayTimeoutSet) {
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &kStay, sizeof kStay);
            m_stayTimeoutSet = true;
        }
        int nonBlocking = block ? 0 : 1;
        if (::ioctl(fd, FIONBIO, &nonBlocking) == 0)
            m_blocking = block;
    }

    // The answer just given ends the connection: the client asked for it, the server stops, or
    // the request's body was refused, failed or its peer went.
    bool answerCloses() const
    {
        return !m_parser->keep_alive() || m_server.stopping || m_ctx->response().status == 413 || m_bodyFailed
            || m_peerGone;
    }

    bool keepsConnection() const
    {
        // A request waiting for a handler slot gets this one rather than wait behind a busy client.
        return !m_server.slotWanted.load(std::memory_order_relaxed) && m_parser->is_done() && !answerCloses();
    }

    // Gives the connection back to the strand, where `next` goes on with it.
    template<class Next> void handBack(Next next)
    {
        blockForThread(false);
        m_server.releaseSlot();
        asio::post(executor(), [self = shared_from_this(), next = std::move(next)]() mutable {
            self->m_busy = false;
            self->m_handlerState = kIdle;
            if (self->m_phase != Phase::Closed)
                next(*self);
        });
    }

    // False once the connection went back to the strand.
    bool answerAndTakeNext()
    {
        m_idleSince = Clock::now().time_since_epoch().count();
        const auto &head = m_parser->get();
        m_out = serializeAnswer(m_ctx->response(), head.method() == http::verb::head, false, head.version() < 11);
        const int fd = m_socket.native_handle();
        std::size_t sent = 0;
        while (sent < m_out.size()) {
            const ssize_t n = ::send(fd, m_out.data() + sent, m_out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            handBack([](Connection &c) { c.closeNow(); });
            return false;
        }
        if (sent < m_out.size()) {
            m_out.erase(0, sent);
            handBack([](Connection &c) { c.writeRest(); });
            return false;
        }
        m_out.clear();
        forgetRequest();
        m_first = false;
        if (m_buffer.size() == 0) {
            blockForThread(true);
            const ssize_t n = ::recv(fd, m_buffer.prepare(4096).data(), 4096, 0);
            if (n <= 0) {
                const bool gone = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
                if (gone)
                    handBack([](Connection &c) { c.closeNow(); });
                else
                    handBack([](Connection &c) { c.nextRequest(); });
                return false;
            }
            m_buffer.commit(static_cast<std::size_t>(n));
        }
        error_code ec;
        while (m_buffer.size() > 0 && !m_parser->is_header_done()) {
            const std::size_t used = m_parser->put(m_buffer.data(), ec);
            m_buffer.consume(used);
            if (ec || used == 0)
                break;
        }
        if (ec == http::error::need_more || (!ec && !m_parser->is_header_done())) {
            handBack([](Connection &c) {
                c.arm(c.m_server.options.headerTimeout);
                c.readHeader();
            });
            return false;
        }
        const auto &next = m_parser->get();
        const bool framed = !ec && !transferCodingProblem(next);
        m_target = framed ? parseTarget(std::string_view(next.target().data(), next.target().size())) : std::nullopt;
        if (!m_target || !bodyAlreadyHere()) {
            handBack([ec](Connection &c) { c.onHeader(ec); });
            return false;
        }
        if (!m_parser->is_done() && !takeBufferedBody()) {
            handBack([](Connection &c) { c.closeNow(); });
            return false;
        }
        makeContext();
        m_handlerSince = Clock::now().time_since_epoch().count();
        m_handlerState = kRunning;
        return true;
    }

    // Whether the request, its header parsed, needs nothing more from the socket before its
    // handler: it has no body, or one that the strand would read first and that has fully arrived
    // with the header within the limit and without waiting for a 100 Continue.
    bool bodyAlreadyHere() const
    {
        if (m_parser->is_done())
            return true;
        const auto &options = m_server.options;
        const auto &head = m_parser->get();
        const auto declared = m_parser->content_length();
        const auto remaining = m_parser->content_length_remaining();
        return declared && remaining && *declared <= static_cast<std::uint64_t>(options.bodyLimit)
            && *remaining <= m_buffer.size() && !expectsContinue(head) && options.readBodyFirst
            && options.readBodyFirst(head);
    }

    // The body that `bodyAlreadyHere` found, taken as the strand's read would take it.
    bool takeBufferedBody()
    {
        m_parser->body_limit(static_cast<std::uint64_t>(m_server.options.bodyLimit));
        error_code ec;
        while (!m_parser->is_done() && m_buffer.size() > 0) {
            const std::size_t used = m_parser->put(m_buffer.data(), ec);
            m_buffer.consume(used);
            if (ec || used == 0)
                return false;
        }
        if (!m_parser->is_done())
            return false;
        m_body = std::move(m_parser->get().body());
        return true;
    }

    void writeRest()
    {
        m_phase = Phase::Write;
        asio::async_write(m_socket, asio::buffer(m_out), [self = shared_from_this()](error_code ec, std::size_t) {
            if (self->m_phase == Phase::Closed)
                return;
            self->m_out.clear();
            if (ec)
                self->closeNow();
            else
                self->nextRequest();
        });
    }

    // While the handler runs: a read that notices the peer closing or resetting (and keeps what a
    // pipelining peer sends, up to one header block).
    void watchPeer()
    {
        if (m_watching || m_phase == Phase::Closed || m_buffer.size() >= m_server.options.headerLimit)
            return;
        m_watching = true;
        m_socket.async_read_some(m_buffer.prepare(4096), [self = shared_from_this()](error_code ec, std::size_t n) {
            self->m_watching = false;
            if (!ec)
                self->m_buffer.commit(n);
            else if (ec != asio::error::operation_aborted)
                self->m_peerGone = true;
            if (self->m_peerGone)
                self->m_cancel.cancel();
            if (self->m_phase == Phase::Closed)
                return;
            if (self->m_handled)
                self->answer();
            else if (!ec)
                self->watchPeer();
        });
    }

    void handled()
    {
        if (m_phase == Phase::Closed)
            return;
        m_handled = true;
        disarm();
        if (m_watching) {
            error_code ec;
            m_socket.cancel(ec); // the watch's end goes on with the answer
            return;
        }
        answer();
    }

    void answer()
    {
        m_busy = false;
        m_idleSince = Clock::now().time_since_epoch().count();
        const auto &options = m_server.options;
        bool close = answerCloses();
        if (!close && !m_parser->is_done()) {
            const auto declared = m_parser->content_length_remaining();
            if ((expectsContinue(m_parser->get()) && !m_continueSent) || (declared && *declared > options.discardLimit)) {
                close = true;
            } else {
                // A body the handler left unread is dropped to keep the connection.
                m_phase = Phase::Discard;
                m_parser->body_limit(options.discardLimit);
                arm(options.headerTimeout);
                http::async_read(m_socket, m_buffer, *m_parser, [self = shared_from_this()](error_code ec, std::size_t) {
                    if (self->m_phase == Phase::Closed)
                        return;
                    self->disarm();
                    self->write(static_cast<bool>(ec));
                });
                return;
            }
        }
        write(close);
    }

    void write(bool close)
    {
        const auto &head = m_parser->get();
        const bool isHead = head.method() == http::verb::head;
        const bool keepAlive10 = head.version() < 11 && !close;
        m_out = serializeAnswer(m_ctx->response(), isHead, close, keepAlive10);
        m_phase = Phase::Write;
        asio::async_write(m_socket, asio::buffer(m_out), [self = shared_from_this(), close](error_code ec, std::size_t) {
            if (self->m_phase == Phase::Closed)
                return;
            self->m_out.clear();
            if (ec)
                self->closeNow();
            else if (close)
                self->linger();
            else
                self->nextRequest();
        });
    }

    // The last answer of a connection that is not going on.
    void writeFinal(std::string answer)
    {
        m_out = std::move(answer);
        m_phase = Phase::Write;
        asio::async_write(m_socket, asio::buffer(m_out), [self = shared_from_this()](error_code ec, std::size_t) {
            if (self->m_phase == Phase::Closed)
                return;
            if (ec)
                self->closeNow();
            else
                self->linger();
        });
    }

    // Half-closes and drains what the peer still sends for a moment, so that a final answer
    // (a 413 with its body unread) reaches the peer instead of being lost to a reset.
    void linger()
    {
        m_phase = Phase::Closing;
        error_code ec;
        m_socket.shutdown(tcp::socket::shutdown_send, ec);
        arm(m_server.options.lingerTime);
        drain();
    }

    void drain()
    {
        m_socket.async_read_some(asio::buffer(m_sink), [self = shared_from_this()](error_code ec, std::size_t) {
            if (self->m_phase == Phase::Closed)
                return;
            if (ec)
                self->closeNow();
            else
                self->drain();
        });
    }

    HttpServer::Impl &m_server;
    tcp::socket m_socket;
    asio::steady_timer m_timer;
    std::uint64_t m_timerGeneration = 0;
    std::string m_peer;
    std::atomic<Phase> m_phase { Phase::Header };
    Phase m_bodyPhaseBefore = Phase::Header;
    std::atomic<Clock::rep> m_idleSince { 0 };
    std::atomic<Clock::rep> m_handlerSince { 0 }; // the running handler's start
    Clock::time_point m_bodyDeadline;
    bool m_first = true;
    boost::beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::optional<Target> m_target;
    CancelSource m_cancel;
    std::unique_ptr<httpapi::Context> m_ctx;
    std::optional<BodyResult> m_body;
    std::function<void(BodyResult)> m_bodyWanted;
    std::string m_out;
    char m_sink[4096];
    bool m_continueSent = false;
    bool m_bodyFailed = false;
    bool m_bodyTimedOut = false;
    bool m_handled = false;
    std::atomic<bool> m_busy { false }; // from the handler's start to its answer
    // Who may use the connection while a handler runs: its thread afterwards, or the peer watch.
    static constexpr int kIdle = 0, kRunning = 1, kThreadKeeps = 2, kWatched = 3;
    std::atomic<int> m_handlerState { kIdle };
    bool m_watching = false;
    bool m_peerGone = false;
    bool m_blocking = false; // see blockForThread
    bool m_stayTimeoutSet = false;
};

} // namespace

void HttpServer::Impl::accept()
{
    acceptor.async_accept(asio::make_strand(io), [this](error_code ec, tcp::socket socket) {
        if (stopping)
            return;
        if (ec) {
            if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor)
                return;
            // Out of descriptors or memory: wait a moment rather than spin.
            retry.expires_after(std::chrono::milliseconds(10));
            retry.async_wait([this](error_code) { accept(); });
            return;
        }
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        bool full = false;
        {
            std::lock_guard lock(connectionsMutex);
            full = connections.size() >= options.maxConnections;
        }
        if (full && !makeRoom()) {
            socket.close(ignored);
        } else {
            auto connection = std::make_shared<Connection>(*this, std::move(socket));
            add(connection);
            asio::dispatch(connection->executor(), [connection] { connection->start(); });
        }
        accept();
    });
}

void HttpServer::Impl::add(const std::shared_ptr<Connection> &connection)
{
    {
        std::lock_guard lock(connectionsMutex);
        connection->place = connections.insert(connections.end(), connection.get());
    }
    std::lock_guard lock(mutex);
    ++open;
}

void HttpServer::Impl::remove(Connection *connection)
{
    {
        std::lock_guard lock(connectionsMutex);
        connections.erase(connection->place);
    }
    std::lock_guard lock(mutex);
    --open;
    changed.notify_all();
}

bool HttpServer::Impl::makeRoom()
{
    std::shared_ptr<Connection> oldest;
    {
        std::lock_guard lock(connectionsMutex);
        Connection *found = nullptr;
        for (Connection *c : connections) {
            if (c->closable() && (!found || c->idleSince() < found->idleSince()))
                found = c;
        }
        if (!found)
            return false;
        // Listed connections are alive: one leaves the list before its last owner lets go.
        oldest = found->shared_from_this();
    }
    asio::post(oldest->executor(), [oldest] {
        if (oldest->closable())
            oldest->closeNow();
    });
    return true;
}

void HttpServer::Impl::stopAccepting()
{
    stopping = true;
    error_code ec;
    acceptor.close(ec);
    retry.cancel();
}

void HttpServer::Impl::closeWaitingConnections()
{
    std::vector<std::shared_ptr<Connection>> all;
    {
        std::lock_guard lock(connectionsMutex);
        for (Connection *c : connections)
            all.push_back(c->shared_from_this());
    }
    for (auto &c : all) {
        asio::post(c->executor(), [c] {
            if (c->closable())
                c->closeNow();
        });
    }
}

bool HttpServer::Impl::takeSlot(const std::shared_ptr<Connection> &connection)
{
    std::size_t running = 0;
    {
        std::lock_guard lock(slotsMutex);
        if (runningHandlers >= std::max<std::size_t>(1, options.maxHandlers)) {
            waitingForSlot.push_back(connection);
            slotWanted = true;
            return false;
        }
        running = ++runningHandlers;
    }
    addRunnerIfNeeded(running);
    return true;
}

void HttpServer::Impl::releaseSlot()
{
    std::shared_ptr<Connection> next;
    {
        std::lock_guard lock(slotsMutex);
        if (waitingForSlot.empty()) {
            --runningHandlers;
            return;
        }
        // The slot passes to the longest waiting request.
        next = std::move(waitingForSlot.front());
        waitingForSlot.pop_front();
        slotWanted = !waitingForSlot.empty();
    }
    asio::post(next->executor(), [next] { next->runHandler(); });
}

void HttpServer::Impl::addRunnerIfNeeded(std::size_t running)
{
    std::lock_guard lock(runnersMutex);
    // The serve thread is one of the threads that run the context.
    while (runners.size() + 1 < running + kSpareThreads) {
        try {
            runners.emplace_back([this] { io.run(); });
        } catch (const std::system_error &) {
            return; // fewer threads than wanted: handlers wait their turn on the others
        }
    }
}

HttpServer::HttpServer(std::shared_ptr<const Router> router, ServerOptions options)
    : m_impl(std::make_unique<Impl>(std::move(router), std::move(options)))
{ }

HttpServer::~HttpServer()
{
    m_impl->io.stop();
    std::lock_guard lock(m_impl->runnersMutex);
    for (auto &thread : m_impl->runners) {
        if (thread.joinable())
            thread.join();
    }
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
    bool bound = false;
    for (addrinfo *ai = found; ai && !bound; ai = ai->ai_next) {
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
        sockaddr_storage local {};
        socklen_t len = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &len);
        m_impl->port = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 &>(local).sin6_port
                                                         : reinterpret_cast<sockaddr_in &>(local).sin_port);
        error_code ec;
        m_impl->acceptor.assign(ai->ai_family == AF_INET6 ? tcp::v6() : tcp::v4(), fd, ec);
        if (ec) {
            failure = "listen: " + ec.message();
            ::close(fd);
            continue;
        }
        bound = true;
    }
    ::freeaddrinfo(found);
    if (!bound)
        return "listen tcp " + addr + ": " + failure;
    return std::nullopt;
}

std::uint16_t HttpServer::port() const
{
    return m_impl->port;
}

std::optional<std::string> HttpServer::listenAndServe(const std::string &host, std::int64_t port)
{
    if (auto failure = listen(host, port))
        return failure;
    return serve();
}

std::optional<std::string> HttpServer::serve()
{
    auto *impl = m_impl.get();
    asio::post(impl->acceptor.get_executor(), [impl] {
        bool stop = false;
        {
            std::lock_guard lock(impl->mutex);
            stop = impl->stopRequested;
        }
        if (stop) {
            impl->stopAccepting();
            impl->guard.reset();
        } else {
            impl->accept();
        }
    });
    impl->addRunnerIfNeeded(0);
    impl->io.run();
    std::vector<std::thread> runners;
    {
        std::lock_guard lock(impl->runnersMutex);
        runners.swap(impl->runners);
    }
    for (auto &thread : runners)
        thread.join();
    return std::nullopt;
}

bool HttpServer::shutdown(std::chrono::milliseconds deadline)
{
    auto *impl = m_impl.get();
    {
        std::lock_guard lock(impl->mutex);
        impl->stopRequested = true;
    }
    asio::post(impl->acceptor.get_executor(), [impl] {
        if (!impl->guard)
            return;
        impl->stopAccepting();
        impl->closeWaitingConnections();
        impl->guard.reset();
    });
    std::unique_lock lock(impl->mutex);
    return impl->changed.wait_for(lock, deadline, [&] { return impl->open == 0; });
}

std::size_t HttpServer::activeConnections() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->open;
}

} // namespace nubo::server
