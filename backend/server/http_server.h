#pragma once
// The HTTP/1.1 server under the router: Beast parses, our code owns the sockets. Each connection
// has a thread of its own (at most `maxConnections`; further clients wait in the listen backlog),
// so a handler that waits on the provider never stalls another connection. The header must
// arrive within `headerTimeout`, an idle keep-alive connection closes after `idleTimeout`; no
// timer runs while a handler works or its answer is written. A peer that closes or resets while
// its handler runs trips that request's cancellation.

#include "server/router.h"

#include <boost/system/error_code.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace nubo::server {

struct ServerOptions
{
    std::size_t maxConnections = 64;
    std::chrono::milliseconds headerTimeout { 30'000 };
    std::chrono::milliseconds idleTimeout { 60'000 };
    std::size_t headerLimit = 64 * 1024;
    // An unread body up to this size is read and dropped to keep the connection.
    std::uint64_t discardLimit = 256 * 1024;
    // After the last answer on a connection that closes, how long the unread rest is drained so
    // that the peer gets the answer rather than a reset.
    std::chrono::milliseconds lingerTime { 500 };
};

// Where one connection reads and writes: a socket, or memory for the fuzz target.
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
    // The socket to watch for the peer going away while a handler runs; -1 for none.
    virtual int watchHandle() const { return -1; }
    // The server shuts down: a connection waiting between requests ends its wait.
    virtual void shutDownIfIdle() { }
};

// Trips the cancellation of running requests whose peer closes or resets (one epoll thread). Each
// connection is registered once; a request only swaps its cancellation into the connection's slot.
class PeerWatch
{
public:
    class Slot
    {
    public:
        // The running request's cancellation; tripped at once if the peer has already gone.
        void begin(CancelSource source);
        void end();

    private:
        friend class PeerWatch;
        void peerGone();
        std::mutex m_mutex;
        std::optional<CancelSource> m_current;
        bool m_gone = false;
    };

    PeerWatch();
    ~PeerWatch();
    PeerWatch(const PeerWatch &) = delete;
    PeerWatch &operator=(const PeerWatch &) = delete;

    // Null when the socket cannot be watched.
    std::shared_ptr<Slot> add(int fd);
    void remove(int fd, const std::shared_ptr<Slot> &slot);

private:
    void run();
    int m_epoll = -1;
    int m_wake = -1;
    std::mutex m_mutex;
    std::unordered_map<Slot *, std::shared_ptr<Slot>> m_slots;
    std::thread m_thread;
};

// Serves requests from one transport until it closes; `stopping` says whether the server shuts down.
void serveConnection(Transport &transport, const Router &router, const ServerOptions &options,
    PeerWatch *watch, const std::function<bool()> &stopping);

class HttpServer
{
public:
    HttpServer(std::shared_ptr<const Router> router, ServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds and listens (SO_REUSEADDR only); the error text names the address.
    std::optional<std::string> listen(const std::string &host, std::int64_t port);
    std::uint16_t port() const { return m_port; }
    // Accepts until shutdown; nullopt when shutdown ended it.
    std::optional<std::string> serve();
    std::optional<std::string> listenAndServe(const std::string &host, std::int64_t port);

    // Stops accepting, closes idle connections and waits for running requests; false when the
    // deadline passed first.
    bool shutdown(std::chrono::milliseconds deadline);

    std::size_t activeConnections() const;

private:
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t active = 0;
        std::atomic<bool> stopping { false };
        std::map<int, Transport *> sockets; // null until the connection's thread runs
        int wake = -1;
    };

    void stop();

    std::shared_ptr<const Router> m_router;
    ServerOptions m_options;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<PeerWatch> m_watch;
    int m_listen = -1;
    std::uint16_t m_port = 0;
};

} // namespace nubo::server
