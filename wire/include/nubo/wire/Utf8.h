#pragma once
// UTF-8 helpers. Lengths that are counted "in characters" count Unicode scalar values; cuts never
// split a sequence.

#include <cstddef>
#include <string>
#include <string_view>

namespace nubo::wire {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view text);
// Number of scalar values; for invalid input, every byte that is not a continuation byte counts.
std::size_t countScalars(std::string_view text);
// The longest prefix of at most `maxScalars` scalar values.
std::string_view cutToScalars(std::string_view text, std::size_t maxScalars);
// The longest prefix of at most `maxBytes` bytes that does not end inside a sequence.
std::string_view cutToBytes(std::string_view text, std::size_t maxBytes);

} // namespace nubo::wire
