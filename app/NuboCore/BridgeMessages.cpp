/*
 * Turns the JSON text of an editor window into checked values, and the app's answers into JSON
 * text. parseObject makes the object that the readers take; they look fields up without throwing,
 * so a missing or mistyped one ends as none or as a default. On the way out, records pass through
 * recordJson and serialize gives the final text. workspaceRequest does not look at paths itself,
 * so toolStaysInProject has to be asked before it. The only state kept between calls is one parser
 * per thread.
 */
#include "BridgeMessages.h"

#include <nubo/wire/Json.h>

#include <QString>
#include <QTextBoundaryFinder>

#include <simdjson.h>

namespace nubo::BridgeMessages {

namespace {

// The pointer refers into `object`, so it is good only while that value lives unchanged. A key
// whose value is null still gives a pointer; checking the type is left to the callers.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> textMember(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> boolMember(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

// The first 200 user-perceived characters, as the nonce is counted, so a long name never ends in
// half a flag or in a letter without its accent. The text came through the JSON reader, so it is
// valid UTF-8 and the round trip through QString gives back the same bytes.
std::string cutLabel(const std::string &text)
{
    // Each cluster takes at least one byte, so 200 bytes or fewer cannot hold more than 200
    // clusters and the boundary search can be skipped.
    if (text.size() <= kMaxLabelCharacters)
        return text;
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    qsizetype end = string.size();
    std::size_t count = 0;
    while (count < kMaxLabelCharacters) {
        // Boundaries are positions in UTF-16 units, the same units left() takes. Running out of
        // them before the 200th means the text is long only in bytes: 150 accented letters of 2
        // bytes each are 300 bytes and come back whole.
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            return text;
        end = next;
        ++count;
    }
    return string.left(end).toStdString();
}

// Counts grapheme clusters, but stops once `limit` is passed: the nonce can be a megabyte long.
std::size_t countGraphemes(const std::string &text, std::size_t limit)
{
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (string.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    std::size_t count = 0;
    while (finder.toNextBoundary() != -1) {
        // Leaves with limit + 1, which is enough to tell that the text is too long: with a limit
        // of 128, a huge nonce gives 129.
        if (++count > limit)
            break;
    }
    return count;
}

template<class T> std::optional<Json> recordJson(const T &record)
{
    auto json = wire::toJson(record, wire::Side::App);
    if (auto *object = std::get_if<Json>(&json))
        return std::move(*object);
    return std::nullopt;
}

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The parsed document as the JSON values the rest of the code reads. Depth is bounded by the
// parser (1024 levels), so the recursion is too. As with the usual JSON reading, the last of
// duplicate keys wins.
Json toJson(simdjson::dom::element element)
{
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::OBJECT: {
        Json object = Json::object();
        for (auto field : simdjson::dom::object(element))
            object[std::string(field.key)] = toJson(field.value);
        return object;
    }
    case Type::ARRAY: {
        Json array = Json::array();
        for (auto value : simdjson::dom::array(element))
            array.push_back(toJson(value));
        return array;
    }
    case Type::STRING:
        return std::string(std::string_view(element));
    case Type::INT64:
        return std::int64_t(element);
    // simdjson reports UINT64 only for integers above the signed 64-bit maximum; smaller ones
    // arrive as INT64.
    case Type::UINT64:
        return std::uint64_t(element);
    case Type::DOUBLE:
        return double(element);
    case Type::BOOL:
        return bool(element);
    case Type::NULL_VALUE:
        break;
    }
    return nullptr;
}

} // namespace

std::optional<Json> parseObject(std::string_view text)
{
    // A whole file's context can be a megabyte; this parser reads it some thirty times faster
    // than nlohmann's, which made parsing most of a context request's round trip.
    thread_local simdjson::dom::parser parser;
    // `document` refers to the parser's own buffers, which the next parse on this thread
    // overwrites. toJson copies keys and strings out of them, so the returned value does not
    // depend on the parser.
    simdjson::dom::element document;
    if (parser.parse(text.data(), text.size()).get(document) != simdjson::SUCCESS)
        return std::nullopt;
    if (document.type() != simdjson::dom::element_type::OBJECT)
        return std::nullopt;
    return toJson(document);
}

std::optional<std::string> typeOf(const Json &message)
{
    return textMember(message, "type");
}

std::optional<std::string> helloNonce(const Json &message)
{
    if (typeOf(message) != "hello")
        return std::nullopt;
    const Json *protocol = member(message, "protocol");
    // The number 1.0 is held as a floating-point value, so it is refused, as are the text "1" and
    // true.
    if (!protocol || !protocol->is_number_integer() || protocol->get<std::int64_t>() != 1)
        return std::nullopt;
    auto nonce = textMember(message, "nonce");
    if (!nonce)
        return std::nullopt;
    const std::size_t characters = countGraphemes(*nonce, kMaxNonceCharacters);
    if (characters < kMinNonceCharacters || characters > kMaxNonceCharacters)
        return std::nullopt;
    return nonce;
}

std::optional<std::string> authProof(const Json &message)
{
    if (typeOf(message) != "auth")
        return std::nullopt;
    return textMember(message, "proof");
}

std::string authWorkspace(const Json &message)
{
    auto workspace = textMember(message, "workspace");
    return workspace ? cutLabel(*workspace) : std::string();
}

bool focusGained(const Json &message)
{
    return boolMember(message, "focused").value_or(false);
}

WorkspaceReport workspaceReport(const Json &message)
{
    WorkspaceReport report;
    report.granted = boolMember(message, "granted").value_or(false);
    if (auto name = textMember(message, "name"))
        report.name = cutLabel(*name);
    return report;
}

bool isReplyType(std::string_view type)
{
    return type == "editor_context" || type == "workspace_response" || type == "edit_result"
        || type == "open_result";
}

std::optional<std::string> requestId(const Json &message)
{
    return textMember(message, "request_id");
}

EditorReply readContextReply(std::optional<Json> reply)
{
    if (!reply || !reply->is_object())
        return EditorReply::noAnswer();
    EditorReply out;
    out.outcome = EditorReply::Outcome::Answered;
    // A context that is missing or fails to decode is left unset, but the outcome stays Answered,
    // since a reply did come. Only the context's value is moved out of `reply`, so the reason can
    // still be read afterwards.
    if (auto context = reply->find("context"); context != reply->end() && context->is_object()) {
        auto decoded = wire::fromJson<wire::EditorContext>(std::move(*context), wire::Mode::Lenient);
        if (decoded)
            out.context = std::move(decoded).value();
    }
    out.reason = textMember(*reply, "reason");
    return out;
}

wire::ToolResult readToolReply(const std::string &requestIdOfTool, const std::optional<Json> &reply)
{
    if (reply) {
        // A reply without text content is treated like no reply: an error result under the same
        // tool id. A missing is_error counts as false.
        if (auto content = textMember(*reply, "content"))
            return { requestIdOfTool, std::move(*content), boolMember(*reply, "is_error").value_or(false) };
    }
    return { requestIdOfTool, std::string(kNoLookupAnswer), true };
}

EditResult readEditReply(const std::optional<Json> &reply)
{
    if (!reply)
        return { false, std::string(kNoEditAnswer) };
    return { boolMember(*reply, "applied").value_or(false), textMember(*reply, "reason") };
}

OpenResult readOpenReply(const std::optional<Json> &reply)
{
    if (!reply)
        return {};
    return { boolMember(*reply, "opened").value_or(false), textMember(*reply, "path") };
}

bool isProjectRelative(std::string_view path)
{
    if (!path.empty() && (isSeparator(path.front()) || path.front() == '~'))
        return false;
    // A drive letter is refused on every platform, with or without a separator after it: both C:/x
    // and C:x.
    if (path.size() >= 2 && path[1] == ':'
        && ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')))
        return false;
    std::size_t start = 0;
    // Pieces are compared whole, so ..a/b passes. In src/../x the pieces are src (0 to 3) and ..
    // (4 to 6), and the second refuses the path even though it would resolve inside the project.
    // With <=, a trailing separator gives one last empty piece; substr accepts a start equal to
    // the size.
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isSeparator(path[end]))
            ++end;
        if (path.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool toolStaysInProject(const wire::ToolRequest &tool)
{
    return (!tool.path || isProjectRelative(*tool.path)) && (!tool.glob || isProjectRelative(*tool.glob));
}

wire::ToolResult refusedTool(const wire::ToolRequest &tool)
{
    return { tool.id, std::string(kPathRefused), true };
}

Json welcome(const std::string &proof, const std::string &nonce)
{
    return { { "type", "welcome" }, { "proof", proof }, { "nonce", nonce } };
}

Json ready()
{
    return { { "type", "ready" } };
}

Json language(const std::string &tag)
{
    return { { "type", "language" }, { "tag", tag } };
}

Json getEditorContext()
{
    return { { "type", "get_editor_context" } };
}

Json setWorkspaceAccess(bool granted)
{
    return { { "type", "set_workspace_access" }, { "granted", granted } };
}

Json clearActions()
{
    return { { "type", "clear_actions" } };
}

std::optional<Json> workspaceRequest(const wire::ToolRequest &tool)
{
    auto object = recordJson(tool);
    if (!object)
        return std::nullopt;
    return Json { { "type", "workspace_request" }, { "tool", std::move(*object) } };
}

std::optional<Json> withAction(std::string_view type, const wire::EditorAction &action)
{
    auto object = recordJson(action);
    if (!object)
        return std::nullopt;
    return Json { { "type", type }, { "action", std::move(*object) } };
}

std::optional<Json> applyActions(const std::vector<wire::EditorAction> &actions)
{
    Json list = Json::array();
    for (const auto &action : actions) {
        // Testing the path before writing the record means an action outside the project is
        // skipped even if it could not be encoded, whereas one unwritable action inside it voids
        // the whole message. When all are skipped, the message is still built, with an empty list.
        if (!isProjectRelative(action.filePath))
            continue;
        auto object = recordJson(action);
        if (!object)
            return std::nullopt;
        list.push_back(std::move(*object));
    }
    return Json { { "type", "apply_actions" }, { "actions", std::move(list) } };
}

std::string serialize(const Json &message)
{
    // The replace handler writes U+FFFD for bytes that are not UTF-8, where the default one would
    // throw; -1 keeps the text on one line.
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace nubo::BridgeMessages
