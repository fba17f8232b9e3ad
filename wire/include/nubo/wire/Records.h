/*
 * Holds plain value records and, for each one, a Describe specialisation that lists its members
 * with the two spellings of their key. Code works on the structs, while generic reading and
 * writing can walk the `fields` tuple, so a member left out of its tuple stays unknown to that
 * code. Records nest by value: a CreateTurnRequest may hold an EditorContext, which may hold
 * Diagnostics, which hold a LineRange. The structs check nothing themselves; their few methods
 * derive an answer from stored text, and AfterStrictRead adjusts one request from its own fields.
 */
#pragma once
// The records that cross a process boundary (app <-> backend, app <-> editor extension), each
// defined once for both programs. Enumerated values travel as text; only the learner level has an
// enumeration type, for the app.

#include <nubo/wire/Annotations.h>
#include <nubo/wire/Base64.h>
#include <nubo/wire/Describe.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nubo::wire {



// The records keep the level as text and Session::level() converts it. A new enumerator also needs
// a text in both conversions and a place in allLearnerLevels.
enum class LearnerLevel { Beginner, Intermediate, Advanced };

// All levels in the order the level menu and the setup wizard show them.
std::span<const LearnerLevel> allLearnerLevels();
std::string_view toText(LearnerLevel level);
// Exact, case-sensitive match of "beginner", "intermediate" or "advanced"; anything else is none.
std::optional<LearnerLevel> learnerLevelFromText(std::string_view text);

struct Session {
    std::string id;
    std::string learnerLevel; // a LearnerLevel text
    std::string spokenLanguage;
    std::string createdAt; // backend only: RFC 3339 UTC

    // Parsed from learnerLevel at each call, so it follows later changes to the text. A default
    // Session has an empty text and gives none, as does "Beginner" with a capital, so test the
    // result before using it.
    std::optional<LearnerLevel> level() const { return learnerLevelFromText(learnerLevel); }
};

struct LineRange {
    std::int64_t startLine = 0;
    std::int64_t endLine = 0;
    // Diagnostic, EditorContext and EditorAction default their own comparison, which needs this
    // one: remove it and theirs no longer compile where used.
    bool operator==(const LineRange &) const = default;
};

struct Diagnostic {
    LineRange range;
    std::string severity;
    std::string message;
    std::optional<std::string> source;
    bool operator==(const Diagnostic &) const = default;
};

struct EditorContext {
    std::string filePath;
    std::string languageId;
    std::string content;
    std::optional<LineRange> selection;
    std::optional<std::vector<Diagnostic>> diagnostics; // absent and empty are different values
    // Compares the whole content text and the diagnostics in list order, so the same diagnostics
    // in another order make two contexts unequal.
    bool operator==(const EditorContext &) const = default;
};

struct Screenshot {
    std::string mediaType;
    Bytes data;
};

// Nothing ties the optional texts to the kind: an action of another kind may hold newText, and
// isProposedEdit() still answers false. Test that method before dereferencing newText, since the
// kind alone does not promise a value.
struct EditorAction {
    std::string kind;
    std::string filePath;
    LineRange range;
    std::string message;
    std::optional<std::string> newText;
    std::optional<std::string> originalText;

    // A "propose_edit" with replacement text (an empty replacement still counts).
    bool isProposedEdit() const { return kind == "propose_edit" && newText.has_value(); }
    bool operator==(const EditorAction &) const = default;
};

struct ToolRequest {
    std::string id;
    std::string name;
    std::optional<std::string> path;
    std::optional<std::string> query;
    std::optional<std::string> glob;
    bool operator==(const ToolRequest &) const = default;
};

// Carries no tool name, so `id` is the one member that can tie a result to its ToolRequest.
struct ToolResult {
    std::string id;
    std::string content;
    bool isError = false;
    bool operator==(const ToolResult &) const = default;
};

// The three lists start empty rather than absent, so code can loop over them without a test first.
struct Turn {
    std::string id;
    std::string sessionId;
    std::string status;
    std::vector<ToolRequest> toolRequests;
    std::string reply;
    std::string notes;
    std::vector<EditorAction> actions;
    std::vector<ScreenAnnotation> annotations;
    std::string createdAt; // backend only

    // Exact, case-sensitive match on status alone; toolRequests is not looked at, so the list can
    // be empty even when this is true.
    bool requiresTools() const { return status == "requires_tools"; }
};

