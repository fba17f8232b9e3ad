#pragma once
// The bridge's look at a WebSocket upgrade request before the WebSocket layer takes it: a request
// from a web page (it carries "Origin") never reaches the handshake, and the headers are bounded.

#include <cstddef>
#include <string_view>

namespace nubo::UpgradeGate {

inline constexpr std::size_t kMaxHeaderBytes = 8192;

enum class Verdict {
    NeedMore, // the blank line that ends the headers has not arrived yet
    Accept, // complete headers, no Origin: hand the connection to the WebSocket layer
    RefuseOrigin, // a header named Origin, in any letter case
    TooLarge, // no end of headers within kMaxHeaderBytes
};

// `peeked`: the bytes received so far (not consumed). Only the first kMaxHeaderBytes count.
Verdict inspect(std::string_view peeked);

// The answers written before closing a refused connection.
inline constexpr std::string_view kForbiddenResponse
    = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
inline constexpr std::string_view kTooLargeResponse
    = "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

} // namespace nubo::UpgradeGate
