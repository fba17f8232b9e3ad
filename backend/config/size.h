#pragma once
// Size texts such as "10M", "1.5 KiB" or "512": decimal units (K = 1000) and binary units
// (Ki = 1024), each optionally followed by B, letter case ignored.

#include <cstdint>
#include <optional>
#include <string_view>

namespace nubo::config {

// The number of bytes, or nullopt for a text that is not a size or is negative or too large.
std::optional<std::int64_t> parseSize(std::string_view text);

} // namespace nubo::config
