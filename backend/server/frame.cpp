/*
 * Turns the settings into the connection limits and the router that the server runs with. The
 * limits start from given defaults that usable settings replace. The router is built only after
 * the token and the body limit have been accepted, then gets its global middleware, the health
 * route and the API group. Both functions capture the token's digest by value in their callbacks,
 * which therefore do not depend on the config staying alive.
 */
#include "server/frame.h"

#include "auth/device_token.h"
#include "config/size.h"
#include "httpapi/errors.h"
#include "server/exchange.h"

#include <boost/beast/http/field.hpp>

#include <nubo/wire/Json.h>

namespace nubo::server {

ServerOptions serverOptions(const config::Config &config, ServerOptions base)
{
    // Zero or a negative setting keeps the base value.
    const auto ms = [](std::int64_t value, std::chrono::milliseconds fallback) {
        return value > 0 ? std::chrono::milliseconds(value) : fallback;
    };
    base.headerTimeout = ms(config.api.headerTimeoutMs, base.headerTimeout);
    base.bodyTimeout = ms(config.api.bodyTimeoutMs, base.bodyTimeout);
    // One silence as long as a whole header is allowed within a body.
    base.bodyGapTimeout = std::min(base.headerTimeout, base.bodyTimeout);
    base.idleTimeout = ms(config.api.idleTimeoutMs, base.idleTimeout);
    if (const auto limit = config::parseSize(config.api.bodyLimit))
        base.bodyLimit = *limit;
    const auto digest = auth::sha256(config.auth.deviceToken);
    // The connection asks this before it takes a handler slot, so a slow upload with a valid token
    // holds no slot while it arrives.
    base.readBodyFirst = [digest](const RequestHead &head) {
        auto it = head.find(boost::beast::http::field::authorization);
        return it != head.end() && auth::authorizationMatches(it->value(), digest);
    };
    return base;
}

std::variant<std::shared_ptr<Router>, BuildError> buildRouter(const config::Config &config,
    const logging::Logger &logger, const RouteRegistrar &routes, const FrameOptions &options)
{
    auto tokenCheck = auth::newDeviceTokenMiddleware(config.auth.deviceToken);
    if (auto *error = std::get_if<auth::ConfigError>(&tokenCheck))
        return BuildError { error->message, false };

    const auto limit = config::parseSize(config.api.bodyLimit);
    if (!limit)
        return BuildError { "api.body_limit: \"" + config.api.bodyLimit + "\" is not a valid size", true };

    auto router = std::make_shared<Router>();
    router->use(requestID());
    router->use(hostGuard(logger, config.api.host));
    router->use(recoverPanics(options.panicReport));
    router->use(requestLogger(logger));
    router->use(bodyLimit(*limit));

    // This group has neither the rate limit nor the token check, so health can be asked without a
    // device token.
    router->group("/api").add("GET", "/v1/health", [](httpapi::Context &ctx) -> httpapi::Outcome {
        nlohmann::ordered_json health;
        const wire::HealthResponse record;
        health["status"] = record.status;
        health["version"] = record.version;
        httpapi::writeJSON(ctx, 200, health);
        return std::nullopt;
    });

    auto store = RateLimiterStore::perMinute(config.api.ratePerMinute, options.clock);
    const auto digest = auth::sha256(config.auth.deviceToken);
    auto hasToken = [digest](const httpapi::Context &ctx) {
        const auto authorization = ctx.header("Authorization");
        return authorization && auth::authorizationMatches(*authorization, digest);
    };
    // The error case returned above, so the variant holds the middleware here. It is moved out and
    // must not be used again.
    auto api = router->group(
        "/api", { rateLimit(store, hasToken), std::get<httpapi::Middleware>(std::move(tokenCheck)) });
    // Calling an empty registrar would throw, so without one the API group simply has no routes.
    if (routes)
        routes(api);
    return router;
}

} // namespace nubo::server
