#pragma once
// The realtime voice credential minter backed by the AI provider: for each live conversation it
// asks for a short-lived client secret whose session carries the whole voice configuration, and
// answers the secret with the WebSocket address the app connects to.

#include "repositories/voice/voice.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace nubo::voice::openai {

struct Options
{
    std::string apiKey;
    std::string baseUrl;
    std::string model = "gpt-realtime-2.1";
    std::string voice = "marin";
    std::string transcriptionModel = "gpt-4o-mini-transcribe";
    std::int64_t ttlSeconds = 120;
    std::chrono::milliseconds timeout = std::chrono::seconds(15); // the whole exchange
    std::size_t maxBodyBytes = 1 << 20; // what is read of the answer
};

// The fixed voice instructions with their two placeholders, the level lines and the description
// of the consult_tutor tool.
extern const std::string_view kVoiceInstructions;
extern const std::string_view kBeginnerLine;
extern const std::string_view kIntermediateLine;
extern const std::string_view kAdvancedLine;
extern const std::string_view kConsultTutorDescription;

// The level line for a level, empty for a text that is none of the three.
std::string_view levelLine(std::string_view level);
// The instructions for a spoken-language tag and a level.
std::string instructions(const Config &config);
// The "session" object of the client-secret request.
nlohmann::json sessionConfiguration(const Options &options, const Config &config);
// The WebSocket address for a base URL (ws or wss, path /v1/realtime, ?model=), or empty when the
// base URL cannot be parsed.
std::optional<std::string> realtimeUrl(const std::string &baseUrl, const std::string &model);

class Minter final : public voice::Minter
{
public:
    Result<Credentials> mint(const Context &ctx, const Config &config) override;

private:
    friend std::unique_ptr<voice::Minter> New(const Options &options);
    explicit Minter(Options options);

    Options options_; // base URL without trailing "/"
};

// No minter when the key is blank after trimming white space.
std::unique_ptr<voice::Minter> New(const Options &options);

} // namespace nubo::voice::openai
