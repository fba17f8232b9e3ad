#pragma once
// 16-byte identifiers of sessions and turns.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace nubo::session {

struct Uuid
{
    std::array<std::uint8_t, 16> bytes {};

    // A random version-4 id from the system's secure random source; throws std::runtime_error
    // when that source fails (the request is then answered as an internal error).
    static Uuid random();
    // The 36-character hyphenated form, 32 hexadecimal digits without hyphens, the hyphenated form
    // in braces, or "urn:uuid:" followed by the hyphenated form; digits of either case.
    static std::optional<Uuid> parse(std::string_view text);

    // 36 lower-case characters with hyphens.
    std::string canonical() const;

    auto operator<=>(const Uuid &) const = default;
};

} // namespace nubo::session

template<> struct std::hash<nubo::session::Uuid>
{
    std::size_t operator()(const nubo::session::Uuid &id) const noexcept
    {
        std::size_t h = 1469598103934665603ull;
        for (auto b : id.bytes)
            h = (h ^ b) * 1099511628211ull;
        return h;
    }
};
