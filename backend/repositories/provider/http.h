#pragma once
// One JSON POST to the AI provider over libcurl, with the phase of any failure told apart by
// whether the response's header block had fully arrived. No transport text ever leaves this file:
// callers get a failure kind, never curl's message (which names hosts and causes).

#include "session/context.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace nubo::provider {

struct PostRequest
{
    std::string url;
    std::string apiKey; // sent as a bearer token
    std::string body; // JSON
    std::chrono::steady_clock::time_point deadline; // covers the whole exchange
    // Bytes of the body kept at most; 0 keeps all. Reaching the cap ends the transfer without a failure.
    std::size_t maxBodyBytes = 0;
};

struct PostResponse
{
    enum class Failure {
        None,
        TimedOut, // the deadline passed before the header block was complete
        Connection, // any other failure before the header block, or a cancelled request
        ReadBody, // the body broke off after the header block (what arrived is in `body`)
    };
    Failure failure = Failure::None;
    long status = 0;
    std::string body;
    bool truncated = false; // the body was cut at maxBodyBytes
};

PostResponse postJson(const Context &ctx, const PostRequest &request);

// The moment `limit` from now; a limit beyond what the clock can count gives the clock's last
// moment, never an overflowed one in the past.
std::chrono::steady_clock::time_point deadlineAfter(std::chrono::milliseconds limit);

// True when the text holds a C0 control character or DEL: such a key or URL must not be sent, since
// it could split a header or a request line.
bool hasControlCharacters(std::string_view text);

// "localhost", an address in 127.0.0.0/8, or ::1 (with or without brackets).
bool isLoopbackHost(std::string_view host);

// The parts of an absolute URL that the provider clients need, or ok = false when it cannot be
// parsed.
struct UrlParts
{
    bool ok = false;
    std::string scheme; // lower case
    std::string host; // without brackets
    std::string port; // empty when not given
    std::string fragment;
};
UrlParts parseUrl(const std::string &url);

// The text with every trailing "/" removed.
std::string withoutTrailingSlashes(std::string_view url);

} // namespace nubo::provider
