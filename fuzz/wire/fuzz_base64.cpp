#include <nubo/wire/Base64.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    auto decoded = nubo::wire::base64Decode(text);
    // Only the canonical form decodes, so decoding then encoding gives the input back.
    if (decoded && nubo::wire::base64Encode(*decoded) != text)
        std::abort();
    if (nubo::wire::base64Decode(nubo::wire::base64Encode(std::span(data, size))) != std::vector(data, data + size))
        std::abort();
    return 0;
}
