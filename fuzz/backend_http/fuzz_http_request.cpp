// Raw bytes as one connection's input to the HTTP frame and the session routes, in process: the
// request parser, the router, the middleware, strict body reading and validation.

#include "config/config.h"
#include "logging/logger.h"
#include "server/frame.h"
#include "server/http_server.h"
#include "tutoring/transport.h"

#include <boost/asio/error.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using namespace nubo;

// Plays one fuzz input as everything a client sends on one connection. serveConnection reads it
// through MemoryTransport and passes requests to the Fixture's router, whose handlers call
// StubService. The stub keeps no state and answers from its arguments or with a fixed error. The
// Fixture is built once and shared by later inputs, while the transport is new for each. Replies
// are measured, not checked.
class MemoryTransport final : public server::Transport
{
public:
    // Keeps only the pointer, so the bytes must outlive the transport.
    MemoryTransport(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size)
    { }

    std::size_t read(
        void *out, std::size_t size, std::optional<TimePoint>, bool, boost::system::error_code &ec) override
    {
        // The end of the input looks like a client closing its side; an empty input gets here on
        // the first read. Nothing ever waits, so the deadline is ignored.
        if (m_at == m_size) {
            ec = boost::asio::error::eof;
            return 0;
        }
        // Small, varying pieces so that requests straddle reads.
        const std::size_t piece = std::min({ size, m_size - m_at, std::size_t(1) + (m_at * 7919) % 97 });
        // With a large enough buffer the first pieces are 1, 63 and 89 bytes, at offsets 0, 1 and
        // 64. The added 1 keeps a piece from being empty while input remains.
        std::memcpy(out, m_data + m_at, piece);
        m_at += piece;
        return piece;
    }
    bool write(std::string_view bytes) override
    {
        m_written += bytes.size();
        return true;
    }
    void close() override { }
    const std::string &peerIP() const override { return m_peer; }
    // The corpus names this port in its Host lines, so requests get past the Host check.
    std::uint16_t localPort() const override { return 8765; }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
    std::size_t m_written = 0;
    std::string m_peer = "127.0.0.1";
};

class StubService final : public tutoring::Service
{
public:
    Result<session::Session> createSession(
        const Context &, std::string_view level, std::string_view lang) override
    {
        session::Session s;
        s.level = std::string(level);
        s.spokenLanguage = std::string(lang);
        return s;
    }
    Result<session::Session> getSession(const Context &, const session::Uuid &) override
    {
        return ErrSessionNotFound;
    }
    Result<session::Turn> createTurn(const Context &, const tutoring::CreateTurnInput &input) override
    {
        session::Turn t;
        t.status = "completed";
        // Echoing the utterance sends text from the input through the response writer too.
        t.reply = input.utterance;
        t.actions.push_back({ "propose_edit", "a", { 1, 1 }, "m", "", "" });
        return t;
    }
    Result<session::Turn> submitToolResults(const Context &, const session::Uuid &, const session::Uuid &,
        std::vector<session::ToolResult> results) override
    {
        session::Turn t;
        t.status = "requires_tools";
        // substr accepts content shorter than 10, even empty. It counts bytes, so it can cut a
        // UTF-8 character in two.
        for (auto &r : results)
            t.toolRequests.push_back({ r.id, "read_file", r.content.substr(0, 10), "", "" });
        return t;
    }
    Result<voice::Credentials> createRealtimeCredentials(const Context &, const session::Uuid &) override
    {
        return ErrVoiceNotConfigured;
    }
};

struct Fixture
{
    Fixture()
        : logger(
            127, [](std::string_view) {}, [] { return std::chrono::system_clock::now(); }, [](int) {})
    {
        config::Config config;
        config.auth.deviceToken = "token";
        config.openai.apiKey = "key";
        config.api.bodyLimit = "64K";
        // The router outlives each input, so a low rate could turn later requests away before they
        // reach the handlers.
        config.api.ratePerMinute = 1'000'000'000;
        server::FrameOptions options;
        options.panicReport = [](std::string_view) {};
        auto service = std::make_shared<StubService>();
        auto built = server::buildRouter(
            config, logger,
            [service](server::Router::Group &api) {
                tutoring::newHTTPHandler(api, tutoring::newEndpointSet(service));
            },
            options);
        // std::get throws if buildRouter returned its other alternative, so a refused
        // configuration stops the run at the first input.
        router = std::get<std::shared_ptr<server::Router>>(built);
        serverOptions.lingerTime = std::chrono::milliseconds(0);
    }
    // Declared before the router, so it is destroyed after it.
    logging::Logger logger;
    std::shared_ptr<server::Router> router;
    server::ServerOptions serverOptions;
    std::function<bool()> stopping = [] { return false; };
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Fixture fixture;
    MemoryTransport transport(data, size);
    server::serveConnection(transport, *fixture.router, fixture.serverOptions, fixture.stopping);
    return 0;
}
