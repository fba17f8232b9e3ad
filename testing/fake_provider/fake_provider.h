#pragma once
// A stand-in for the AI provider's HTTP API on 127.0.0.1: it serves POST {prefix}/v1/responses and
// POST {prefix}/v1/realtime/client_secrets, records every request, and answers each route from a
// script of replies (then from the route's default reply). It never prints what it receives, so a
// key sent to it appears nowhere.
//
// With `relayRealtimeTo`, it also stands at the realtime address the backend hands out (the base
// URL's host and port with the path /v1/realtime, whatever the prefix): each GET there is recorded
// and then relayed byte for byte, both ways, to a realtime stand-in listening on 127.0.0.1.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nubo::testing {

enum class Route {
    Responses,
    ClientSecrets,
    Realtime, // GET /v1/realtime?model=..., recorded only while relaying
};

struct ScriptedReply
{
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::chrono::milliseconds delay { 0 }; // before the status line is sent
    // The header block and the first half of the body are sent, then the connection is closed.
    bool closeMidBody = false;
    // The connection is closed without any answer.
    bool closeWithoutAnswer = false;
};

struct RecordedRequest
{
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    nlohmann::json json; // the parsed body, or null when it is not JSON

    // The header's value, or empty.
    std::string header(const std::string &lowerName) const;
};

class FakeProvider
{
public:
    // Listens on an ephemeral port of 127.0.0.1; `prefix` (such as "/proxy") goes in front of both routes.
    explicit FakeProvider(std::string prefix = "");
    ~FakeProvider();
    FakeProvider(const FakeProvider &) = delete;
    FakeProvider &operator=(const FakeProvider &) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:<port><prefix>"
    std::string baseUrl() const;

    // Upgrades at /v1/realtime go to 127.0.0.1:<port> from now on; 0 turns the relay off (404).
    // An upgrade that cannot reach the port is answered 502.
    void relayRealtimeTo(std::uint16_t port);

    void enqueue(Route route, ScriptedReply reply);
    void setDefault(Route route, ScriptedReply reply);
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(Route route) const;
    void clear();

    // Stops serving: delays are cut short and open connections are closed.
    void stop();

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Canned bodies of the Responses API.
namespace replies {

using nlohmann::json;

// A reply object as the model writes it.
json replyObject(const std::string &reply, const std::string &notes = "", json actions = json::array(),
    json annotations = json::array());
// A reasoning item followed by one message item carrying `text` as one output_text part.
json reasoningItem(const std::string &id = "rs_1");
json messageItem(const std::string &text);
json functionCall(const std::string &callId, const std::string &name, const std::string &arguments);
json usage(std::int64_t input, std::int64_t output);

// {"status":"completed","output":[...],"usage":{...}}
std::string response(json output,
    std::optional<json> usage = json { { "input_tokens", 120 }, { "output_tokens", 30 } },
    const std::string &status = "completed");
// A completed answer: reasoning item, then one message with the reply object as its text.
std::string completed(const json &replyObject);
// The same reply object split in the middle over two message items.
std::string splitOverTwoMessages(const json &replyObject);
// {"status":"incomplete","incomplete_details":{"reason":...}}; no details for an empty reason.
std::string incomplete(const std::string &reason);
std::string refusal(const std::string &text = "I can't help with that.");
// A client secret answer of the realtime API.
std::string clientSecret(const std::string &value, std::int64_t expiresAt);

} // namespace replies

} // namespace nubo::testing
