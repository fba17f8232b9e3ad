/*
 * Turns one answer body from the model provider into a Step: tool requests, a finished reply, or
 * an error. readAnswer drives it: decodeResponse parses the envelope and cuts the output array
 * into raw item texts, then readOutput decodes those items in order and adds them to the caller's
 * transcript. The records in the reading namespace serve decoding; their Describe specialisations
 * tie JSON keys to members, and the values are then moved into the public types. The transcript is
 * what carries over to the next step, so items enter it as received text, not as re-serialised
 * JSON.
 */
#include "repositories/tutor/gpt/response.h"

#include "repositories/provider/json_text.h"
#include "tutoring/text.h"

#include <nubo/wire/Json.h>

#include <algorithm>
#include <cctype>

namespace nubo::tutor::gpt {

// The provider's records as this reader sees them (a named namespace, since the descriptors that
// the wire library needs are specialisations with external linkage).
namespace reading {

struct IncompleteDetails
{
    std::string reason;
};

struct UsageRecord
{
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
};

// The envelope of an answer. output stays undecoded JSON, since decodeResponse needs just its type
// and element count from it; the item texts are cut from the body itself.
struct ResponseRecord
{
    std::string status;
    std::optional<IncompleteDetails> incompleteDetails;
    std::optional<nlohmann::json> output;
    UsageRecord usage;
};

struct ContentPart
{
    std::string type;
    std::string text;
};

// One record covers the different item kinds: a message is read through content, a function_call
// through callId, name and arguments. arguments is a string that itself holds JSON, so it is
// decoded a second time.
struct OutputItem
{
    std::string type;
    std::string callId;
    std::string name;
    std::string arguments;
    std::vector<ContentPart> content;
};

// The parameters of the lookup tools merged into one record; one that the call does not give stays
// empty.
struct Arguments
{
    std::string path;
    std::string query;
    std::string glob;
};

struct WireAction
{
    std::string kind;
    std::string filePath;
    std::int64_t startLine = 0;
    std::int64_t endLine = 0;
    std::string message;
    std::string newText;
};

struct WireAnnotation
{
    std::string shape;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string text;
};

// The JSON document that the model writes inside its output text, one level below the answer
// document.
struct WireReply
{
    std::string reply;
    std::string notes;
    std::vector<WireAnnotation> annotations;
    std::vector<WireAction> actions;
};

} // namespace reading

namespace {

using namespace reading;

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    // The size check comes first so that std::equal cannot read past the end of b. The casts are
    // needed because std::tolower is undefined for negative values, which non-ASCII bytes give
    // where char is signed.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The text of the member that the provider-mode reader took for `key`: among the keys that match
// without regard to case, the reader's object keeps them in byte order and the last one wins, and
// of identical keys the last one in the text.
std::optional<std::string_view> memberText(std::string_view objectText, std::string_view key)
{
    std::optional<std::string_view> found;
    std::string foundKey;
    for (const provider::RawMember &member : provider::rawMembers(objectText)) {
        if (!sameIgnoringCase(member.key, key))
            continue;
        // With "Output" and "output" both present, "output" wins in either order, since 'O' (79)
        // sorts before 'o' (111). Using >= instead of > lets a later duplicate of the same key
        // replace the earlier one.
        if (!found || member.key >= foundKey) {
            found = member.value;
            foundKey = member.key;
        }
    }
    return found;
}

} // namespace

} // namespace nubo::tutor::gpt

