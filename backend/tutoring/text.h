#pragma once
// Text helpers for what the model and the learner send: trimming by Unicode White_Space (not just
// ASCII spaces: a reply of no-break spaces is as empty as one of blanks) and cuts in code points.

#include <cstddef>
#include <string_view>

namespace nubo::tutoring {

// Without leading and trailing Unicode White_Space characters. Invalid UTF-8 is never trimmed.
std::string_view trimSpace(std::string_view text);
// The longest prefix of at most `maxCodePoints` code points, never ending inside a UTF-8 sequence.
std::string_view cutCodePoints(std::string_view text, std::size_t maxCodePoints);

} // namespace nubo::tutoring
