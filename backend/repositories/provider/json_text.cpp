/*
 * Writes JSON text in one compact form and cuts existing JSON text into pieces without building a
 * parsed tree. The writing side goes through appendValue and appendString, with object keys in
 * byte order and no spaces. The reading side, rawMembers and rawElements, walks the text with the
 * skip functions and returns slices that keep their original spelling. RawObject and rawArray join
 * such pieces again, copying values in unchanged. The skip functions rely on valid JSON and do not
 * report errors.
 */
#include "repositories/provider/json_text.h"

#include <algorithm>

namespace nubo::provider {

namespace {

// Bytes written as they are inside a string: printable ASCII except the quote, the backslash and
// the three markup characters.
struct PlainTable
{
    // Filled at compile time. Control characters and bytes from 0x80 up stay false, which is what
    // stops appendString's fast run; DEL (0x7f) counts as plain, as JSON lets it stand unescaped.
    bool plain[256] = {};
    constexpr PlainTable()
    {
        for (int c = 0x20; c < 0x80; ++c)
            plain[c] = c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
    }
};
constexpr PlainTable kPlain;

// Length of the well-formed UTF-8 sequence at `i` (lead byte >= 0x80), or 0.
std::size_t utf8Length(std::string_view text, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const std::size_t left = text.size() - i;
    // Lead bytes 0x80 to 0xc1 match no branch and give 0: they are continuation bytes or could
    // only start overlong forms. Each branch tests the length first, so at() never reads past the
    // end.
    if (b0 >= 0xc2 && b0 <= 0xdf)
        return left >= 2 && (at(1) & 0xc0) == 0x80 ? 2 : 0;
    if (b0 >= 0xe0 && b0 <= 0xef) {
        if (left < 3 || (at(1) & 0xc0) != 0x80 || (at(2) & 0xc0) != 0x80)
            return 0;
        if ((b0 == 0xe0 && at(1) < 0xa0) || (b0 == 0xed && at(1) > 0x9f))
            return 0; // overlong or surrogate
        return 3;
    }
    if (b0 >= 0xf0 && b0 <= 0xf4) {
        if (left < 4 || (at(1) & 0xc0) != 0x80 || (at(2) & 0xc0) != 0x80 || (at(3) & 0xc0) != 0x80)
            return 0;
        // Below 0x90 after 0xf0 is an overlong form; above 0x8f after 0xf4 lies past U+10FFFF, the
        // last code point.
        if ((b0 == 0xf0 && at(1) < 0x90) || (b0 == 0xf4 && at(1) > 0x8f))
            return 0;
        return 4;
    }
    return 0;
}

// Copies each run of plain bytes in one append, then handles the byte or UTF-8 sequence that ended
// the run on its own.
void appendString(std::string &out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const std::size_t start = i;
        while (i < n && kPlain.plain[static_cast<unsigned char>(text[i])])
            ++i;
        out.append(text.data() + start, i - start);
        if (i >= n)
            break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8Length(text, i);
            if (length == 0) {
                out += "\xEF\xBF\xBD"; // U+FFFD in place of a byte that is not UTF-8
                // Only one byte is skipped, so scanning resumes at the next one: e2 28 a1 becomes
                // U+FFFD, an opening parenthesis and U+FFFD.
                ++i;
            } else if (length == 3 && c == 0xe2 && static_cast<unsigned char>(text[i + 1]) == 0x80
                && (static_cast<unsigned char>(text[i + 2]) & 0xfe) == 0xa8) {
                // U+2028 and U+2029 end lines in JavaScript.
                out += text[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
                i += 3;
            } else {
                out.append(text.data() + i, length);
                i += length;
            }
            continue;
        }
        if (const std::string_view escape = shortEscape(c); !escape.empty()) {
            out += escape;
            ++i;
            continue;
        }
        // Other control characters and the three markup characters.
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
        ++i;
    }
    out += '"';
}

// Recurses once per nesting level, so stack use grows with the depth of the value.
void appendValue(std::string &out, const nlohmann::json &value)
{
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::object: {
        out += '{';
        bool first = true;
        // The object's map keeps its keys in byte order, which is the order written.
        for (const auto &[key, member] : value.get_ref<const nlohmann::json::object_t &>()) {
            if (!first)
                out += ',';
            first = false;
            appendString(out, key);
            out += ':';
            appendValue(out, member);
        }
        out += '}';
        return;
    }
    case Type::array: {
        out += '[';
        bool first = true;
        for (const auto &element : value.get_ref<const nlohmann::json::array_t &>()) {
            if (!first)
                out += ',';
            first = false;
            appendValue(out, element);
        }
        out += ']';
        return;
    }
    case Type::string:
        appendString(out, value.get_ref<const std::string &>());
        return;
    case Type::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Type::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        return;
    // Kept apart from the signed case because values above 9223372036854775807 do not fit an
    // int64_t.
    case Type::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        return;
    case Type::number_float:
        out += value.dump();
        return;
    // Besides null this takes binary and discarded values.
    default:
        out += "null";
        return;
    }
}

// Index just past the JSON value that starts at `i` (the text is known to be valid).
std::size_t skipValue(std::string_view text, std::size_t i);

std::size_t skipSpace(std::string_view text, std::size_t i)
{
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    return i;
}

// Expects `i` at the opening quote and returns the index past the closing one. A backslash skips
// two characters so that an escaped quote does not end the string: in "a\"b" the backslash at 2
// moves on to 4, and the quote at 5 gives 6.
std::size_t skipString(std::string_view text, std::size_t i)
{
    ++i; // opening quote
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\')
            i += 2;
        else if (c == '"')
            return i + 1;
        else
            ++i;
    }
    return i;
}