namespace nubo::wire {
using namespace nubo::tutor::gpt::reading;
// These specialisations have to stand before the decoding functions below, because a template may
// not be specialised after a use has already instantiated it.
template<> struct Describe<IncompleteDetails>
{
    static constexpr std::string_view name = "IncompleteDetails";
    static constexpr auto fields = std::make_tuple(field("reason", "reason", &IncompleteDetails::reason));
};
template<> struct Describe<UsageRecord>
{
    static constexpr std::string_view name = "Usage";
    static constexpr auto fields
        = std::make_tuple(field("input_tokens", "inputTokens", &UsageRecord::inputTokens),
            field("output_tokens", "outputTokens", &UsageRecord::outputTokens));
};
template<> struct Describe<ResponseRecord>
{
    static constexpr std::string_view name = "Response";
    static constexpr auto fields = std::make_tuple(field("status", "status", &ResponseRecord::status),
        field("incomplete_details", "incompleteDetails", &ResponseRecord::incompleteDetails),
        field("output", "output", &ResponseRecord::output), field("usage", "usage", &ResponseRecord::usage));
};
template<> struct Describe<ContentPart>
{
    static constexpr std::string_view name = "ContentPart";
    static constexpr auto fields = std::make_tuple(
        field("type", "type", &ContentPart::type), field("text", "text", &ContentPart::text));
};
template<> struct Describe<OutputItem>
{
    static constexpr std::string_view name = "OutputItem";
    static constexpr auto fields = std::make_tuple(field("type", "type", &OutputItem::type),
        field("call_id", "callId", &OutputItem::callId), field("name", "name", &OutputItem::name),
        field("arguments", "arguments", &OutputItem::arguments),
        field("content", "content", &OutputItem::content));
};
template<> struct Describe<Arguments>
{
    static constexpr std::string_view name = "Arguments";
    static constexpr auto fields = std::make_tuple(field("path", "path", &Arguments::path),
        field("query", "query", &Arguments::query), field("glob", "glob", &Arguments::glob));
};
// The keys here are those of the reply text, whose schema comes from replyFormat, so renaming one
// means changing both places.
template<> struct Describe<WireAction>
{
    static constexpr std::string_view name = "Action";
    static constexpr auto fields = std::make_tuple(field("kind", "kind", &WireAction::kind),
        field("file_path", "filePath", &WireAction::filePath),
        field("start_line", "startLine", &WireAction::startLine),
        field("end_line", "endLine", &WireAction::endLine), field("message", "message", &WireAction::message),
        field("new_text", "newText", &WireAction::newText));
};
template<> struct Describe<WireAnnotation>
{
    static constexpr std::string_view name = "Annotation";
    static constexpr auto fields = std::make_tuple(field("shape", "shape", &WireAnnotation::shape),
        field("x", "x", &WireAnnotation::x), field("y", "y", &WireAnnotation::y),
        field("width", "width", &WireAnnotation::width), field("height", "height", &WireAnnotation::height),
        field("text", "text", &WireAnnotation::text));
};
template<> struct Describe<WireReply>
{
    static constexpr std::string_view name = "Reply";
    static constexpr auto fields = std::make_tuple(field("reply", "reply", &WireReply::reply),
        field("notes", "notes", &WireReply::notes),
        field("annotations", "annotations", &WireReply::annotations),
        field("actions", "actions", &WireReply::actions));
};
} // namespace nubo::wire

