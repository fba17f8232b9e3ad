#pragma once
// The HTTP/1.1 server under the router, on Boost.Asio's asynchronous sockets and timers: an open
// connection costs no thread while it waits for a request, its header or its body. Handlers run on
// the threads of a pool that also serves the sockets (never more than `maxHandlers` at once, with
// spare threads kept for the sockets), since one may wait on the provider for a long time. Past
// `maxConnections` open connections the one that has gone longest without a running handler is
// closed to make room; a running handler is never cut. The header, the body and the keep-alive
// wait each have their time limit; none runs while a handler works or its answer is written. A
// peer that closes or resets while its handler runs trips that request's cancellation.

#include "server/router.h"
#include "server/server_options.h"
#include "server/stream_connection.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace nubo::server {

class HttpServer
{
public:
    HttpServer(std::shared_ptr<const Router> router, ServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds and listens (SO_REUSEADDR only); the error text names the address.
    std::optional<std::string> listen(const std::string &host, std::int64_t port);
    std::uint16_t port() const;
    // Serves until shutdown has closed every connection; nullopt when shutdown ended it.
    std::optional<std::string> serve();
    std::optional<std::string> listenAndServe(const std::string &host, std::int64_t port);

    // Stops accepting, closes every connection without a running handler at once and waits for
    // the running ones to answer; false when the deadline passed first.
    bool shutdown(std::chrono::milliseconds deadline);

    std::size_t activeConnections() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace nubo::server
