#pragma once
// The composition root of nubo-backend: the tutor and voice providers, the session store, the
// tutoring service and its routes, in the HTTP frame.

#include "config/config.h"
#include "logging/logger.h"
#include "server/frame.h"
#include "server/http_server.h"

#include <memory>
#include <variant>

namespace nubo::server {

using BuildResult = std::variant<std::unique_ptr<HttpServer>, BuildError>;

// Builds the provider clients from the settings, then assembles the server.
BuildResult newHTTP(const config::Config &config, const logging::Logger &logger);

} // namespace nubo::server
