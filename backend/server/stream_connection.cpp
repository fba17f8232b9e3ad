/*
 * Serves one connection on the calling thread, one request after another. For each, serveOne()
 * parses the head, hands the router a context with this object as the body source, and writes the
 * answer; a handler that wants the body calls back into readBody() meanwhile. The parser and the
 * body flags belong to a single request and are reset for the next, while the buffer lives as long
 * as the connection because it may already hold bytes of the next request. Each read from the
 * stream is preceded by expect(), which sets its deadline.
 */
#include "server/stream_connection.h"

#include "server/exchange.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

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

    // `idle` lets a shutdown end the wait. It holds only until the first bytes arrive, so a
    // request that has begun to come in is bounded by the deadline alone.
    void expect(std::optional<Clock::time_point> deadline, bool idle)
    {
        m_deadline = deadline;
        m_idle = idle;
    }

    template<class Buffers> std::size_t read_some(const Buffers &buffers, error_code &ec)
    {
        // Fills only the first non-empty buffer. A short read is enough, as Beast calls again
        // until it has what it needs.
        ec = {};
        for (auto it = boost::asio::buffer_sequence_begin(buffers);
             it != boost::asio::buffer_sequence_end(buffers); ++it) {
            boost::asio::mutable_buffer b = *it;
            if (b.size() == 0)
                continue;
            const std::size_t n = m_transport.read(b.data(), b.size(), m_deadline, m_idle, ec);
            if (n > 0)
                m_idle = false;
            return n;
        }
        return 0;
    }

    // Beast requires the throwing form of a synchronous read stream as well.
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
    bool m_idle = false;
};

class StreamConnection final : public httpapi::BodySource
{
public:
    StreamConnection(Transport &transport, const Router &router, const ServerOptions &options,
        const std::function<bool()> &stopping)
        : m_transport(transport)
        , m_stream(transport)
        , m_router(router)
        , m_options(options)
        , m_stopping(stopping)
    { }

    void run()
    {
        bool first = true;
        while (serveOne(first))
            first = false;
        m_transport.close();
    }

