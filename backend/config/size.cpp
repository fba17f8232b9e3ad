/*
 * Reads a size text from left to right: a decimal number, at most one space or tab, then a unit
 * that is upper-cased and reduced to a prefix letter and a binary flag.
 */
#include "config/size.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace nubo::config {

// For "1.5 KiB" the unit shrinks from "KIB" to "KI" to "K" with `binary` set; K gives power 1, so
// the result is 1.5 * 1024 = 1536.
std::optional<std::int64_t> parseSize(std::string_view text)
{
    std::size_t i = 0;
    const auto digit = [&](std::size_t at) {
        return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
    };
    // Requiring a digit first refuses signs, leading spaces and ".5".
    if (!digit(0))
        return std::nullopt;
    while (digit(i))
        ++i;
    if (i < text.size() && text[i] == '.') {
        if (!digit(i + 1))
            return std::nullopt;
        ++i;
        while (digit(i))
            ++i;
    }
    const std::string number(text.substr(0, i));
    if (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;

    std::string unit;
    for (char c : text.substr(i))
        unit.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (!unit.empty() && unit.back() == 'B')
        unit.pop_back();
    bool binary = false;
    if (unit.size() == 2 && unit[1] == 'I') {
        binary = true;
        unit.pop_back();
    }
    static constexpr std::string_view kPrefixes = "KMGTPE";
    int power = 0;
    if (!unit.empty()) {
        const auto at = kPrefixes.find(unit.front());
        if (unit.size() != 1 || at == std::string_view::npos)
            return std::nullopt;
        power = static_cast<int>(at) + 1;
    } else if (binary) {
        return std::nullopt;
    }

    const double value = std::strtod(number.c_str(), nullptr) * std::pow(binary ? 1024.0 : 1000.0, power);
    // 2^63 itself does not fit.
    if (!std::isfinite(value) || value >= 9223372036854775808.0)
        return std::nullopt;
    // The cast drops a fraction of a byte: "1.7" gives 1.
    return static_cast<std::int64_t>(value);
}

} // namespace nubo::config
