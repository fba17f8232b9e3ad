/*
 * Validates UTF-8 and counts or shortens text without splitting a character. Only isValidUtf8
 * rejects malformed bytes; the counting and cutting functions merely tell continuation bytes from
 * others, so their results mean whole scalars only for text that is already valid.
 */
#include <nubo/wire/Utf8.h>

#include <cstdint>

namespace nubo::wire {
namespace {

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed sequence starting at `i`, or 0.
std::size_t sequenceLength(std::string_view s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t left = s.size() - i;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    if (c < 0x80)
        return 1;
    // C0 and C1 are excluded because they could only encode values below 0x80, which fit in one
    // byte.
    if (c >= 0xC2 && c <= 0xDF)
        return left >= 2 && isContinuation(at(1)) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !isContinuation(at(1)) || !isContinuation(at(2)))
            return 0;
        if (c == 0xE0 && at(1) < 0xA0)
            return 0; // overlong
        if (c == 0xED && at(1) >= 0xA0)
            return 0; // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !isContinuation(at(1)) || !isContinuation(at(2)) || !isContinuation(at(3)))
            return 0;
        // A smaller second byte would encode a value below U+10000, which fits in three bytes.
        if (c == 0xF0 && at(1) < 0x90)
            return 0;
        // F4 8F BF BF is U+10FFFF, the last code point.
        if (c == 0xF4 && at(1) >= 0x90)
            return 0;
        return 4;
    }
    return 0;
}

} // namespace

bool isValidUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        // Fast path over ASCII, eight bytes at a time.
        while (i + 8 <= text.size()) {
            std::uint64_t word;
            __builtin_memcpy(&word, text.data() + i, 8);
            // A high bit means some byte is not ASCII; i stays put, and sequenceLength handles the
            // bytes before it one by one.
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= text.size())
            break;
        const std::size_t n = sequenceLength(text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::size_t countScalars(std::string_view text)
{
    std::size_t count = 0;
    for (unsigned char c : text)
        count += !isContinuation(c);
    return count;
}

std::string_view cutToScalars(std::string_view text, std::size_t maxScalars)
{
    std::size_t scalars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isContinuation(static_cast<unsigned char>(text[i]))) {
            // Tested at the next lead byte, so the last kept scalar retains its continuation
            // bytes.
            if (scalars == maxScalars)
                return text.substr(0, i);
            ++scalars;
        }
    }
    return text;
}

std::string_view cutToBytes(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    // text[end] is the first byte dropped; backing up to a lead byte drops the split character
    // whole.
    while (end > 0 && isContinuation(static_cast<unsigned char>(text[end])))
        --end;
    return text.substr(0, end);
}

} // namespace nubo::wire
