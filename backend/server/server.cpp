#include "server/server.h"

#include <algorithm>
#include <cctype>

namespace nubo::server {

BuildResult newHTTP(const config::Config &config, const logging::Logger &logger)
{
    const auto &key = config.openai.apiKey;
    if (std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isspace(c); }))
        return BuildError { "openai.api_key is not configured", false };
    auto router = buildRouter(config, logger, {});
    if (auto *error = std::get_if<BuildError>(&router))
        return *error;
    return std::make_unique<HttpServer>(
        std::get<std::shared_ptr<Router>>(std::move(router)), ServerOptions {});
}

} // namespace nubo::server
