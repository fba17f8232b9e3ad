#include "tutoring/text.h"

#include <nubo/wire/Utf8.h>

#include <cstdint>

namespace nubo::tutoring {

namespace {

bool isWhiteSpace(char32_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Length in bytes of the well-formed sequence at the start of `s` and its code point; 0 when the
// bytes there are not one (so they are never taken for white space).
std::size_t decodeFirst(std::string_view s, char32_t &out)
{
    const auto b0 = static_cast<std::uint8_t>(s[0]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (len == 0 || s.size() < len || !wire::isValidUtf8(s.substr(0, len)))
        return 0;
    char32_t c = len == 2 ? b0 & 0x1F : len == 3 ? b0 & 0x0F : b0 & 0x07;
    for (std::size_t i = 1; i < len; ++i)
        c = c << 6 | (static_cast<std::uint8_t>(s[i]) & 0x3F);
    out = c;
    return len;
}

// The same for the sequence that ends `s`.
std::size_t decodeLast(std::string_view s, char32_t &out)
{
    std::size_t start = s.size() - 1;
    std::size_t steps = 0;
    while (start > 0 && steps < 3 && (static_cast<std::uint8_t>(s[start]) & 0xC0) == 0x80) {
        --start;
        ++steps;
    }
    const auto tail = s.substr(start);
    const std::size_t len = decodeFirst(tail, out);
    return len == tail.size() ? len : 0;
}

} // namespace

std::string_view trimSpace(std::string_view text)
{
    char32_t c = 0;
    while (!text.empty()) {
        const std::size_t len = decodeFirst(text, c);
        if (len == 0 || !isWhiteSpace(c))
            break;
        text.remove_prefix(len);
    }
    while (!text.empty()) {
        const std::size_t len = decodeLast(text, c);
        if (len == 0 || !isWhiteSpace(c))
            break;
        text.remove_suffix(len);
    }
    return text;
}

std::string_view cutCodePoints(std::string_view text, std::size_t maxCodePoints)
{
    return wire::cutToScalars(text, maxCodePoints);
}

} // namespace nubo::tutoring
