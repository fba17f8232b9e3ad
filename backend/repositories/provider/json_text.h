#pragma once
// The one JSON writer of everything the backend sends to the AI provider: object keys in sorted
// order, no white space, and <, > and & inside strings written as \u003c, \u003e and \u0026, so
// that no provider-side logging or HTML view can mistake the learner's text for markup (U+2028 and
// U+2029 are escaped too). Invalid UTF-8 is replaced by U+FFFD rather than failing, so writing
// never fails.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nubo::provider {

// Appends the JSON text of `value` to `out`.
void appendJson(std::string &out, const nlohmann::json &value);
// The two-character escape of a quote, a backslash, or \b, \f, \n, \r, \t; empty for any other byte.
std::string_view shortEscape(unsigned char c);
// Appends one JSON string.
void appendJsonString(std::string &out, std::string_view text);
std::string jsonText(const nlohmann::json &value);

// An object assembled from members whose values are already JSON text (such as provider items kept
// verbatim). Members are written in sorted key order.
class RawObject
{
public:
    void set(std::string key, std::string jsonValue);
    void set(std::string key, const nlohmann::json &value);
    std::string text() const;

private:
    std::vector<std::pair<std::string, std::string>> members_;
};

// A JSON array text from element texts.
std::string rawArray(const std::vector<std::string> &elements);

// Byte ranges of the top-level members of a JSON object text and of the elements of a JSON array
// text. The text must already be known to be valid JSON (parsed once before); keys are unescaped.
struct RawMember
{
    std::string key;
    std::string_view value;
};
std::vector<RawMember> rawMembers(std::string_view objectText);
std::vector<std::string_view> rawElements(std::string_view arrayText);

} // namespace nubo::provider
