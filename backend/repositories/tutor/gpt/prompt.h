#pragma once
// What the tutor model is told and offered in each step of a turn: the system prompt, the first
// input of a turn (earlier exchanges, screenshot, the tagged turn text), the three project lookup
// tools, the strict reply schema and the request body.

#include "repositories/tutor/tutor.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nubo::tutor::gpt {

// The fixed pieces of the system prompt.
extern const std::string_view kBasePrompt;
extern const std::string_view kBeginnerText;
extern const std::string_view kIntermediateText;
extern const std::string_view kAdvancedText;
extern const std::string_view kEditRule;
extern const std::string_view kOpenFileRule;
extern const std::string_view kNoEditorText;
extern const std::string_view kProjectToolsText;
extern const std::string_view kActiveFileOnlyText;

// The level text for a level, empty for a text that is none of the three.
std::string_view levelText(std::string_view level);

// The pieces that apply to the request, joined with blank lines.
std::string systemPrompt(const Request &request);

// The last user part of a turn's first input: project memory, active file, screenshot line and
// what the learner said.
std::string turnText(const Request &request);

// The text in double quotes with backslash escapes for quotes, backslashes, control characters,
// invalid UTF-8 and invisible format characters; printable non-ASCII characters stay as they are.
std::string quote(std::string_view text);

// The first input of a turn as JSON item texts: the earlier exchanges as user/assistant pairs,
// then the current user message.
std::vector<std::string> firstInput(const Request &request);

// list_files, read_file and search_code, in this order.
nlohmann::json lookupTools();

// The "text" value: the strict JSON schema "nubo_reply".
nlohmann::json replyFormat();

struct ModelSettings
{
    std::string model;
    std::string effort;
    std::int64_t maxTokens = 0;
};

// The body of one step: the whole transcript as input, tools only with workspace access.
std::string requestBody(
    const ModelSettings &settings, const Request &request, const std::vector<std::string> &transcript);

} // namespace nubo::tutor::gpt
