/*
 * Holds the socket-free steps of one HTTP exchange, each a function of its arguments with no state
 * shared between calls. A head that fails to parse is mapped to a status, while a parsed one is
 * checked for its transfer coding and then has its target split. Any refusal on that path becomes
 * complete answer text at once. An accepted request runs through the router, and its response is
 * turned into bytes by the same serialiser the refusals use.
 */
#include "server/exchange.h"

#include "httpapi/errors.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>

namespace nubo::server {
namespace http = boost::beast::http;

namespace {

// Blanks out control characters other than tab, so a CR or LF inside a value cannot end the header
// line and begin another. The length stays the same.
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

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool isTokenChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F)
        return false;
    return std::string_view("\"(),/:;<=>?@[\\]{}").find(c) == std::string_view::npos;
}

// Stands in as the body source of a refusal's context, where no request body is ever read.
class NoBody final : public httpapi::BodySource
{
public:
    std::variant<std::string, httpapi::Failure> readBody(std::int64_t) override { return std::string(); }
};

} // namespace

std::optional<int> statusForHeadError(const boost::system::error_code &ec)
{
    // These two share the category tested next, so they must be picked out first or a peer that
    // merely left would be answered with 400.
    if (ec == http::error::end_of_stream || ec == http::error::partial_message)
        return std::nullopt;
    // Errors from outside the HTTP parser, such as a socket failure, get no answer.
    if (ec.category() != http::make_error_code(http::error::header_limit).category())
        return std::nullopt;
    if (ec == http::error::header_limit)
        return 431;
    return 400;
}

std::optional<int> transferCodingProblem(const RequestHead &head)
{
    const auto [first, last] = head.equal_range(http::field::transfer_encoding);
    if (first == last)
        return std::nullopt;
    // A second Transfer-Encoding header, or a Content-Length beside the first, would leave two
    // readings of where the body ends.
    if (std::next(first) != last || head.find(http::field::content_length) != head.end())
        return 400;
    const std::string_view value = trimBlanks(first->value());
    if (boost::beast::iequals(value, "chunked"))
        return std::nullopt;
    // A well-formed list of codings that is not chunked alone names a coding this server lacks.
    std::string_view rest = value;
    // Each pass checks one item, with parameters after ";" cut off. "gzip, chunked" passes both
    // items and ends in 501, while "gzip,,chunked" meets an empty item and gives 400.
    for (;;) {
        const auto comma = rest.find(',');
        std::string_view item = trimBlanks(rest.substr(0, comma));
        item = trimBlanks(item.substr(0, item.find(';')));
        if (item.empty() || !std::all_of(item.begin(), item.end(), isTokenChar))
            return 400;
        if (comma == std::string_view::npos)
            return 501;
        rest.remove_prefix(comma + 1);
    }
}

std::string refusalAnswer(int status, const std::string &peerIP)
{
    RequestHead empty;
    NoBody none;
    httpapi::Context ctx(empty, "", "", "", peerIP, none, nubo::Context());
    httpapi::writeError(ctx, status, httpapi::codeForStatus(status), httpapi::reasonPhrase(status));
    return serializeAnswer(ctx.response(), false, true, false);
}

std::optional<Target> parseTarget(std::string_view target)
{
    if (target == "*")
        return Target { "*", "*", "" };
    if (target.empty() || target.front() != '/') {
        const auto scheme = target.find("://");
        if (scheme == std::string_view::npos)
            return std::nullopt;
        const auto slash = target.find('/', scheme + 3);
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    // The fragment goes first, so a "?" behind "#" does not start a query. "/a%20b?x=1#y" gives
    // raw path "/a%20b", query "x=1" and path "/a b".
    target = target.substr(0, target.find('#'));
    const auto question = target.find('?');
    Target out;
    out.rawPath = std::string(target.substr(0, question));
    if (question != std::string_view::npos)
        out.rawQuery = std::string(target.substr(question + 1));
    // Decoding follows the split, so an escaped "%3F" stays in the path. The query is left
    // encoded.
    auto decoded = percentDecode(out.rawPath);
    if (!decoded)
        return std::nullopt;
    out.path = std::move(*decoded);
    return out;
}

bool expectsContinue(const RequestHead &head)
{
    auto it = head.find(http::field::expect);
    return head.version() >= 11 && it != head.end() && boost::beast::iequals(it->value(), "100-continue");
}

void runRouter(const Router &router, httpapi::Context &ctx)
{
    try {
        router.serve(ctx);
    } catch (...) {
        // The recovery middleware answers a handler's exception; this catches a fault in the
        // frame itself, so the client still gets an answer.
        try {
            // Starts from a fresh response, so nothing half-built by the failed run is sent. If
            // the error handler throws too, a bare 500 is used.
            ctx.response() = httpapi::Response {};
            httpapi::errorHandler(httpapi::Failure::other("internal"), ctx);
        } catch (...) {
            ctx.response() = httpapi::Response { 500, {}, {}, true };
        }
    }
}

// The framing headers are computed here, so a handler's own Content-Length and Connection are
// dropped. For a HEAD request the length still counts the body that is left out. `close` wins over
// `keepAlive10`, and with neither set no Connection header is written, which in HTTP/1.1 means the
// connection persists.
std::string serializeAnswer(const httpapi::Response &response, bool head, bool close, bool keepAlive10)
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

} // namespace nubo::server
