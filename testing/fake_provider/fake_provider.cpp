/*
 * Plays the provider's HTTP API on a loopback port, answering from scripts and recording what it
 * was asked. An accept thread gives each connection its own worker, which either relays a realtime
 * upgrade as raw bytes or parses the request, records it and sends the next reply. Tests change
 * scripts and read records from their own threads, so that shared state is guarded by one mutex.
 * stop() sets a flag, shuts the sockets down to wake blocked threads, and joins the accept thread
 * before the workers. The functions in `replies` build the JSON bodies that scripts send.
 */
#include "fake_provider.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

namespace nubo::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Everything the threads share. They hold a plain pointer to it, so it must outlive them, which
// the joins in stop() ensure. `prefix` and `port` are set before the first thread starts and not
// changed afterwards, so they are read without the lock.
struct FakeProvider::State
{
    std::string prefix;
    // Never run: all socket calls here are blocking ones. It is declared before the acceptor,
    // which needs it during construction and must be destroyed first.
    asio::io_context io;
    tcp::acceptor acceptor { io };
    std::uint16_t port = 0;
    std::thread acceptThread;

    mutable std::mutex mu;
    std::condition_variable stopped;
    bool stopping = false;
    std::map<Route, std::deque<ScriptedReply>> scripts;
    std::map<Route, ScriptedReply> defaults;
    // One list for all routes, so requests() can give them in the order they were recorded.
    std::vector<std::pair<Route, RecordedRequest>> recorded;
    std::set<std::shared_ptr<tcp::socket>> sockets; // served and relayed-to connections
    std::uint16_t realtimePort = 0;
    // Finished workers stay here too, until stop() joins them.
    std::vector<std::thread> workers;

    // Drops the query, then the prefix: with prefix "/abc", "/abc/v1/responses?x=1" becomes
    // "/v1/responses". The realtime address is not matched here, since realtimeUpgrade() sees it
    // earlier.
    std::optional<Route> route(const std::string &target) const
    {
        std::string path = target.substr(0, target.find('?'));
        if (!path.starts_with(prefix))
            return std::nullopt;
        path = path.substr(prefix.size());
        if (path == "/v1/responses")
            return Route::Responses;
        if (path == "/v1/realtime/client_secrets")
            return Route::ClientSecrets;
        return std::nullopt;
    }

    // The caller must hold `mu`. Scripted replies are used up in order; after that the default is
    // copied, so it can serve any number of requests.
    ScriptedReply next(Route r)
    {
        auto &queue = scripts[r];
        if (!queue.empty()) {
            ScriptedReply reply = std::move(queue.front());
            queue.pop_front();
            return reply;
        }
        return defaults[r];
    }

    // False when the provider stops during the wait.
    bool waitFor(std::chrono::milliseconds delay)
    {
        std::unique_lock lock(mu);
        // wait_for releases `mu` while waiting, so other workers carry on, and returns the value
        // of `stopping`, hence the negation.
        return !stopped.wait_for(lock, delay, [&] { return stopping; });
    }

    // Reads until `buffer` holds a whole header block and gives its size; 0 when the connection
    // ends first or the block grows past any sane size.
    static std::size_t readHeaderBlock(tcp::socket &socket, beast::flat_buffer &buffer)
    {
        constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
        while (true) {
            // Searched before reading, because the last read may already have brought in the next
            // request. Starting at the front each time also finds an end mark split between two
            // reads.
            const std::string_view data(static_cast<const char *>(buffer.data().data()), buffer.size());
            // The size includes the blank line: in "GET / HTTP/1.1\r\n\r\n" the mark is found at
            // 14 and the result is 18.
            if (const auto end = data.find("\r\n\r\n"); end != std::string_view::npos)
                return end + 4;
            if (buffer.size() > kMaxHeaderBytes)
                return 0;
            beast::error_code ec;
            const std::size_t n = socket.read_some(buffer.prepare(4096), ec);
            if (ec)
                return 0;
            buffer.commit(n);
        }
    }

