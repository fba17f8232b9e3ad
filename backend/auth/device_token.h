#pragma once
// The device-token check of the API group: only "Bearer <token>" in the first Authorization
// header passes, compared as SHA-256 digests in constant time. Only the digest is kept.

#include "httpapi/context.h"

#include <array>
#include <string_view>
#include <variant>

namespace nubo::auth {

struct ConfigError
{
    std::string message;
};

// The middleware, or "auth.device_token is not configured" for a token blank after trimming.
std::variant<httpapi::Middleware, ConfigError> newDeviceTokenMiddleware(std::string_view token);

// Whether an Authorization value carries the token whose digest is `digest`.
bool authorizationMatches(std::string_view authorization, const std::array<unsigned char, 32> &digest);

std::array<unsigned char, 32> sha256(std::string_view text);

} // namespace nubo::auth
