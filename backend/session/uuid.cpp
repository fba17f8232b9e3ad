/*
 * Makes, reads and prints 16-byte ids. Parsing picks the accepted form by the text's length alone,
 * strips braces or the URN prefix, then the hyphens, until 32 digits remain for one shared
 * decoder; a mismatch at any stage gives nullopt. Printing puts hyphens exactly where parsing
 * demands them, so a printed id reads back to the same bytes.
 */
#include "session/uuid.h"

#include <nubo/wire/Hex.h>

#include <openssl/rand.h>

#include <stdexcept>

namespace nubo::session {

namespace {

using nubo::wire::hexDigitValue;

std::optional<Uuid> parseHex(std::string_view hex)
{
    if (hex.size() != 32)
        return std::nullopt;
    Uuid id;
    for (std::size_t i = 0; i < 16; ++i) {
        const int hi = hexDigitValue(hex[2 * i]);
        const int lo = hexDigitValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        id.bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return id;
}

std::optional<Uuid> parseHyphenated(std::string_view text)
{
    // The length test comes first so that the four indexed reads stay in range.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    std::string hex;
    hex.reserve(32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            continue;
        hex.push_back(text[i]);
    }
    return parseHex(hex);
}

// Only the text is folded to lower case, so the prefix must be passed in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

Uuid Uuid::random()
{
    Uuid id;
    if (RAND_bytes(id.bytes.data(), static_cast<int>(id.bytes.size())) != 1)
        throw std::runtime_error("secure random source failed");
    // Sets version 4 in the high half of byte 6 and the variant in the top two bits of byte 8:
    // 0xff in both becomes 0x4f and 0xbf, which leaves 122 random bits.
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0f) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3f) | 0x80);
    return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text)
{
    switch (text.size()) {
    case 32:
        return parseHex(text);
    case 36:
        return parseHyphenated(text);
    case 38:
        if (text.front() != '{' || text.back() != '}')
            return std::nullopt;
        return parseHyphenated(text.substr(1, 36));
    case 45:
        if (!startsWithNoCase(text, "urn:uuid:"))
            return std::nullopt;
        // Nine prefix characters leave 45 - 9 = 36.
        return parseHyphenated(text.substr(9));
    default:
        return std::nullopt;
    }
}

std::string Uuid::canonical() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0f]);
    }
    return text;
}

} // namespace nubo::session
