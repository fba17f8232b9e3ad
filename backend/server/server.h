#pragma once
// The composition root of nubo-backend: the tutor and voice providers, the session store, the
// tutoring service and its routes, in the HTTP frame.

#include "config/config.h"
#include "logging/logger.h"
#include "repositories/tutor/tutor.h"
#include "repositories/voice/voice.h"
#include "server/frame.h"
#include "server/http_server.h"
#include "tutoring/clock.h"

#include <memory>
#include <variant>

namespace nubo::server {

using BuildResult = std::variant<std::unique_ptr<HttpServer>, BuildError>;

// Builds the provider clients from the settings ("openai.api_key is not configured" for a blank
// key), then assembles the server.
BuildResult newHTTP(const config::Config &config, const logging::Logger &logger);

// The assembly with given providers; `minter` may be null (realtime credentials then answer
// "voice_not_configured").
BuildResult newHTTPWithProviders(const config::Config &config, const logging::Logger &logger,
    std::shared_ptr<tutor::Tutor> tutor, std::shared_ptr<voice::Minter> minter,
    const FrameOptions &options = {}, std::shared_ptr<const Clock> clock = nullptr);

} // namespace nubo::server
