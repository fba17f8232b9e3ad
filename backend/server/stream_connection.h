#pragma once
// One HTTP/1.1 connection served synchronously over a transport of the caller's: the server's
// request handling without sockets, for the fuzz target and other in-memory drivers. The socket
// server itself is asynchronous (http_server.h).

#include "server/router.h"
#include "server/server_options.h"

#include <boost/system/error_code.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nubo::server {

class Transport
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~Transport() = default;
    // Up to `size` bytes, 0 with `ec` set on end of stream, error, the deadline (beast timeout),
    // or, when `stopOnShutdown`, the server's shutdown (operation_aborted).
    virtual std::size_t read(void *data, std::size_t size, std::optional<TimePoint> deadline,
        bool stopOnShutdown, boost::system::error_code &ec)
        = 0;
    virtual bool write(std::string_view bytes) = 0;
    // Ends the connection after the last answer.
    virtual void close() = 0;
    virtual const std::string &peerIP() const = 0;
    // The port the peer connected to, which the Host header must name.
    virtual std::uint16_t localPort() const { return 0; }
};

// Serves requests from one transport until it closes; `stopping` says whether the server shuts down.
void serveConnection(Transport &transport, const Router &router, const ServerOptions &options,
    const std::function<bool()> &stopping);

} // namespace nubo::server
