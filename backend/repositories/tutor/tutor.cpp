/*
 * Turns a text into numbered lines in a single pass that cuts at each LF.
 */
#include "repositories/tutor/tutor.h"

#include <cstdio>

namespace nubo::tutor {

std::string numberLines(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 16);
    std::size_t line = 1;
    std::size_t start = 0;
    char number[32];
    while (true) {
        const std::size_t end = text.find('\n', start);
        const auto piece
            = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // "a\nb" gives "   1| a" and "   2| b", each closed by LF; an empty text still gives one
        // numbered blank line.
        const int n = std::snprintf(number, sizeof number, "%4zu| ", line);
        out.append(number, static_cast<std::size_t>(n));
        out.append(piece);
        out.push_back('\n');
        if (end == std::string_view::npos)
            break;
        start = end + 1;
        ++line;
    }
    return out;
}

} // namespace nubo::tutor