struct RealtimeCredentials {
    std::string clientSecret;
    std::int64_t expiresAt = 0;
    std::string model;
    std::string url;
};

struct FieldError {
    std::string field;
    std::string code;
    std::string message;
};

// The error envelope (backend `ErrorResponse`, app `APIErrorBody`).
struct APIErrorBody {
    std::string code;
    std::string message;
    std::string requestId;
    std::vector<FieldError> details; // backend only; written only when not empty
};

struct HealthResponse { // backend only
    std::string status = "ok";
    std::string version = "0.1.0";
};

struct CreateSessionRequest {
    std::string learnerLevel; // a LearnerLevel text; the backend checks it
    // Empty in a request built in code: the "pt-BR" stands in the descriptor and does not
    // initialise this member.
    std::string spokenLanguage;
};

struct CreateTurnRequest {
    std::string utterance;
    std::optional<Screenshot> screenshot;
    std::optional<EditorContext> editorContext;
    bool workspaceAccess = false;
    // Starts false here although the descriptor's default is true, so code that builds the struct
    // for a connected editor has to set it.
    bool editorConnected = false;
};

struct SubmitToolResultsRequest {
    std::vector<ToolResult> results;
};

// --- descriptors -----------------------------------------------------------------------------

template<>
struct Describe<Session> {
    static constexpr std::string_view name = "Session";
    // Each entry gives the wire key, the field name, the member and then optional flags.
    // keyMatches compares incoming keys with these two texts: Strict and Provider use
    // "learner_level", while Lenient uses "learnerLevel" and also accepts the snake_case form
    // after converting it. Both texts are therefore part of the protocol, and changing one breaks
    // the modes that compare with it.
    static constexpr auto fields = std::make_tuple(
        field("id", "id", &Session::id),
        field("learner_level", "learnerLevel", &Session::learnerLevel, kLearnerLevelText),
        field("spoken_language", "spokenLanguage", &Session::spokenLanguage),
        field("created_at", "createdAt", &Session::createdAt, kBackendOnly));
};

template<>
struct Describe<LineRange> {
    static constexpr std::string_view name = "LineRange";
    static constexpr auto fields = std::make_tuple(field("start_line", "startLine", &LineRange::startLine),
                                                   field("end_line", "endLine", &LineRange::endLine));
};

template<>
struct Describe<Diagnostic> {
    static constexpr std::string_view name = "Diagnostic";
    static constexpr auto fields = std::make_tuple(
        field("range", "range", &Diagnostic::range), field("severity", "severity", &Diagnostic::severity),
        field("message", "message", &Diagnostic::message), field("source", "source", &Diagnostic::source));
};

template<>
struct Describe<EditorContext> {
    static constexpr std::string_view name = "EditorContext";
    // The selection and diagnostics entries hold further described records, so a key inside one is
    // reached through this tuple first; joinPath and indexPath can name such depths, as in
    // "diagnostics[0].range".
    static constexpr auto fields = std::make_tuple(
        field("file_path", "filePath", &EditorContext::filePath),
        field("language_id", "languageId", &EditorContext::languageId),
        field("content", "content", &EditorContext::content),
        field("selection", "selection", &EditorContext::selection),
        field("diagnostics", "diagnostics", &EditorContext::diagnostics));
};

template<>
struct Describe<Screenshot> {
    static constexpr std::string_view name = "Screenshot";
    static constexpr auto fields = std::make_tuple(field("media_type", "mediaType", &Screenshot::mediaType),
                                                   field("data", "data", &Screenshot::data));
};

template<>
struct Describe<EditorAction> {
    static constexpr std::string_view name = "EditorAction";
    static constexpr auto fields = std::make_tuple(
        field("kind", "kind", &EditorAction::kind), field("file_path", "filePath", &EditorAction::filePath),
        field("range", "range", &EditorAction::range), field("message", "message", &EditorAction::message),
        field("new_text", "newText", &EditorAction::newText, kBackendProposeEditOnly),
        field("original_text", "originalText", &EditorAction::originalText, kBackendProposeEditOnly));
};

template<>
struct Describe<ToolRequest> {
    static constexpr std::string_view name = "ToolRequest";
    static constexpr auto fields = std::make_tuple(field("id", "id", &ToolRequest::id),
                                                   field("name", "name", &ToolRequest::name),
                                                   field("path", "path", &ToolRequest::path, kBackendOmitEmpty),
                                                   field("query", "query", &ToolRequest::query, kBackendOmitEmpty),
                                                   field("glob", "glob", &ToolRequest::glob, kBackendOmitEmpty));
};

