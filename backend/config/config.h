#pragma once
// The backend's settings: 21 keys with defaults, each overridable by an optional `config` file
// (always read as YAML) and by a `NUBO_` environment variable. Built once at start, read-only after.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nubo::config {

struct OpenAIConfig
{
    std::string apiKey;
    std::string baseURL;
};

struct VoiceConfig
{
    std::string model;
    std::string voice;
    std::string transcriptionModel;
    std::int64_t secretTTLSeconds = 0;
};

struct APIConfig
{
    std::string host;
    std::int64_t port = 0;
    std::string logLevel;
    std::string bodyLimit;
    std::int64_t ratePerMinute = 0;
    // The connections' time limits: a request's header, its body, a keep-alive wait.
    std::int64_t headerTimeoutMs = 0;
    std::int64_t bodyTimeoutMs = 0;
    std::int64_t idleTimeoutMs = 0;
};

struct AuthConfig
{
    std::string deviceToken;
};

struct TutorConfig
{
    std::string model;
    std::string effort;
    std::int64_t maxTokens = 0;
    std::int64_t timeoutSeconds = 0;
    std::int64_t maxHistory = 0;
    std::int64_t maxToolRounds = 0;
};

struct Config
{
    OpenAIConfig openai;
    VoiceConfig voice;
    APIConfig api;
    AuthConfig auth;
    TutorConfig tutor;
};

inline constexpr std::int64_t kDefaultRatePerMinute = 30;
inline constexpr std::int64_t kDefaultTutorTimeoutSeconds = 90;
inline constexpr std::int64_t kDefaultHeaderTimeoutMs = 10'000;
inline constexpr std::int64_t kDefaultBodyTimeoutMs = 30'000;
inline constexpr std::int64_t kDefaultIdleTimeoutMs = 60'000;
inline constexpr std::string_view kDefaultBaseURL = "https://api.openai.com";

// A failure that aborts start-up (exit status 2). The text never holds a secret's value.
struct LoadError
{
    std::string message;
};

struct Loaded
{
    Config config;
    // Settings that were replaced or look unsafe; logged as warnings once the logger exists.
    std::vector<std::string> warnings;
};

// Looks up an environment variable; nullopt when unset.
using Environment = std::function<std::optional<std::string>(const std::string &name)>;

Environment processEnvironment();

// Reads the settings file searched for in `workdir`, then `workdir/config`, and the environment.
std::variant<Loaded, LoadError> load(const Environment &env, const std::filesystem::path &workdir);

// `load` with the process environment and the working directory.
std::variant<Loaded, LoadError> newConfig();

// The environment variable that overrides `key`: "api.port" -> "NUBO_API_PORT".
std::string environmentName(std::string_view key);

// "localhost", 127.0.0.0/8 and ::1.
bool isLoopbackHost(std::string_view host);

} // namespace nubo::config
