/*
 * Decides from the bytes peeked so far whether an upgrade request may go on: it finds the blank
 * line within the size limit, then walks the header lines and refuses at the first one named
 * Origin. No state is kept between calls, so a caller that got NeedMore passes the whole request
 * again from its first byte.
 */
#include "UpgradeGate.h"

namespace nubo::UpgradeGate {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

bool equalsOrigin(std::string_view name)
{
    while (!name.empty() && isSpace(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && isSpace(name.back()))
        name.remove_suffix(1);
    static constexpr std::string_view kOrigin = "origin";
    if (name.size() != kOrigin.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kOrigin[i])
            return false;
    }
    return true;
}

} // namespace

Verdict inspect(std::string_view peeked)
{
    const std::string_view window = peeked.substr(0, kMaxHeaderBytes);
    const std::size_t end = window.find("\r\n\r\n");
    // At 8191 bytes without a blank line the answer is NeedMore, at 8192 it is TooLarge.
    if (end == std::string_view::npos)
        return peeked.size() >= kMaxHeaderBytes ? Verdict::TooLarge : Verdict::NeedMore;

    // Every line after the request line up to the blank one; a bare "\n" also ends a line, as
    // lenient HTTP parsers take it.
    std::string_view headers = window.substr(0, end + 2);
    // The window keeps the line break before the blank line, so this find succeeds even when there
    // are no headers.
    const std::size_t firstLineEnd = headers.find('\n');
    headers.remove_prefix(firstLineEnd + 1);
    while (!headers.empty()) {
        std::size_t lineEnd = headers.find('\n');
        if (lineEnd == std::string_view::npos)
            lineEnd = headers.size();
        const std::string_view line = headers.substr(0, lineEnd);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && equalsOrigin(line.substr(0, colon)))
            return Verdict::RefuseOrigin;
        headers.remove_prefix(lineEnd == headers.size() ? lineEnd : lineEnd + 1);
    }
    return Verdict::Accept;
}

} // namespace nubo::UpgradeGate
