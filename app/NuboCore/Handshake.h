#pragma once
// The mutual proof between the app and the editor extension that both know the device token.
//
// The exchange, for the makers of the extension (one WebSocket to ws://127.0.0.1:7338, JSON text
// messages, no Origin header):
//   1. extension -> app  {"type":"hello","protocol":1,"nonce":N}   N: 32 to 128 characters of its choice
//   2. app -> extension  {"type":"welcome","proof":P,"nonce":A}    A: 64 lower-case hex characters
//        P = hex(HMAC-SHA256(key = UTF-8 of the token text, data = kAppRoleLabel + N))
//      The extension checks P before it trusts the app.
//   3. extension -> app  {"type":"auth","proof":Q,"workspace":W}  W optional, a label for the window
//        Q = hex(HMAC-SHA256(key = UTF-8 of the token text, data = kExtensionRoleLabel + A))
//   4. app -> extension  {"type":"ready"}; a wrong proof, any other message, or no "auth" within
//      5 seconds of connecting closes the connection without a word.
// hex() is lower case, two digits per byte, no separators. The key is the token's 64 characters
// themselves, not the 32 bytes they spell.

#include <cstddef>
#include <string>
#include <string_view>

namespace nubo::Handshake {

// Prefixed to the extension's nonce in the app's proof.
inline constexpr std::string_view kAppRoleLabel = "vt-app:";
// Prefixed to the app's nonce in the extension's proof.
inline constexpr std::string_view kExtensionRoleLabel = "vt-ext:";

// `bytes` bytes from the system's secure random source as lower-case hex (2 * bytes characters).
std::string randomHex(std::size_t bytes);
// A fresh app nonce: randomHex(32).
std::string newNonce();
// Lower-case hex HMAC-SHA256 of `message`, keyed by the UTF-8 bytes of `token`.
std::string proof(std::string_view token, std::string_view message);
// The app's proof over the extension's nonce (sent in "welcome").
std::string serverProof(std::string_view token, std::string_view extensionNonce);
// The proof the extension must send in "auth" for the app's nonce.
std::string clientProof(std::string_view token, std::string_view appNonce);
// Byte-wise comparison in time that depends only on the lengths.
bool proofsMatch(std::string_view a, std::string_view b);

} // namespace nubo::Handshake
