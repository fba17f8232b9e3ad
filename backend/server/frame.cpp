#include "server/frame.h"

#include "auth/device_token.h"
#include "config/size.h"
#include "httpapi/errors.h"

#include <nubo/wire/Json.h>

namespace nubo::server {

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
    router->use(recoverPanics(options.panicReport));
    router->use(requestLogger(logger));
    router->use(bodyLimit(*limit));

    router->group("/api").add("GET", "/v1/health", [](httpapi::Context &ctx) -> httpapi::Outcome {
        nlohmann::ordered_json health;
        const wire::HealthResponse record;
        health["status"] = record.status;
        health["version"] = record.version;
        httpapi::writeJSON(ctx, 200, health);
        return std::nullopt;
    });

    auto store = RateLimiterStore::perMinute(config.api.ratePerMinute, options.clock);
    auto api
        = router->group("/api", { rateLimit(store), std::get<httpapi::Middleware>(std::move(tokenCheck)) });
    if (routes)
        routes(api);
    return router;
}

} // namespace nubo::server
