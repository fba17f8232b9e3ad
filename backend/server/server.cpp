/*
 * Assembles the running server from the settings. newHTTP builds the provider clients and hands
 * them to newHTTPWithProviders, which joins them with the session store and clock into one
 * tutoring service, registers its routes and puts the router into an HttpServer. An error from the
 * tutor client or the router ends the build and is returned as a BuildError.
 */
#include "server/server.h"

#include "repositories/memory/session_repository.h"
#include "repositories/tutor/gpt/gpt.h"
#include "repositories/voice/openai/openai.h"
#include "tutoring/service.h"
#include "tutoring/transport.h"

namespace nubo::server {

constexpr std::int64_t kDefaultMaxToolRounds = 2;

BuildResult newHTTP(const config::Config &config, const logging::Logger &logger)
{
    tutor::gpt::Options tutorOptions;
    tutorOptions.apiKey = config.openai.apiKey;
    tutorOptions.baseUrl = config.openai.baseURL;
    tutorOptions.model = config.tutor.model;
    tutorOptions.effort = config.tutor.effort;
    tutorOptions.maxTokens = config.tutor.maxTokens;
    // More seconds than milliseconds can count would overflow into a limit already passed.
    constexpr auto kMaxTimeoutSeconds
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::milliseconds::max()).count();
    // 30 seconds become 30000 ms. The bound is the largest millisecond count divided by 1000, so a
    // positive value below it can be multiplied back.
    tutorOptions.timeout = config.tutor.timeoutSeconds < kMaxTimeoutSeconds
        ? std::chrono::milliseconds(std::chrono::seconds(config.tutor.timeoutSeconds))
        : std::chrono::milliseconds::max();
    auto tutor = tutor::gpt::New(tutorOptions);
    if (!tutor)
        return BuildError { tutor.error().message(), false };

    voice::openai::Options voiceOptions;
    voiceOptions.apiKey = config.openai.apiKey;
    voiceOptions.baseUrl = config.openai.baseURL;
    voiceOptions.model = config.voice.model;
    voiceOptions.voice = config.voice.voice;
    voiceOptions.transcriptionModel = config.voice.transcriptionModel;
    voiceOptions.ttlSeconds = config.voice.secretTTLSeconds;
    // The result is not checked for null, since newHTTPWithProviders accepts a missing minter.
    std::shared_ptr<voice::Minter> minter = voice::openai::New(voiceOptions);

    FrameOptions frame;
    frame.server = serverOptions(config, frame.server);
    return newHTTPWithProviders(
        config, logger, std::shared_ptr<tutor::Tutor>(std::move(tutor).value()), std::move(minter), frame);
}

BuildResult newHTTPWithProviders(const config::Config &config, const logging::Logger &logger,
    std::shared_ptr<tutor::Tutor> tutor, std::shared_ptr<voice::Minter> minter, const FrameOptions &options,
    std::shared_ptr<const Clock> clock)
{
    tutoring::ServiceDeps deps;
    deps.sessions = std::make_shared<memory::SessionRepository>();
    deps.tutor = std::move(tutor);
    deps.voice = std::move(minter);
    deps.logger = std::make_shared<logging::EventLogAdapter>(logger);
    // A clock given by the caller replaces the system's, which lets it control the time the
    // service sees.
    deps.clock = clock ? std::move(clock) : std::make_shared<const SystemClock>();
    deps.options.maxHistory = config.tutor.maxHistory;
    // Zero or a negative setting selects the default of 2 rounds; a setting of 5 stays 5.
    deps.options.maxToolRounds
        = config.tutor.maxToolRounds > 0 ? config.tutor.maxToolRounds : kDefaultMaxToolRounds;
    std::shared_ptr<tutoring::Service> service = tutoring::newService(std::move(deps));

    auto router = buildRouter(
        config, logger,
        [service](Router::Group &api) { tutoring::newHTTPHandler(api, tutoring::newEndpointSet(service)); },
        options);
    // Must come before the std::get below, which would throw on a variant holding the error.
    if (auto *error = std::get_if<BuildError>(&router))
        return *error;
    ServerOptions server = options.server;
    // Fills in the rule only when the caller set none. The limit is taken along with it because it
    // bounds the bodies that this rule has read early; the caller's other limits stay.
    if (!server.readBodyFirst) {
        const ServerOptions rules = serverOptions(config, server);
        server.readBodyFirst = rules.readBodyFirst;
        server.bodyLimit = rules.bodyLimit;
    }
    return std::make_unique<HttpServer>(std::get<std::shared_ptr<Router>>(std::move(router)), std::move(server));
}

} // namespace nubo::server