    static RecordedRequest recordOf(const http::request_header<> &header, std::string body)
    {
        RecordedRequest record;
        record.method = std::string(header.method_string());
        record.target = std::string(header.target());
        // Lower-case names are what header() relies on. If a field is repeated, its last value
        // stays.
        for (const auto &field : header) {
            std::string name(field.name_string());
            std::transform(
                name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            record.headers[name] = std::string(field.value());
        }
        record.body = std::move(body);
        // The `false` turns parse exceptions off. A body that is empty or not JSON yields a
        // discarded value, which is stored as null instead.
        record.json = nlohmann::json::parse(record.body, nullptr, false);
        if (record.json.is_discarded())
            record.json = nullptr;
        return record;
    }

    // The port to relay to when the header block at the front of `buffer` asks for the realtime
    // address; the upgrade is recorded then.
    std::optional<std::uint16_t> realtimeUpgrade(const beast::flat_buffer &buffer, std::size_t headerBytes)
    {
        http::request_parser<http::empty_body> parser;
        beast::error_code ec;
        // Parses a view of the bytes without consuming them, so they can still be relayed whole or
        // read again by serve().
        parser.put(asio::buffer(buffer.data().data(), headerBytes), ec);
        // A malformed header ends up here as well; serve() then parses the same bytes and closes
        // the connection on the error.
        if (!parser.is_header_done())
            return std::nullopt;
        const auto &request = parser.get();
        // Compared without the configured prefix, and without the query: "/v1/realtime?model=x"
        // matches.
        const std::string_view target = request.target();
        if (request.method() != http::verb::get || target.substr(0, target.find('?')) != "/v1/realtime")
            return std::nullopt;
        std::lock_guard lock(mu);
        // Zero means no relay is set. The request then takes the ordinary path and, being a GET,
        // gets a 404.
        if (realtimePort == 0)
            return std::nullopt;
        recorded.emplace_back(Route::Realtime, recordOf(request.base(), {}));
        return realtimePort;
    }

    // Copies `from` into `to` until `from` ends; an end passes on as a half close, a reset or
    // failure as the end of both directions.
    static void pump(tcp::socket &from, tcp::socket &to)
    {
        std::array<char, 16384> chunk;
        while (true) {
            beast::error_code ec;
            const std::size_t n = from.read_some(asio::buffer(chunk), ec);
            // Bytes are passed on before `ec` is looked at, so data that came with an error is not
            // lost.
            if (n > 0) {
                beast::error_code writeError;
                asio::write(to, asio::buffer(chunk.data(), n), writeError);
                if (writeError) {
                    ::shutdown(from.native_handle(), SHUT_RDWR);
                    return;
                }
            }
            // Only the sending side of `to` is closed, so the opposite pump can still deliver what
            // remains in the other direction.
            if (ec == asio::error::eof) {
                ::shutdown(to.native_handle(), SHUT_WR);
                return;
            }
            if (ec) {
                // Linger 0: the close that follows resets the other side too.
                beast::error_code ignored;
                to.set_option(asio::socket_base::linger(true, 0), ignored);
                ::shutdown(to.native_handle(), SHUT_RDWR);
                return;
            }
        }
    }

    // Hands the connection, with the upgrade request still in `buffer`, to the realtime stand-in.
    void relay(tcp::socket &client, beast::flat_buffer &buffer, std::uint16_t port)
    {
        auto upstream = std::make_shared<tcp::socket>(io);
        beast::error_code ec;
        upstream->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
        {
            // The connect above runs without the lock, so a slow one does not hold up other
            // threads. Checking `stopping` and inserting under one lock means stop() either finds
            // this socket in the set or has already set the flag.
            std::lock_guard lock(mu);
            if (stopping)
                return;
            if (!ec)
                sockets.insert(upstream);
        }
        if (ec) {
            // The 11 stands for HTTP/1.1. The client gets a proper answer rather than a bare
            // hang-up, and serve() closes the connection after the return.
            http::response<http::string_body> refusal { http::status::bad_gateway, 11 };
            refusal.set(http::field::content_type, "text/plain");
            refusal.body() = "realtime stand-in unreachable";
            refusal.keep_alive(false);
            refusal.prepare_payload();
            http::write(client, refusal, ec);
            return;
        }
        // Sends the upgrade request byte for byte, together with anything the client sent right
        // behind it.
        asio::write(*upstream, buffer.data(), ec);
        buffer.consume(buffer.size());
        if (!ec) {
            // One pump per direction, the second on this thread. The lambda refers to local
            // variables, so the join must come before they go out of scope.
            std::thread back([&] { pump(*upstream, client); });
            pump(client, *upstream);
            back.join();
        }
        {
            std::lock_guard lock(mu);
            sockets.erase(upstream);
        }
        upstream->close(ec);
    }

    // Handles one connection on its own thread, looping while keep-alive holds. `buffer` lives
    // across the rounds because it may already contain the start of the next request.
    void serve(std::shared_ptr<tcp::socket> socket)
    {
        beast::flat_buffer buffer;
        beast::error_code ec;
        while (true) {
            const std::size_t headerBytes = readHeaderBlock(*socket, buffer);
            if (headerBytes == 0)
                break;
            // A relayed connection never returns to HTTP handling, so the loop ends with it.
            if (const auto port = realtimeUpgrade(buffer, headerBytes)) {
                relay(*socket, buffer, *port);
                break;
            }
            // A Beast parser takes a single message, so each round needs a new one. The limit is
            // 64 * 1,048,576 = 67,108,864 bytes; a larger body makes the read fail and ends the
            // connection unanswered.
            http::request_parser<http::string_body> parser;
            parser.body_limit(64ull << 20);
            http::read(*socket, buffer, parser, ec);
            if (ec)
                break;
            const auto &request = parser.get();
            RecordedRequest record = recordOf(request.base(), request.body());

            // Worked out before `record` is moved into the list below.
            const auto r = route(record.target);
            ScriptedReply reply;
            {
                // Recording and picking the reply under one lock keeps them in step: with several
                // connections, the first request recorded for a route also gets its first scripted
                // reply. The record is visible before any delay starts, so a test can see a
                // request whose answer is still pending.
                std::lock_guard lock(mu);
                // Only a POST to a known route is recorded or uses up a script; the rest get a
                // 404.
                if (r && request.method() == http::verb::post) {
                    recorded.emplace_back(*r, std::move(record));
                    reply = next(*r);
                } else {
                    reply.status = 404;
                    reply.body = R"({"error":{"message":"not found"}})";
                }
            }
            if (reply.delay.count() > 0 && !waitFor(reply.delay))
                break;
            // The request stays recorded, but the client sees the connection end without a single
            // byte of answer.
            if (reply.closeWithoutAnswer)
                break;
            http::response<http::string_body> response { static_cast<http::status>(reply.status), 11 };
            response.set(http::field::content_type, reply.contentType);
            response.keep_alive(request.keep_alive() && !reply.closeMidBody);
            if (reply.closeMidBody) {
                // Announce the whole body, send half of it, then hang up.
                response.content_length(reply.body.size());
                // The body inside `response` stays empty, and only the header goes through the
                // serializer. For a reply of 101 bytes the header announces 101 and the raw write
                // sends 50.
                http::response_serializer<http::string_body> serializer(response);
                http::write_header(*socket, serializer, ec);
                asio::write(*socket, asio::buffer(reply.body.data(), reply.body.size() / 2), ec);
                break;
            }
            response.body() = reply.body;
            // Sets Content-Length from the body, which the client needs to find the end of the
            // answer on a kept-alive connection.
            response.prepare_payload();
            http::write(*socket, response, ec);
            if (ec || !response.keep_alive())
                break;
        }
        {
            // Out of the set first, so stop() never shuts down a descriptor already reused.
            std::lock_guard lock(mu);
            sockets.erase(socket);
        }
        socket->shutdown(tcp::socket::shutdown_both, ec);
        socket->close(ec);
    }

    void acceptLoop()
    {
        while (true) {
            auto socket = std::make_shared<tcp::socket>(io);
            beast::error_code ec;
            acceptor.accept(*socket, ec);
            // Taken after accept() returns, so waiting for a connection does not block the other
            // threads. Once `stopping` is set no worker is added, and a socket accepted meanwhile
            // closes as its last pointer goes.
            std::lock_guard lock(mu);
            if (stopping)
                return;
            // One failed accept does not end the server.
            if (ec)
                continue;
            sockets.insert(socket);
            // The captured pointer keeps the socket alive for the worker. It is already in
            // `sockets` by then, so stop() can wake the thread from its first read on.
            workers.emplace_back([this, socket] { serve(socket); });
        }
    }
};

// `lowerName` must be in lower case. A missing header and one with an empty value give the same
// result.
std::string RecordedRequest::header(const std::string &lowerName) const
{
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

// Listens before returning, so a client can connect at once. The Asio calls here take no error
// code and therefore throw on failure.
FakeProvider::FakeProvider(std::string prefix)
    : state_(std::make_shared<State>())
{
    state_->prefix = std::move(prefix);
    // Port 0 lets the system choose; the real number can be read only after the bind.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.set_option(asio::socket_base::reuse_address(true));
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    state_->port = state_->acceptor.local_endpoint().port();
    // Defaults are in place before the accept thread starts, so no lock is needed and a test that
    // scripts nothing still gets valid answers.
    state_->defaults[Route::Responses]
        = ScriptedReply { 200, replies::completed(replies::replyObject("Look at line 1.")) };
    state_->defaults[Route::ClientSecrets]
        = ScriptedReply { 200, replies::clientSecret("ek_test_secret", 1767225600) };
    state_->acceptThread = std::thread([s = state_.get()] { s->acceptLoop(); });
}

FakeProvider::~FakeProvider()
{
    stop();
}

// The first call does the work and later ones return at once, so the destructor may follow an
// explicit stop(). Records remain readable afterwards.
void FakeProvider::stop()
{
    {
        // Released before the joins below, since workers need the same mutex to finish.
        std::lock_guard lock(state_->mu);
        if (state_->stopping)
            return;
        state_->stopping = true;
        // Shutting the sockets down wakes the threads blocked on them; each closes its own.
        for (const auto &socket : state_->sockets)
            ::shutdown(socket->native_handle(), SHUT_RDWR);
    }
    // The flag was set under `mu`, so a delayed reply either sees it before waiting or is woken
    // here.
    state_->stopped.notify_all();
    ::shutdown(state_->acceptor.native_handle(), SHUT_RDWR);
    if (state_->acceptThread.joinable())
        state_->acceptThread.join();
    beast::error_code ec;
    // Closed only after the accept thread has ended, as that thread still uses the acceptor until
    // then.
    state_->acceptor.close(ec);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(state_->mu);
        // Complete at this point: only the accept thread adds workers, and it has been joined.
        workers.swap(state_->workers);
    }
    for (auto &worker : workers)
        worker.join();
}

std::uint16_t FakeProvider::port() const
{
    return state_->port;
}

std::string FakeProvider::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(state_->port) + state_->prefix;
}

