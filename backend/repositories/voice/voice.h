#pragma once
// The seam at which the tutoring service asks the AI provider for short-lived realtime voice
// credentials.

#include "session/context.h"
#include "tutoring/errors.h"

#include <cstdint>
#include <string>

namespace nubo::voice {

struct Config
{
    std::string level; // a session::Level text
    std::string spokenLanguage;
};

struct Credentials
{
    std::string clientSecret;
    std::int64_t expiresAt = 0; // as the provider reports it
    std::string model;
    std::string url; // the WebSocket address to connect to
};

class Minter
{
public:
    virtual ~Minter() = default;
    // Errors are ErrVoiceRequestFailed, bare or wrapped.
    virtual Result<Credentials> mint(const Context &ctx, const Config &config) = 0;
};

} // namespace nubo::voice