// One depth counter serves both bracket kinds, which is enough for valid text. Strings are stepped
// over whole, so in ["]"] the inner bracket does not count and the result is 5.
std::size_t skipContainer(std::string_view text, std::size_t i)
{
    int depth = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            i = skipString(text, i);
            continue;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']') {
            if (--depth == 0)
                return i + 1;
        }
        ++i;
    }
    return i;
}

std::size_t skipValue(std::string_view text, std::size_t i)
{
    if (i >= text.size())
        return i;
    const char c = text[i];
    if (c == '"')
        return skipString(text, i);
    if (c == '{' || c == '[')
        return skipContainer(text, i);
    while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && text[i] != ' '
        && text[i] != '\t' && text[i] != '\n' && text[i] != '\r')
        ++i;
    return i;
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t begin = skipSpace(text, 0);
    std::size_t end = text.size();
    while (end > begin
        && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

std::string_view shortEscape(unsigned char c)
{
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\b':
        return "\\b";
    case '\f':
        return "\\f";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        return {};
    }
}

void appendJson(std::string &out, const nlohmann::json &value)
{
    appendValue(out, value);
}

void appendJsonString(std::string &out, std::string_view text)
{
    appendString(out, text);
}

std::string jsonText(const nlohmann::json &value)
{
    std::string out;
    appendJson(out, value);
    return out;
}

// Replaces the value of a known key, so no key appears twice in text(). `jsonValue` is stored as
// it is and must already be valid JSON.
void RawObject::set(std::string key, std::string jsonValue)
{
    auto it = std::find_if(members_.begin(), members_.end(), [&](const auto &m) { return m.first == key; });
    if (it != members_.end())
        it->second = std::move(jsonValue);
    else
        members_.emplace_back(std::move(key), std::move(jsonValue));
}

void RawObject::set(std::string key, const nlohmann::json &value)
{
    set(std::move(key), jsonText(value));
}

std::string RawObject::text() const
{
    // Pointers are sorted, not the members, so members_ keeps its insertion order and no string is
    // copied. The order matches that of appendValue.
    std::vector<const std::pair<std::string, std::string> *> sorted;
    std::size_t size = 2;
    for (const auto &m : members_) {
        sorted.push_back(&m);
        size += m.first.size() + m.second.size() + 8;
    }
    std::sort(sorted.begin(), sorted.end(), [](auto *a, auto *b) { return a->first < b->first; });
    std::string out;
    out.reserve(size);
    out += '{';
    bool first = true;
    for (const auto *m : sorted) {
        if (!first)
            out += ',';
        first = false;
        // The key turns into a temporary JSON string value here, which gets it quoted and escaped.
        appendJson(out, m->first);
        out += ':';
        out += m->second;
    }
    out += '}';
    return out;
}

std::string rawArray(const std::vector<std::string> &elements)
{
    std::size_t size = 2 + elements.size();
    for (const auto &e : elements)
        size += e.size();
    std::string out;
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (i)
            out += ',';
        out += elements[i];
    }
    out += ']';
    return out;
}

// Returns the members in text order, repeated keys included. Keys are decoded, while values are
// slices of objectText: {"a": [1, 2] , "b":null} gives a with [1, 2] and b with null. Text that is
// not an object gives an empty list, and a break in the syntax ends the walk with the members
// found so far.
std::vector<RawMember> rawMembers(std::string_view objectText)
{
    std::vector<RawMember> members;
    std::size_t i = skipSpace(objectText, 0);
    if (i >= objectText.size() || objectText[i] != '{')
        return members;
    ++i;
    while (true) {
        i = skipSpace(objectText, i);
        if (i >= objectText.size() || objectText[i] != '"')
            break;
        const std::size_t keyEnd = skipString(objectText, i);
        const std::string_view keyText = objectText.substr(i, keyEnd - i);
        std::string key;
        if (keyText.find('\\') == std::string_view::npos) {
            key.assign(keyText.substr(1, keyText.size() - 2));
        } else {
            const auto parsed = nlohmann::json::parse(keyText, nullptr, false);
            if (parsed.is_string())
                key = parsed.get<std::string>();
        }
        i = skipSpace(objectText, keyEnd);
        if (i >= objectText.size() || objectText[i] != ':')
            break;
        i = skipSpace(objectText, i + 1);
        const std::size_t valueEnd = skipValue(objectText, i);
        members.push_back({ std::move(key), objectText.substr(i, valueEnd - i) });
        i = skipSpace(objectText, valueEnd);
        if (i >= objectText.size() || objectText[i] != ',')
            break;
        ++i;
    }
    return members;
}

// The views point into arrayText, whose characters must outlive them. Text that is not an array
// gives an empty list, just as [] does.
std::vector<std::string_view> rawElements(std::string_view arrayText)
{
    std::vector<std::string_view> elements;
    const std::string_view text = trimmed(arrayText);
    if (text.empty() || text[0] != '[')
        return elements;
    std::size_t i = skipSpace(text, 1);
    // Without this check skipValue would stop at once on the bracket and an empty element would be
    // added.
    if (i < text.size() && text[i] == ']')
        return elements;
    while (i < text.size()) {
        i = skipSpace(text, i);
        const std::size_t end = skipValue(text, i);
        elements.push_back(text.substr(i, end - i));
        i = skipSpace(text, end);
        if (i >= text.size() || text[i] != ',')
            break;
        ++i;
    }
    return elements;
}

} // namespace nubo::provider