template<>
struct Describe<ToolResult> {
    static constexpr std::string_view name = "ToolResult";
    static constexpr auto fields = std::make_tuple(field("id", "id", &ToolResult::id),
                                                   field("content", "content", &ToolResult::content),
                                                   field("is_error", "isError", &ToolResult::isError));
};

template<>
struct Describe<Turn> {
    static constexpr std::string_view name = "Turn";
    static constexpr auto fields = std::make_tuple(
        field("id", "id", &Turn::id), field("session_id", "sessionId", &Turn::sessionId),
        field("status", "status", &Turn::status), field("tool_requests", "toolRequests", &Turn::toolRequests),
        field("reply", "reply", &Turn::reply), field("notes", "notes", &Turn::notes),
        field("actions", "actions", &Turn::actions), field("annotations", "annotations", &Turn::annotations),
        field("created_at", "createdAt", &Turn::createdAt, kBackendOnly));
};

template<>
struct Describe<RealtimeCredentials> {
    static constexpr std::string_view name = "RealtimeCredentials";
    static constexpr auto fields = std::make_tuple(
        field("client_secret", "clientSecret", &RealtimeCredentials::clientSecret),
        field("expires_at", "expiresAt", &RealtimeCredentials::expiresAt),
        field("model", "model", &RealtimeCredentials::model), field("url", "url", &RealtimeCredentials::url));
};

template<>
struct Describe<FieldError> {
    static constexpr std::string_view name = "FieldError";
    static constexpr auto fields = std::make_tuple(field("field", "field", &FieldError::field),
                                                   field("code", "code", &FieldError::code),
                                                   field("message", "message", &FieldError::message));
};

template<>
struct Describe<APIErrorBody> {
    static constexpr std::string_view name = "APIErrorBody";
    // Flags combine with |, so one field can carry several, as details does here.
    static constexpr auto fields = std::make_tuple(
        field("code", "code", &APIErrorBody::code), field("message", "message", &APIErrorBody::message),
        field("request_id", "requestId", &APIErrorBody::requestId),
        field("details", "details", &APIErrorBody::details, kBackendOnly | kBackendOmitEmptyList));
};

template<>
struct Describe<HealthResponse> {
    static constexpr std::string_view name = "HealthResponse";
    static constexpr auto fields = std::make_tuple(field("status", "status", &HealthResponse::status),
                                                   field("version", "version", &HealthResponse::version));
};

template<>
struct Describe<CreateSessionRequest> {
    static constexpr std::string_view name = "CreateSessionRequest";
    // The level has no default and the language does. The flag on learner_level is the same one
    // Session uses, so keep the two in step.
    static constexpr auto fields = std::make_tuple(
        field("learner_level", "learnerLevel", &CreateSessionRequest::learnerLevel, kLearnerLevelText),
        fieldWithDefault("spoken_language", "spokenLanguage", &CreateSessionRequest::spokenLanguage, "pt-BR"));
};

template<>
struct Describe<CreateTurnRequest> {
    static constexpr std::string_view name = "CreateTurnRequest";
    static constexpr auto fields = std::make_tuple(
        field("utterance", "utterance", &CreateTurnRequest::utterance),
        field("screenshot", "screenshot", &CreateTurnRequest::screenshot),
        field("editor_context", "editorContext", &CreateTurnRequest::editorContext),
        field("workspace_access", "workspaceAccess", &CreateTurnRequest::workspaceAccess),
        fieldWithDefault("editor_connected", "editorConnected", &CreateTurnRequest::editorConnected, true));
};

// The backend takes a request that carries an editor context as coming from a connected editor.
template<>
struct AfterStrictRead<CreateTurnRequest> {
    // Raises the flag and never clears it: an explicit false that arrives with an editor context
    // becomes true, while without a context the value stays as it was. It looks at editorContext,
    // so that field has to be filled in first.
    static void apply(CreateTurnRequest &request)
    {
        if (request.editorContext)
            request.editorConnected = true;
    }
};

template<>
struct Describe<SubmitToolResultsRequest> {
    static constexpr std::string_view name = "SubmitToolResultsRequest";
    // The list sits under a "results" key rather than forming the whole body, so further keys can
    // be added beside it.
    static constexpr auto fields = std::make_tuple(
        field("results", "results", &SubmitToolResultsRequest::results));
};

} // namespace nubo::wire
