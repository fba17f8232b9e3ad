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

// Takes the request's "X-Request-Id" (an empty value counts as none) or makes a new one of 32
// random ASCII letters, and sets it on the response before the rest runs.
httpapi::Middleware requestID();

// 32 letters A-Z, a-z from the cryptographic random source.
std::string newRequestID();

// Turns an exception escaping the rest of the chain into a 500, with a "[PANIC RECOVER]" report
// (the exception's text and this thread's backtrace, cut to 4096 bytes) written to `report`.
using ReportSink = std::function<void(std::string_view)>;
httpapi::Middleware recoverPanics(ReportSink report);
void writeToStandardOutput(std::string_view text);

// One "request" line per request, at error level for statuses above 499.
httpapi::Middleware requestLogger(const logging::Logger &logger);

// A declared Content-Length above `limit` is refused with 413; a body read later stops at `limit`.
httpapi::Middleware bodyLimit(std::int64_t limit);

// One token per request from the bucket of the connection's peer address, else 429.
httpapi::Middleware rateLimit(std::shared_ptr<RateLimiterStore> store);

} // namespace nubo::server