namespace nubo::tutor::gpt {

using namespace reading;

// Reads the body twice: as a parsed document for the values, and as plain text for the exact item
// slices. If the two readings disagree, the result is none.
std::optional<Response> decodeResponse(std::string_view body)
{
    auto document = wire::parseDocument(body);
    if (!document || !document.value().is_object())
        return std::nullopt;
    auto record = wire::fromJson<ResponseRecord>(std::move(document).value(), wire::Mode::Provider);
    if (!record)
        return std::nullopt;
    if (record->output && !record->output->is_array())
        return std::nullopt;

    Response response;
    response.status = std::move(record->status);
    // Compares the moved-to copy, because record->status has been moved from by now.
    response.incomplete = response.status == "incomplete";
    if (record->incompleteDetails)
        response.incompleteReason = std::move(record->incompleteDetails->reason);
    response.usage.inputTokens = record->usage.inputTokens;
    response.usage.outputTokens = record->usage.outputTokens;
    // A missing or empty output is accepted and leaves the list empty; readOutput then ends in
    // ErrEmptyResponse.
    if (record->output && !record->output->empty()) {
        const auto outputText = memberText(body, "output");
        if (!outputText)
            return std::nullopt;
        for (std::string_view item : provider::rawElements(*outputText))
            response.output.emplace_back(item);
        // Different counts mean that the text split and the parser did not see the same array, so
        // the slices could not be relied on as transcript entries.
        if (response.output.size() != record->output->size())
            return std::nullopt;
    }
    return response;
}

// Goes through the items first and decides afterwards what the step is. Entries already appended
// stay in the transcript on an error return, so it can have grown although no step comes back.
Result<Step> readOutput(const Response &response, std::vector<std::string> &transcript)
{
    Step step;
    std::string text;
    for (const std::string &itemText : response.output) {
        // Appended before decoding and whatever the type: a reasoning item has no branch below,
        // yet must reach the next step. A reasoning item followed by a function_call thus adds two
        // entries but one tool request.
        transcript.push_back(itemText);
        auto item = wire::decode<OutputItem>(itemText, wire::Mode::Provider);
        if (!item)
            return ErrSchemaMismatch;
        if (item->type == "message") {
            for (const ContentPart &part : item->content) {
                // A refusal ends the walk at once and drops any text and tool requests gathered so
                // far.
                if (part.type == "refusal")
                    return ErrProviderDeclined;
                // Parts are joined across all messages, because the reply is decoded as one JSON
                // text after the loop.
                if (part.type == "output_text")
                    text += part.text;
            }
        } else if (item->type == "function_call") {
            // Arguments that do not decode leave the three fields empty instead of failing the
            // step; the request still goes out with its call id and name.
            Arguments arguments;
            if (auto decoded = wire::decode<Arguments>(item->arguments, wire::Mode::Provider))
                arguments = std::move(decoded).value();
            step.toolRequests.push_back(session::ToolRequest { std::move(item->callId), std::move(item->name),
                std::move(arguments.path), std::move(arguments.query), std::move(arguments.glob) });
        }
    }
    // Tool requests take precedence: text that came along with them is not decoded as a reply and
    // survives just in the transcript.
    if (!step.toolRequests.empty())
        return step;
    // Checked before decoding so that blank output is reported as empty rather than as a schema
    // mismatch.
    if (tutoring::trimSpace(text).empty())
        return ErrEmptyResponse;
    auto wireReply = wire::decode<WireReply>(text, wire::Mode::Provider);
    if (!wireReply)
        return ErrSchemaMismatch;
    Reply reply;
    reply.text = std::move(wireReply->reply);
    reply.notes = std::move(wireReply->notes);
    reply.actions.reserve(wireReply->actions.size());
    for (WireAction &a : wireReply->actions) {
        session::EditorAction action;
        action.kind = std::move(a.kind);
        action.filePath = std::move(a.filePath);
        // Line numbers are passed on as the model gave them, with no range check at this point.
        action.range = { a.startLine, a.endLine };
        action.message = std::move(a.message);
        action.newText = std::move(a.newText);
        reply.actions.push_back(std::move(action));
    }
    reply.annotations.reserve(wireReply->annotations.size());
    for (WireAnnotation &a : wireReply->annotations)
        reply.annotations.push_back({ std::move(a.shape), a.x, a.y, a.width, a.height, std::move(a.text) });
    step.reply = std::move(reply);
    return step;
}

Result<Step> readAnswer(std::string_view body, std::vector<std::string> &transcript, Usage &usage)
{
    auto response = decodeResponse(body);
    if (!response)
        return ErrSchemaMismatch;
    // Set before the checks below, so a truncated or declined answer still reports its tokens. A
    // body that does not decode leaves the caller's value untouched.
    usage = response->usage;
    // An incomplete answer returns before readOutput, so none of its items reach the transcript.
    // Any reason other than "content_filter", an absent one included, counts as truncation.
    if (response->incomplete)
        return response->incompleteReason == "content_filter" ? ErrProviderDeclined : ErrResponseTruncated;
    return readOutput(*response, transcript);
}

} // namespace nubo::tutor::gpt