// Affects upgrades that arrive from now on; connections already relayed keep their target.
void FakeProvider::relayRealtimeTo(std::uint16_t port)
{
    std::lock_guard lock(state_->mu);
    state_->realtimePort = port;
}

void FakeProvider::enqueue(Route route, ScriptedReply reply)
{
    std::lock_guard lock(state_->mu);
    state_->scripts[route].push_back(std::move(reply));
}

void FakeProvider::setDefault(Route route, ScriptedReply reply)
{
    std::lock_guard lock(state_->mu);
    state_->defaults[route] = std::move(reply);
}

// Returns copies made under the lock, so the caller can go through them while workers record more.
std::vector<RecordedRequest> FakeProvider::requests() const
{
    std::lock_guard lock(state_->mu);
    std::vector<RecordedRequest> out;
    for (const auto &[route, request] : state_->recorded)
        out.push_back(request);
    return out;
}

std::vector<RecordedRequest> FakeProvider::requests(Route r) const
{
    std::lock_guard lock(state_->mu);
    std::vector<RecordedRequest> out;
    for (const auto &[route, request] : state_->recorded) {
        if (route == r)
            out.push_back(request);
    }
    return out;
}

// Defaults and the relay port stay as they were; only records and unused scripts go.
void FakeProvider::clear()
{
    std::lock_guard lock(state_->mu);
    state_->recorded.clear();
    state_->scripts.clear();
}

