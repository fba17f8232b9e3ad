#include "repositories/provider/json_text.h"

#include <algorithm>
#include <cstring>

namespace nubo::provider {

namespace {

// nlohmann writes <, > and & unescaped; outside strings JSON never contains them, so replacing
// every occurrence in the finished text touches only string contents.
void escapeMarkupFrom(std::string &out, std::size_t from)
{
    std::size_t count = 0;
    for (std::size_t i = from; i < out.size(); ++i) {
        const char c = out[i];
        if (c == '<' || c == '>' || c == '&')
            ++count;
    }
    if (count == 0)
        return;
    const std::size_t oldSize = out.size();
    out.resize(oldSize + count * 5);
    // Walk backwards so every byte moves once.
    std::size_t write = out.size();
    for (std::size_t read = oldSize; read-- > from;) {
        const char c = out[read];
        const char *escape = c == '<' ? "\\u003c" : c == '>' ? "\\u003e" : c == '&' ? "\\u0026" : nullptr;
        if (escape) {
            write -= 6;
            std::memcpy(&out[write], escape, 6);
        } else {
            out[--write] = c;
        }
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

void appendJson(std::string &out, const nlohmann::json &value)
{
    const std::size_t from = out.size();
    out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    escapeMarkupFrom(out, from);
}

std::string jsonText(const nlohmann::json &value)
{
    std::string out;
    appendJson(out, value);
    return out;
}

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

std::vector<std::string_view> rawElements(std::string_view arrayText)
{
    std::vector<std::string_view> elements;
    const std::string_view text = trimmed(arrayText);
    if (text.empty() || text[0] != '[')
        return elements;
    std::size_t i = skipSpace(text, 1);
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
