#include "Handshake.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace nubo::Handshake {

namespace {

constexpr std::size_t kNonceBytes = 32;

std::string toHex(const unsigned char *data, std::size_t size)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (std::size_t i = 0; i < size; ++i) {
        out[2 * i] = kDigits[data[i] >> 4];
        out[2 * i + 1] = kDigits[data[i] & 0x0f];
    }
    return out;
}

} // namespace

std::string randomHex(std::size_t bytes)
{
    if (bytes == 0)
        return {};
    std::vector<unsigned char> buffer(bytes);
    if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
        // A guessable nonce or token would defeat the handshake; there is no safe way on.
        std::fputs("vantle: the system's secure random source failed\n", stderr);
        std::abort();
    }
    std::string out = toHex(buffer.data(), buffer.size());
    OPENSSL_cleanse(buffer.data(), buffer.size());
    return out;
}

std::string newNonce()
{
    return randomHex(kNonceBytes);
}

std::string proof(std::string_view token, std::string_view message)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest {};
    unsigned int length = 0;
    // An empty key is still a key to HMAC; OpenSSL only needs a non-null pointer for it.
    static const unsigned char kEmpty = 0;
    const void *key = token.empty() ? static_cast<const void *>(&kEmpty) : token.data();
    const auto *data = message.empty() ? &kEmpty : reinterpret_cast<const unsigned char *>(message.data());
    if (!HMAC(EVP_sha256(), key, static_cast<int>(token.size()), data, message.size(), digest.data(),
            &length)) {
        std::fputs("vantle: HMAC-SHA256 is not available\n", stderr);
        std::abort();
    }
    return toHex(digest.data(), length);
}

std::string serverProof(std::string_view token, std::string_view extensionNonce)
{
    std::string message(kAppRoleLabel);
    message.append(extensionNonce);
    return proof(token, message);
}

std::string clientProof(std::string_view token, std::string_view appNonce)
{
    std::string message(kExtensionRoleLabel);
    message.append(appNonce);
    return proof(token, message);
}

bool proofsMatch(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    if (a.empty())
        return true;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace nubo::Handshake
