#pragma once
// What the backend accepts in a turn and in lookup results, and how the app brings larger inputs
// within it. The backend answers 400 to a whole request that holds one oversized part, so a learner
// with a large file open could ask nothing at all; cutting here keeps the question answerable.

#include <nubo/wire/Records.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace nubo::RequestBounds {

inline constexpr std::size_t kMaxContentBytes = 200'000;
inline constexpr std::size_t kMaxDiagnostics = 100;
inline constexpr std::size_t kMaxDiagnosticMessageBytes = 2'000;
inline constexpr std::size_t kMaxDiagnosticSourceBytes = 100;
inline constexpr std::size_t kMaxResultBytes = 200'000;
inline constexpr std::size_t kMaxUtteranceScalars = 4'000; // the backend counts Unicode scalars

inline constexpr std::string_view kResultTooLarge = "The result was too large to return.";

// The content cut to kMaxContentBytes without splitting a UTF-8 sequence; the first
// kMaxDiagnostics diagnostics, their messages and sources cut the same way. Everything else as it
// came.
wire::EditorContext boundContext(wire::EditorContext context);

// A result whose content is over kMaxResultBytes becomes an error result with kResultTooLarge and
// the same id; any other result is returned unchanged.
wire::ToolResult boundResult(wire::ToolResult result);

// At most kMaxUtteranceScalars scalars, cut at a grapheme boundary so no character loses its
// accents or joined parts. Only when a single grapheme runs past the limit is it cut between
// scalars, so a question is never emptied.
std::string boundUtterance(std::string utterance);

} // namespace nubo::RequestBounds
