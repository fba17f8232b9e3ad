/*
 * Admits requests by bearer token: the configured token is hashed once, when the middleware is
 * built, and each request's token is hashed and compared with that digest. A match goes on to the
 * next handler; anything else is answered here with a 401.
 */
#include "auth/device_token.h"

#include "httpapi/errors.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <stdexcept>

namespace nubo::auth {

std::array<unsigned char, 32> sha256(std::string_view text)
{
    // Fetched once: looking the algorithm up by name on every call takes a lock that all
    // request threads share.
    static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> kSha256(
        EVP_MD_fetch(nullptr, "SHA256", nullptr), &EVP_MD_free);
    std::array<unsigned char, 32> digest {};
    unsigned int size = 0;
    // A failed fetch leaves the static pointer null and isn't retried, so every later call throws
    // as well.
    if (!kSha256 || EVP_Digest(text.data(), text.size(), digest.data(), &size, kSha256.get(), nullptr) != 1 || size != 32)
        throw std::runtime_error("SHA-256 is unavailable");
    return digest;
}

bool authorizationMatches(std::string_view authorization, const std::array<unsigned char, 32> &digest)
{
    constexpr std::string_view kScheme = "Bearer ";
    // substr clamps the length, so a value shorter than the scheme is refused without throwing.
    if (authorization.substr(0, kScheme.size()) != kScheme)
        return false;
    const auto given = sha256(authorization.substr(kScheme.size()));
    return CRYPTO_memcmp(given.data(), digest.data(), digest.size()) == 0;
}

std::variant<httpapi::Middleware, ConfigError> newDeviceTokenMiddleware(std::string_view token)
{
    // An empty token counts as blank too, since all_of holds for an empty range.
    const bool blank
        = std::all_of(token.begin(), token.end(), [](unsigned char c) { return std::isspace(c); });
    if (blank)
        return ConfigError { "auth.device_token is not configured" };
    // Captured by value below, because `token` only views the caller's memory and the middleware
    // outlives this call.
    const auto digest = sha256(token);
    return httpapi::Middleware(
        [digest](httpapi::Context &ctx, const httpapi::Handler &next) -> httpapi::Outcome {
            const auto authorization = ctx.header("Authorization");
            if (!authorization || !authorizationMatches(*authorization, digest)) {
                httpapi::writeError(ctx, 401, "unauthorized", "missing or invalid device token");
                return std::nullopt;
            }
            return next(ctx);
        });
}

} // namespace nubo::auth