namespace replies {

json replyObject(const std::string &reply, const std::string &notes, json actions, json annotations)
{
    return json { { "reply", reply }, { "notes", notes }, { "actions", std::move(actions) },
        { "annotations", std::move(annotations) } };
}

// The id is part of the opaque content, so items with different ids can be told apart when a
// client sends them back.
json reasoningItem(const std::string &id)
{
    return json { { "type", "reasoning" }, { "id", id }, { "summary", json::array() },
        { "encrypted_content", "gAAAAB-opaque-" + id } };
}

json messageItem(const std::string &text)
{
    // A brace list of pairs that start with a string becomes a JSON object; json::array keeps the
    // content a list even with one part.
    return json { { "type", "message" }, { "id", "msg_1" }, { "role", "assistant" },
        { "status", "completed" },
        { "content",
            json::array(
                { { { "type", "output_text" }, { "text", text }, { "annotations", json::array() } } }) } };
}

// `arguments` stays a string and is not parsed, so a test can pass malformed JSON too. A callId of
// "7" gives the id "fc_7" and the call_id "7".
json functionCall(const std::string &callId, const std::string &name, const std::string &arguments)
{
    return json { { "type", "function_call" }, { "id", "fc_" + callId }, { "call_id", callId },
        { "name", name }, { "arguments", arguments }, { "status", "completed" } };
}

json usage(std::int64_t input, std::int64_t output)
{
    return json { { "input_tokens", input }, { "output_tokens", output } };
}

std::string response(json output, std::optional<json> usageValue, const std::string &status)
{
    json body { { "id", "resp_1" }, { "object", "response" }, { "status", status },
        { "output", std::move(output) } };
    // Without a value the key is left out altogether rather than sent as null.
    if (usageValue)
        body["usage"] = std::move(*usageValue);
    return body.dump();
}

// The reply object is serialised twice: first into the text of the message, then with the whole
// response. A client therefore has to parse that text as JSON again.
std::string completed(const json &replyObject)
{
    return response(json::array({ reasoningItem(), messageItem(replyObject.dump()) }));
}

std::string splitOverTwoMessages(const json &replyObject)
{
    const std::string text = replyObject.dump();
    // A text of 31 bytes is cut into 15 and 16. Neither half of an object is valid JSON alone, so
    // the client must join the messages before parsing.
    const std::size_t half = text.size() / 2;
    return response(
        json::array({ reasoningItem(), messageItem(text.substr(0, half)), messageItem(text.substr(half)) }));
}

// Carries an empty output list. An empty `reason` leaves out incomplete_details, which covers a
// client that gets the status without an explanation.
std::string incomplete(const std::string &reason)
{
    json body { { "id", "resp_1" }, { "status", "incomplete" }, { "output", json::array() },
        { "usage", usage(50, 16000) } };
    if (!reason.empty())
        body["incomplete_details"] = { { "reason", reason } };
    return body.dump();
}

// The content part has type "refusal" and no output_text, so a client looking only for text finds
// none.
std::string refusal(const std::string &text)
{
    json item { { "type", "message" }, { "role", "assistant" },
        { "content", json::array({ { { "type", "refusal" }, { "refusal", text } } }) } };
    return response(json::array({ reasoningItem(), item }));
}

// `expiresAt` is passed on unchanged and not compared with the clock, so a test may use a time in
// the past.
std::string clientSecret(const std::string &value, std::int64_t expiresAt)
{
    return json {
        { "value", value }, { "expires_at", expiresAt }, { "session", { { "type", "realtime" } } }
    }.dump();
}

} // namespace replies

} // namespace nubo::testing
