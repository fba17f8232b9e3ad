#pragma once
// The request context every middleware and handler works on: the parsed request head, the path
// parameters, the lazily read body, the response being built and the request's cancellation.

#include "session/context.h"

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace nubo::httpapi {

// A failure that a handler or middleware hands back instead of answering itself: the framework's
// HTTP error (a status, answered with its reason phrase) or any other failure (answered 500).
struct Failure
{
    std::optional<int> httpStatus; // set for the framework's HTTP error
    std::string text; // for logs only, never sent to the client

    static Failure http(int status, std::string text = {}) { return Failure { status, std::move(text) }; }
    static Failure other(std::string text) { return Failure { std::nullopt, std::move(text) }; }
    bool isHTTP(int status) const { return httpStatus && *httpStatus == status; }
};

using Outcome = std::optional<Failure>;

struct Response
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool committed = false;

    // Replaces every earlier value of `name` (compared without regard to case).
    void setHeader(std::string_view name, std::string value);
    std::optional<std::string_view> header(std::string_view name) const;
};

// Where the body comes from: the connection, which reads it only when asked.
class BodySource
{
public:
    virtual ~BodySource() = default;
    // The whole body, or the 413 HTTP error once more than `limit` bytes arrive, or another
    // failure when the peer breaks off.
    virtual std::variant<std::string, Failure> readBody(std::int64_t limit) = 0;
};

class Context
{
public:
    using Head = boost::beast::http::request_header<>;

    Context(const Head &head, std::string rawPath, std::string path, std::string rawQuery,
        std::string remoteIP, BodySource &body, nubo::Context cancel);

    std::string_view method() const { return m_method; }
    // The path with percent escapes decoded, as logged.
    const std::string &path() const { return m_path; }
    // The path as sent, which the router matches.
    const std::string &rawPath() const { return m_rawPath; }
    bool hasQueryParam(std::string_view name) const;
    // The first value of a request header, if any.
    std::optional<std::string_view> header(std::string_view name) const;
    const Head &head() const { return m_head; }
    // The IP address of the connection's peer.
    const std::string &remoteIP() const { return m_remoteIP; }
    // The port the peer connected to (0 when unknown).
    std::uint16_t localPort() const { return m_localPort; }
    void setLocalPort(std::uint16_t port) { m_localPort = port; }

    std::string_view param(std::string_view name) const;
    void setParams(std::vector<std::pair<std::string, std::string>> params) { m_params = std::move(params); }

    // Reads the whole body once (later calls give the same result), within the body limit.
    const std::variant<std::string, Failure> &readBody();
    void setBodyLimit(std::int64_t limit) { m_bodyLimit = limit; }
    // The Content-Length the client declared, if any.
    std::optional<std::uint64_t> declaredLength() const { return m_declaredLength; }
    void setDeclaredLength(std::optional<std::uint64_t> length) { m_declaredLength = length; }
    std::int64_t bodyLimit() const { return m_bodyLimit; }

    const nubo::Context &cancel() const { return m_cancel; }
    Response &response() { return m_response; }
    const Response &response() const { return m_response; }

private:
    const Head &m_head;
    std::string m_method;
    std::string m_rawPath;
    std::string m_path;
    std::string m_rawQuery;
    std::string m_remoteIP;
    std::uint16_t m_localPort = 0;
    std::vector<std::pair<std::string, std::string>> m_params;
    BodySource &m_body;
    std::optional<std::variant<std::string, Failure>> m_bodyResult;
    std::int64_t m_bodyLimit = INT64_MAX;
    std::optional<std::uint64_t> m_declaredLength;
    nubo::Context m_cancel;
    Response m_response;
};

using Handler = std::function<Outcome(Context &)>;
using Middleware = std::function<Outcome(Context &, const Handler &next)>;

} // namespace nubo::httpapi
