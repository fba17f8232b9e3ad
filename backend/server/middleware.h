#pragma once
// The global middleware of the HTTP server (request id, panic recovery, request log, body limit)
// and the API group's rate limit.

#include "httpapi/context.h"
#include "logging/logger.h"
#include "server/ratelimit.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace nubo::server {

// Takes the request's "X-Request-Id" when it is 1 to 128 characters of A-Z a-z 0-9 . _ - (any
// other value could bloat or break every log line it lands in), else makes a new one of 32 random
// ASCII letters, and sets it on the response before the rest runs.
httpapi::Middleware requestID();
bool isUsableRequestID(std::string_view id);

// Refuses what a web page could send through a name rebound to this machine, before any bucket
// or token check: an HTTP/1.1 request without exactly one Host header (400), a Host (or an
// absolute-form target's authority) other than a loopback name or `configuredHost` with the
// listening port (421 "misdirected_request"), and any Origin header (403 "forbidden_origin").
// Each refusal is one debug line.
httpapi::Middleware hostGuard(const logging::Logger &logger, std::string configuredHost);

// 32 letters A-Z, a-z from the cryptographic random source.
std::string newRequestID();

// Turns an exception escaping the rest of the chain into a 500, with a "[PANIC RECOVER]" report
// (the exception's text and this thread's backtrace, cut to 4096 bytes) written to `report`.
using ReportSink = std::function<void(std::string_view)>;
httpapi::Middleware recoverPanics(ReportSink report);
void writeToStandardOutput(std::string_view text);

// One "request" line per request, at error level for statuses above 499 and at debug level for
// the health route.
httpapi::Middleware requestLogger(const logging::Logger &logger);

// A declared Content-Length above `limit` is refused with 413; a body read later stops at `limit`.
httpapi::Middleware bodyLimit(std::int64_t limit);

// One token per request from the bucket of the connection's peer address, else 429. Requests that
// `trusted` accepts (a valid device token) draw from a bucket of their own, so that no other
// program on this machine can spend the app's requests.
using RequestFilter = std::function<bool(const httpapi::Context &ctx)>;
httpapi::Middleware rateLimit(std::shared_ptr<RateLimiterStore> store, RequestFilter trusted = nullptr);

} // namespace nubo::server
