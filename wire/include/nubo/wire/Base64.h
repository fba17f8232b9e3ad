#pragma once
// Strict RFC 4648 base64: standard alphabet, padded, no line breaks or white space, and the unused
// bits of the last group must be zero, so every byte sequence has exactly one text form.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nubo::wire {

using Bytes = std::vector<std::uint8_t>;

std::string base64Encode(std::span<const std::uint8_t> bytes);
std::string base64Encode(std::string_view bytes);
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

} // namespace nubo::wire
