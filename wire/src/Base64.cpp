/*
 * Converts between bytes and padded Base64 text, using lookup tables built at compile time from
 * the alphabet. Encoding takes three bytes at a time and then pads the one or two left over.
 * Decoding runs the full groups without branching on errors, then handles a padded last group by
 * itself. It gives none for malformed text, whereas empty text is valid and gives an empty vector.
 */
#include <nubo/wire/Base64.h>

#include <array>

namespace nubo::wire {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> makeTable()
{
    std::array<std::uint8_t, 256> table{};
    for (auto &entry : table)
        entry = kInvalid;
    for (std::uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}

constexpr auto kTable = makeTable();

// One table per position in a group, pre-shifted, so a group decodes with four loads and three ORs;
// an invalid character sets a bit above the 24 data bits.
constexpr std::uint32_t kBad = 1u << 24;
// The largest shift, 18, puts a six-bit value in bits 18 to 23, so valid characters can never
// reach kBad at bit 24.
constexpr std::array<std::uint32_t, 256> makeShifted(int shift)
{
    std::array<std::uint32_t, 256> table{};
    for (std::size_t c = 0; c < 256; ++c)
        table[c] = kTable[c] == kInvalid ? kBad : std::uint32_t(kTable[c]) << shift;
    return table;
}
constexpr auto kD0 = makeShifted(18);
constexpr auto kD1 = makeShifted(12);
constexpr auto kD2 = makeShifted(6);
constexpr auto kD3 = makeShifted(0);

} // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes)
{
    std::string out;
    // Rounds up to whole groups, so 4 bytes give 8 characters. The writes through `o` are
    // unchecked and rely on this size being exact.
    out.resize((bytes.size() + 2) / 3 * 4);
    char *o = out.data();
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t v = std::uint32_t(bytes[i]) << 16;
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = '=';
        *o++ = '=';
    } else if (rest == 2) {
        const std::uint32_t v = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8);
        *o++ = kAlphabet[(v >> 18) & 63];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = '=';
    }
    return out;
}

std::string base64Encode(std::string_view bytes)
{
    return base64Encode(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    if (text.empty())
        return out;
    std::size_t padding = 0;
    // Looks at the last two characters only; an '=' further forward is not in the alphabet and
    // fails the table lookup instead.
    if (text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t fullGroups = text.size() / 4 - (padding ? 1 : 0);
    // For "TQ==" the padding is 2, so there are no full groups and the result is 4 / 4 * 3 - 2 = 1
    // byte.
    out.resize(text.size() / 4 * 3 - padding);

    const auto *in = reinterpret_cast<const unsigned char *>(text.data());
    std::uint8_t *o = out.data();
    std::uint32_t bad = 0;
    for (std::size_t g = 0; g < fullGroups; ++g, in += 4, o += 3) {
        const std::uint32_t v = kD0[in[0]] | kD1[in[1]] | kD2[in[2]] | kD3[in[3]];
        bad |= v;
        o[0] = std::uint8_t(v >> 16);
        o[1] = std::uint8_t(v >> 8);
        o[2] = std::uint8_t(v);
    }
    // Tested once after the loop; wrong bytes already written to `out` are dropped with it.
    if (bad & kBad)
        return std::nullopt;
    if (padding) {
        const std::uint8_t a = kTable[in[0]], b = kTable[in[1]];
        const std::uint8_t c = padding == 1 ? kTable[in[2]] : 0;
        if (a == kInvalid || b == kInvalid || c == kInvalid)
            return std::nullopt;
        // "TQ==" gives a = 19 and b = 16, hence the byte 77. "TR==" has b = 17, whose low bits are
        // not zero, so it is refused and each byte string keeps a single accepted spelling.
        if (padding == 2) {
            if (b & 0x0F) // bits that no byte uses must be zero
                return std::nullopt;
            *o++ = std::uint8_t((a << 2) | (b >> 4));
        } else {
            if (c & 0x03)
                return std::nullopt;
            *o++ = std::uint8_t((a << 2) | (b >> 4));
            *o++ = std::uint8_t((b << 4) | (c >> 2));
        }
    }
    return out;
}

} // namespace nubo::wire
