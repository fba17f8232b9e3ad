#pragma once
// The limits of the HTTP server's connections.

#include <boost/beast/http/message.hpp>

#include <chrono>
#include <cstdint>
#include <functional>

namespace nubo::server {

struct ServerOptions
{
    // Handlers that run at once (a provider call may hold one for its whole time limit).
    std::size_t maxHandlers = 64;
    // Open connections; past it the one longest without a running handler is closed.
    std::size_t maxConnections = 1024;
    // From a request's first byte (a new connection's start) to the end of its header block.
    std::chrono::milliseconds headerTimeout { 10'000 };
    // From the header's end to the body's, and the longest silence while the body arrives.
    std::chrono::milliseconds bodyTimeout { 30'000 };
    std::chrono::milliseconds bodyGapTimeout { 10'000 };
    // A keep-alive connection waiting for its next request.
    std::chrono::milliseconds idleTimeout { 60'000 };
    std::size_t headerLimit = 64 * 1024;
    // An unread body up to this size is read and dropped to keep the connection.
    std::uint64_t discardLimit = 256 * 1024;
    // After the last answer on a connection that closes, how long the unread rest is drained so
    // that the peer gets the answer rather than a reset.
    std::chrono::milliseconds lingerTime { 500 };
    // Requests whose body is read before a handler is given the request, up to `bodyLimit`, so
    // that a slow sender holds a connection but no handler. Others are read when the handler asks.
    std::function<bool(const boost::beast::http::request_header<> &head)> readBodyFirst;
    std::int64_t bodyLimit = INT64_MAX;
};

} // namespace nubo::server