    std::variant<std::string, httpapi::Failure> readBody(std::int64_t limit) override
    {
        auto &parser = *m_parser;
        if (!parser.is_done()) {
            // Checked before anything is read, so that a client waiting for "100 Continue" is
            // refused without having sent the body.
            if (parser.content_length() && *parser.content_length() > static_cast<std::uint64_t>(limit)) {
                m_bodyFailed = true;
                return httpapi::Failure::http(413, "declared body too large");
            }
            parser.body_limit(static_cast<std::uint64_t>(limit));
            // Such a client holds its body back until this interim answer, and reading first would
            // wait for the deadline. The flag keeps it to one per request.
            if (!m_continueSent && expectsContinue(parser.get())) {
                m_continueSent = true;
                m_transport.write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            m_stream.expect(Clock::now() + m_options.bodyTimeout, false);
            error_code ec;
            http::read(m_stream, m_buffer, parser, ec);
            m_stream.expect(std::nullopt, false);
            // A chunked body declares no length, so its size shows only here. After either failure
            // the end of the body is unknown, and `m_bodyFailed` keeps the connection from being
            // reused.
            if (ec == http::error::body_limit) {
                m_bodyFailed = true;
                return httpapi::Failure::http(413, "request body is too large");
            }
            if (ec) {
                m_bodyFailed = true;
                return httpapi::Failure::other("reading the request body: " + ec.message());
            }
        }
        // Moves the text out of the parser, so a handler can take the body only once.
        return std::move(parser.get().body());
    }

private:
    // One request and its answer; false when the connection is to close.
    bool serveOne(bool first)
    {
        // A Beast parser handles a single message, hence a new one for each request.
        m_parser.emplace();
        m_parser->header_limit(static_cast<std::uint32_t>(m_options.headerLimit));
        // Beast's default limit would refuse a large declared body while the head is read, before
        // the handler's own limit is known.
        m_parser->body_limit(boost::none);
        m_continueSent = false;
        m_bodyFailed = false;

        // Bytes left in the buffer mean that the next request has already begun, so the header
        // time applies (10 s by default) rather than the idle time (60 s).
        const bool idle = !first && m_buffer.size() == 0;
        m_stream.expect(Clock::now() + (idle ? m_options.idleTimeout : m_options.headerTimeout), true);
        error_code ec;
        http::read_header(m_stream, m_buffer, *m_parser, ec);
        m_stream.expect(std::nullopt, false);
        if (ec) {
            if (auto status = statusForHeadError(ec))
                m_transport.write(refusalAnswer(*status, m_transport.peerIP()));
            return false;
        }

        const auto &head = m_parser->get();
        // This refusal and the next one leave the body unread, so the connection closes with them.
        if (auto status = transferCodingProblem(head)) {
            m_transport.write(refusalAnswer(*status, m_transport.peerIP()));
            return false;
        }
        auto target = parseTarget(std::string_view(head.target().data(), head.target().size()));
        if (!target) {
            m_transport.write(refusalAnswer(400, m_transport.peerIP()));
            return false;
        }

        CancelSource cancel;
        httpapi::Context ctx(head.base(), std::move(target->rawPath), std::move(target->path),
            std::move(target->rawQuery), m_transport.peerIP(), *this, cancel.context());
        ctx.setLocalPort(m_transport.localPort());
        if (m_parser->content_length())
            ctx.setDeclaredLength(*m_parser->content_length());
        runRouter(m_router, ctx);

        const int status = ctx.response().status;
        // After a 413 the rest of the body may still be on its way, and closing avoids having to
        // read it.
        bool close = !m_parser->keep_alive() || m_stopping() || status == 413;
        // Unread body bytes would be parsed as the next request's head, so they have to go before
        // the connection is kept.
        if (!close && !m_parser->is_done())
            close = !discardUnreadBody();
        const bool isHead = head.method() == http::verb::head;
        // HTTP/1.0 closes by default, so the answer must say when the connection stays open;
        // HTTP/1.1 needs no such word.
        const bool keepAlive10 = head.version() < 11 && !close;
        if (!m_transport.write(serializeAnswer(ctx.response(), isHead, close, keepAlive10)))
            return false;
        return !close;
    }

    // Reads and drops a body the handler left unread, up to the discard limit; false when the
    // connection cannot be kept.
    bool discardUnreadBody()
    {
        // A client never told to continue may send its body or skip it, so where the next request
        // starts is uncertain.
        if (m_bodyFailed || (expectsContinue(m_parser->get()) && !m_continueSent))
            return false;
        auto declared = m_parser->content_length_remaining();
        // With the default limit of 256 KiB, a remaining 300 KiB closes the connection without
        // reading. A chunked body has no count here and is stopped by the parser's limit below.
        if (declared && *declared > m_options.discardLimit)
            return false;
        m_parser->body_limit(m_options.discardLimit);
        m_stream.expect(Clock::now() + m_options.headerTimeout, false);
        error_code ec;
        http::read(m_stream, m_buffer, *m_parser, ec);
        m_stream.expect(std::nullopt, false);
        return !ec;
    }

    // The references are borrowed from the caller of serveConnection() and stay valid because this
    // object lives only during that call.
    Transport &m_transport;
    TransportStream m_stream;
    const Router &m_router;
    const ServerOptions &m_options;
    const std::function<bool()> &m_stopping;
    boost::beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    bool m_continueSent = false;
    bool m_bodyFailed = false;
};

} // namespace

void serveConnection(Transport &transport, const Router &router, const ServerOptions &options,
    const std::function<bool()> &stopping)
{
    StreamConnection(transport, router, options, stopping).run();
}

} // namespace nubo::server
