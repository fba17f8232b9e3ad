#pragma once
// The HTTP frame every request passes through: the global middleware (request id, panic recovery,
// request log, body limit), GET /api/v1/health, and the API group with its rate limit and
// device-token check, on which the tutoring routes are registered.

#include "config/config.h"
#include "logging/logger.h"
#include "server/http_server.h"
#include "server/middleware.h"
#include "server/ratelimit.h"
#include "server/router.h"

#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace nubo::server {

// A failed assembly. `abort` marks a setting that stops start-up outright (exit status 2, the
// text on standard error); otherwise the failure is logged as fatal (status 1).
struct BuildError
{
    std::string message;
    bool abort = false;
};

struct FrameOptions
{
    ServerOptions server;
    RateLimiterStore::Clock clock = [] { return std::chrono::steady_clock::now(); };
    ReportSink panicReport = writeToStandardOutput;
};

// The connection limits the settings give, with the frame's rules for reading a body early: only
// a request with the valid device token has its body read before a handler takes it.
ServerOptions serverOptions(const config::Config &config, ServerOptions base = {});

using RouteRegistrar = std::function<void(Router::Group &api)>;

std::variant<std::shared_ptr<Router>, BuildError> buildRouter(const config::Config &config,
    const logging::Logger &logger, const RouteRegistrar &routes, const FrameOptions &options = {});

} // namespace nubo::server
