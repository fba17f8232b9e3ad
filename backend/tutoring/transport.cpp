/*
 * Puts the tutoring service behind HTTP: a route decodes and checks its request, calls one
 * endpoint and writes either a record or an error. newEndpointSet wraps the service in callables,
 * which newHTTPHandler binds to the routes. Path ids are checked first, then the body, then its
 * fields, and the first stage to fail writes the answer. A helper that returns false or nullopt
 * has therefore already answered, and the route must return without writing again.
 * toSessionResponse and toTurnResponse build the wire records, and writeServiceError picks the
 * status for a failed call.
 */
#include "tutoring/transport.h"

#include "tutoring/text.h"

#include <nubo/wire/Json.h>
#include <nubo/wire/Utf8.h>

#include <array>
#include <cstdio>
#include <ctime>

namespace nubo::tutoring {
namespace {

// Counted in Unicode scalars after trimming, while the limits named Bytes count raw bytes. Several
// error texts below spell these numbers out, so a changed limit needs its text changed too.
constexpr std::size_t kMaxUtteranceCharacters = 4000;
// 5 * 1024 * 1024, measured on the same bytes whose signature is checked.
constexpr std::size_t kMaxScreenshotBytes = 5'242'880;
constexpr std::size_t kMaxFilePathBytes = 1024;
constexpr std::size_t kMaxLanguageIdBytes = 64;
constexpr std::size_t kMaxContentBytes = 200'000;
constexpr std::size_t kMaxDiagnostics = 100;
constexpr std::size_t kMaxDiagnosticMessageBytes = 2000;
constexpr std::size_t kMaxDiagnosticSourceBytes = 100;
constexpr std::size_t kMaxToolResults = 16;
// The service has a constant of its own with the same value. This route rejects the whole
// submission over one long result, whereas the service would replace just that result.
constexpr std::size_t kMaxToolResultBytes = 200'000;

constexpr std::array<unsigned char, 8> kPNGSignature = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };
constexpr std::array<unsigned char, 3> kJPEGSignature = { 0xFF, 0xD8, 0xFF };

// The size is tested first because std::equal reads N bytes from `data`, which may be shorter.
template<std::size_t N>
bool startsWith(const wire::Bytes &data, const std::array<unsigned char, N> &signature)
{
    return data.size() >= N && std::equal(signature.begin(), signature.end(), data.begin());
}

// Lines count from 1, and a single line has equal ends: 3 to 3 passes, while 0 to 5 and 4 to 3
// fail.
bool validRange(const wire::LineRange &range)
{
    return range.startLine >= 1 && range.endLine >= range.startLine;
}

// Severity names must match exactly, so "Error" fails. A missing source is accepted and becomes an
// empty string in toEditorContext.
bool validDiagnostic(const wire::Diagnostic &d)
{
    const bool severity = d.severity == "error" || d.severity == "warning" || d.severity == "information"
        || d.severity == "hint";
    return severity && validRange(d.range) && d.message.size() <= kMaxDiagnosticMessageBytes
        && (!d.source || d.source->size() <= kMaxDiagnosticSourceBytes);
}

// `true` when the request went on; otherwise the answer is written.
bool sessionIDParam(httpapi::Context &ctx, std::string_view name, session::Uuid &out)
{
    // `name` is both the path parameter to read and the field named in the error, so the same
    // helper serves session_id and turn_id.
    if (auto id = session::Uuid::parse(ctx.param(name))) {
        out = *id;
        return true;
    }
    const std::string field(name);
    httpapi::invalid(ctx, { { field, "invalid_uuid", field + " must be a UUID" } });
    return false;
}

// `readFailure` is null when the body was read but did not decode. Only a 413 keeps its own
// status; other read failures get the same 400 as a body that does not fit the contract.
void writeDecodeError(httpapi::Context &ctx, const httpapi::Failure *readFailure)
{
    if (readFailure && readFailure->isHTTP(413)) {
        httpapi::writeError(ctx, 413, "payload_too_large", "request body is too large");
        return;
    }
    httpapi::writeError(ctx, 400, "invalid_request", "invalid request body",
        { { "body", "invalid_json", "request body must be valid JSON matching the operation contract" } });
}

// Reads the body strictly into T; nullopt when the answer is already written.
template<class T> std::optional<T> decodeStrict(httpapi::Context &ctx)
{
    const auto &body = ctx.readBody();
    if (auto *failure = std::get_if<httpapi::Failure>(&body)) {
        writeDecodeError(ctx, failure);
        return std::nullopt;
    }
    auto decoded = wire::decode<T>(std::get<std::string>(body), wire::Mode::Strict);
    if (!decoded) {
        writeDecodeError(ctx, nullptr);
        return std::nullopt;
    }
    // Moved out rather than copied, as the record may hold a whole screenshot or file.
    return std::move(decoded).value();
}

// The record is turned into JSON before anything is written, so a failed conversion can still be
// answered with 500 instead of `status`.
template<class Record> void writeRecord(httpapi::Context &ctx, int status, const Record &record)
{
    auto json = wire::toJson(record, wire::Side::Backend);
    if (auto *document = std::get_if<nlohmann::json>(&json)) {
        httpapi::writeJSON(ctx, status, *document);
        return;
    }
    // Only a text that is not UTF-8 gets here; the client gets an error rather than mangled data.
    httpapi::writeError(ctx, 500, "internal_error", "internal error");
}

// Copies without checking, so validateTurn has to pass first. Line ends stay as the client sent
// them; the service makes its own LF copy.
session::EditorContext toEditorContext(const wire::EditorContext &in)
{
    session::EditorContext out;
    out.filePath = in.filePath;
    out.languageId = in.languageId;
    out.content = in.content;
    // No selection stays unset, which differs from a selection of one line.
    if (in.selection)
        out.selection = session::LineRange { in.selection->startLine, in.selection->endLine };
    if (in.diagnostics) {
        for (const auto &d : *in.diagnostics)
            out.diagnostics.push_back(
                session::Diagnostic { session::LineRange { d.range.startLine, d.range.endLine }, d.severity,
                    d.message, d.source.value_or("") });
    }
    return out;
}

} // namespace

// Checks the form only: two lower-case letters, optionally a hyphen and two upper-case ones. "en"
// and "pt-BR" pass, "EN", "pt-br" and "pt_BR" fail, and "zz" passes although it may name no
// language.
bool isSpokenLanguage(std::string_view t)
{
    // Plain ASCII ranges, so the result does not depend on the process locale as it would with
    // std::islower.
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    // Must come first, since it makes the indexes used below valid.
    if (t.size() != 2 && t.size() != 5)
        return false;
    if (!lower(t[0]) || !lower(t[1]))
        return false;
    return t.size() == 2 || (t[2] == '-' && upper(t[3]) && upper(t[4]));
}

// Gathers problems from all parts of the request instead of stopping at the first, so a client can
// correct them together. An empty list means the request may go on.
std::vector<httpapi::FieldError> validateTurn(const wire::CreateTurnRequest &request)
{
    std::vector<httpapi::FieldError> details;
    // Trimmed here for the checks; the route trims again for the text it passes on. Surrounding
    // blanks thus do not count toward the 4,000.
    const std::string_view utterance = trimSpace(request.utterance);
    if (utterance.empty())
        details.push_back({ "utterance", "required", "utterance must not be empty" });
    else if (wire::countScalars(utterance) > kMaxUtteranceCharacters)
        details.push_back({ "utterance", "too_long", "utterance must be at most 4000 characters" });

    // Empty, oversized and mismatched data exclude one another, so at most one of them is
    // reported. An undeclared type such as image/gif matches neither signature test and is left to
    // the media_type check.
    if (const auto &shot = request.screenshot) {
        if (shot->data.empty())
            details.push_back({ "screenshot.data", "required", "screenshot.data must not be empty" });
        else if (shot->data.size() > kMaxScreenshotBytes)
            details.push_back({ "screenshot.data", "too_large", "screenshot must be at most 5 MB" });
        else if ((shot->mediaType == "image/png" && !startsWith(shot->data, kPNGSignature))
            || (shot->mediaType == "image/jpeg" && !startsWith(shot->data, kJPEGSignature)))
            details.push_back({ "screenshot.data", "media_type_mismatch",
                "screenshot.data is not an image of the declared media_type" });
        // A separate test, not part of the chain above, so bad data and a bad type are both
        // reported: an empty image/gif gives two entries.
        if (shot->mediaType != "image/png" && shot->mediaType != "image/jpeg")
            details.push_back({ "screenshot.media_type", "invalid_enum",
                "screenshot.media_type must be image/png or image/jpeg" });
    }

    if (const auto &editor = request.editorContext) {
        // A NUL byte would end the path early in C string functions, so it is refused along with
        // bad lengths.
        if (editor->filePath.empty() || editor->filePath.size() > kMaxFilePathBytes
            || editor->filePath.find('\0') != std::string::npos)
            details.push_back({ "editor_context.file_path", "invalid", "file_path must be 1 to 1024 bytes" });
        if (editor->languageId.empty() || editor->languageId.size() > kMaxLanguageIdBytes)
            details.push_back(
                { "editor_context.language_id", "invalid", "language_id must be 1 to 64 bytes" });
        if (editor->content.size() > kMaxContentBytes)
            details.push_back(
                { "editor_context.content", "too_long", "content must be at most 200000 bytes" });
        // A missing selection is fine; only one that is present has to be a valid range.
        if (editor->selection && !validRange(*editor->selection))
            details.push_back({ "editor_context.selection", "invalid_range",
                "selection must satisfy 1 <= start_line <= end_line" });
        if (const auto &diagnostics = editor->diagnostics) {
            if (diagnostics->size() > kMaxDiagnostics)
                details.push_back(
                    { "editor_context.diagnostics", "too_many", "at most 100 diagnostics are accepted" });
            for (const auto &d : *diagnostics) {
                if (!validDiagnostic(d)) {
                    details.push_back({ "editor_context.diagnostics", "invalid_item",
                        "a diagnostic has an invalid severity, range, message or source" });
                    // One entry is enough: it names the list and not the item, so more would only
                    // repeat it.
                    break;
                }
            }
        }
    }
    return details;
}

// Gives UTC with a trailing Z. The fraction is as short as its value allows and is left out when
// zero.
std::string formatTime(session::Time time)
{
    const auto since = time.time_since_epoch();
    // floor rounds toward the past, so the remainder is never negative. A time 0.25 seconds before
    // the epoch gives second -1 and 750,000,000 nanoseconds; duration_cast would give second 0 and
    // a negative remainder.
    auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count();
    const std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm utc {};
    // Fills the local struct, unlike gmtime, whose shared buffer another thread could overwrite.
    gmtime_r(&t, &utc);
    char buffer[64];
    std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
    std::string out(buffer, n);
    if (nanos > 0) {
        char fraction[32];
        // Padding to nine digits keeps the place value: 250 ms prints as .250000000 and is trimmed
        // to .25, and 5 ms ends up as .005.
        std::snprintf(fraction, sizeof fraction, ".%09lld", static_cast<long long>(nanos));
        std::string f = fraction;
        // Stops before the dot, because nanos > 0 guarantees a digit other than zero.
        while (f.back() == '0')
            f.pop_back();
        out += f;
    }
    return out + "Z";
}

wire::Session toSessionResponse(const session::Session &s)
{
    return wire::Session { s.id.canonical(), s.level, s.spokenLanguage, formatTime(s.createdAt) };
}

wire::Turn toTurnResponse(const session::Turn &turn)
{
    wire::Turn out;
    out.id = turn.id.canonical();
    out.sessionId = turn.sessionId.canonical();
    out.status = turn.status;
    out.reply = turn.reply;
    out.notes = turn.notes;
    for (const auto &r : turn.toolRequests) {
        // The session type marks an unused path, query or glob with an empty string, while on the
        // wire it is left unset. The service's own file list lookup, for example, goes out with
        // all three unset.
        const auto optional
            = [](const std::string &v) { return v.empty() ? std::nullopt : std::optional<std::string>(v); };
        out.toolRequests.push_back(
            wire::ToolRequest { r.id, r.name, optional(r.path), optional(r.query), optional(r.glob) });
    }
    for (const auto &a : turn.actions) {
        wire::EditorAction action { a.kind, a.filePath, { a.range.startLine, a.range.endLine }, a.message, {},
            {} };
        // Other kinds leave both texts unset. For an edit they are set even when empty, so a
        // proposal to delete text still carries its empty new text.
        if (a.kind == session::ActionKind::ProposeEdit) {
            action.newText = a.newText;
            action.originalText = a.originalText;
        }
        out.actions.push_back(std::move(action));
    }
    for (const auto &n : turn.annotations)
        out.annotations.push_back(wire::ScreenAnnotation { n.shape, n.x, n.y, n.width, n.height, n.text });
    out.createdAt = formatTime(turn.createdAt);
    return out;
}

// Turns a service error into a status and a fixed text. The error's own message is not sent to the
// client.
void writeServiceError(httpapi::Context &ctx, const Error &error)
{
    struct Row
    {
        const Sentinel *sentinel;
        int status;
        std::string_view code;
        std::string_view message;
    };
    // Searched from the top, and the first sentinel the error matches wins. Truncated, empty and
    // mismatched model answers share one code, since the client's next move is the same: try
    // again.
    static const Row kRows[] = {
        { &ErrInvalidRequest, 400, "invalid_request", "request does not match the contract" },
        { &ErrSessionNotFound, 404, "not_found", "session not found" },
        { &ErrTurnNotFound, 404, "not_found", "turn not found or no longer waiting for tool results" },
        { &ErrVoiceNotConfigured, 503, "voice_not_configured", "voice is not configured on this backend" },
        { &ErrVoiceRequestFailed, 502, "voice_unavailable", "the voice service is unavailable right now" },
        { &ErrProviderRateLimited, 502, "tutor_rate_limited",
            "the nubo is busy right now, try again in a moment" },
        { &ErrProviderDeclined, 502, "tutor_refused", "the nubo could not answer that request" },
        { &ErrResponseTruncated, 502, "tutor_invalid_response",
            "the nubo gave an unusable answer, try again" },
        { &ErrEmptyResponse, 502, "tutor_invalid_response", "the nubo gave an unusable answer, try again" },
        { &ErrSchemaMismatch, 502, "tutor_invalid_response", "the nubo gave an unusable answer, try again" },
        { &ErrProviderRequestFailed, 502, "tutor_unavailable", "the nubo is unavailable right now" },
    };
    for (const Row &row : kRows) {
        if (error.is(*row.sentinel)) {
            httpapi::writeError(ctx, row.status, row.code, row.message);
            return;
        }
    }
    // Errors without a row end up here, so a new sentinel needs a row to get a status of its own.
    httpapi::writeError(ctx, 500, "internal_error", "internal error");
}

// Each callable captures its own shared_ptr, which keeps the service alive as long as any of them
// exists.
EndpointSet newEndpointSet(std::shared_ptr<Service> service)
{
    EndpointSet set;
    set.createSession = [service](const Context &ctx, const CreateSessionEndpointRequest &r) {
        return service->createSession(ctx, r.level, r.spokenLanguage);
    };
    set.getSession = [service](const Context &ctx, const GetSessionEndpointRequest &r) {
        return service->getSession(ctx, r.sessionId);
    };
    // The endpoint request is handed on whole, as it serves directly as the service's input.
    set.createTurn = [service](const Context &ctx, const CreateTurnEndpointRequest &r) {
        return service->createTurn(ctx, r);
    };
    // `r` is const, so the results are copied into the by-value parameter; the service may then
    // move content out of its copy.
    set.submitToolResults = [service](const Context &ctx, const SubmitToolResultsEndpointRequest &r) {
        return service->submitToolResults(ctx, r.sessionId, r.turnId, r.results);
    };
    set.createRealtimeCredentials
        = [service](const Context &ctx, const CreateRealtimeCredentialsEndpointRequest &r) {
              return service->createRealtimeCredentials(ctx, r.sessionId);
          };
    return set;
}

// Each handler writes its own answer and returns nullopt, on success as on failure.
void newHTTPHandler(server::Router::Group &api, EndpointSet endpoints)
{
    // One read-only set shared by the handlers. They run after this function has returned, so a
    // reference to `endpoints` would dangle.
    auto e = std::make_shared<const EndpointSet>(std::move(endpoints));
    auto sessions = api.group("/v1/sessions");

    sessions.add("POST", "", [e](httpapi::Context &ctx) -> httpapi::Outcome {
        auto request = decodeStrict<wire::CreateSessionRequest>(ctx);
        if (!request)
            return std::nullopt;
        // The service checks the level too, but with a general error; checking here lets the
        // answer name the field and the accepted values.
        if (!session::Level::valid(request->learnerLevel)) {
            httpapi::invalid(ctx,
                { { "learner_level", "invalid_enum",
                    "learner_level must be beginner, intermediate or advanced" } });
            return std::nullopt;
        }
        // The service stores the language as given, so its form has to be checked here.
        if (!isSpokenLanguage(request->spokenLanguage)) {
            httpapi::invalid(ctx,
                { { "spoken_language", "invalid_format", "spoken_language must look like pt-BR or en" } });
            return std::nullopt;
        }
        auto created = e->createSession(ctx.cancel(), { request->learnerLevel, request->spokenLanguage });
        if (!created)
            writeServiceError(ctx, created.error());
        else
            writeRecord(ctx, 201, toSessionResponse(created.value()));
        return std::nullopt;
    });

    sessions.add("GET", "/:session_id", [e](httpapi::Context &ctx) -> httpapi::Outcome {
        GetSessionEndpointRequest request;
        if (!sessionIDParam(ctx, "session_id", request.sessionId))
            return std::nullopt;
        auto found = e->getSession(ctx.cancel(), request);
        if (!found)
            writeServiceError(ctx, found.error());
        else
            writeRecord(ctx, 200, toSessionResponse(found.value()));
        return std::nullopt;
    });

    sessions.add("POST", "/:session_id/turns", [e](httpapi::Context &ctx) -> httpapi::Outcome {
        CreateTurnEndpointRequest input;
        // Comes before decodeStrict, so a bad id is answered without reading a body that may hold
        // a screenshot.
        if (!sessionIDParam(ctx, "session_id", input.sessionId))
            return std::nullopt;
        auto request = decodeStrict<wire::CreateTurnRequest>(ctx);
        if (!request)
            return std::nullopt;
        if (auto details = validateTurn(*request); !details.empty()) {
            httpapi::invalid(ctx, details);
            return std::nullopt;
        }
        // The trimmed text is what the model gets and the history keeps.
        input.utterance = std::string(trimSpace(request->utterance));
        if (request->screenshot)
            input.screenshot
                = session::Screenshot { request->screenshot->mediaType, request->screenshot->data };
        if (request->editorContext)
            input.editor = toEditorContext(*request->editorContext);
        input.workspaceAccess = request->workspaceAccess;
        // Editor context implies a connected editor, whatever the client's flag says; the flag
        // counts only when no context was sent.
        input.editorConnected = request->editorContext ? true : request->editorConnected;
        // A completed turn and one that still needs lookups are both answered with 200; the client
        // tells them apart by the record's status.
        auto turn = e->createTurn(ctx.cancel(), input);
        if (!turn)
            writeServiceError(ctx, turn.error());
        else
            writeRecord(ctx, 200, toTurnResponse(turn.value()));
        return std::nullopt;
    });

    sessions.add(
        "POST", "/:session_id/turns/:turn_id/tool-results", [e](httpapi::Context &ctx) -> httpapi::Outcome {
            SubmitToolResultsEndpointRequest input;
            // `||` stops at the first bad id, so a single error is written even when both are bad.
            if (!sessionIDParam(ctx, "session_id", input.sessionId)
                || !sessionIDParam(ctx, "turn_id", input.turnId))
                return std::nullopt;
            auto request = decodeStrict<wire::SubmitToolResultsRequest>(ctx);
            if (!request)
                return std::nullopt;
            // Only size and form are checked in this route. Whether the ids match the turn's
            // lookups is decided by the service, which holds the waiting turn.
            if (request->results.empty() || request->results.size() > kMaxToolResults) {
                httpapi::invalid(ctx, { { "results", "invalid_length", "results must hold 1 to 16 items" } });
                return std::nullopt;
            }
            for (const auto &r : request->results) {
                if (r.id.empty() || r.content.size() > kMaxToolResultBytes) {
                    httpapi::invalid(ctx,
                        { { "results", "invalid_item",
                            "each result needs an id and at most 200000 bytes of content" } });
                    return std::nullopt;
                }
            }
            // A second loop, so contents are moved out only after every item has passed.
            for (auto &r : request->results)
                input.results.push_back(
                    session::ToolResult { std::move(r.id), std::move(r.content), r.isError });
            auto turn = e->submitToolResults(ctx.cancel(), input);
            if (!turn)
                writeServiceError(ctx, turn.error());
            else
                writeRecord(ctx, 200, toTurnResponse(turn.value()));
            return std::nullopt;
        });

    sessions.add("POST", "/:session_id/realtime", [e](httpapi::Context &ctx) -> httpapi::Outcome {
        CreateRealtimeCredentialsEndpointRequest request;
        if (!sessionIDParam(ctx, "session_id", request.sessionId))
            return std::nullopt;
        auto credentials = e->createRealtimeCredentials(ctx.cancel(), request);
        if (!credentials) {
            writeServiceError(ctx, credentials.error());
            return std::nullopt;
        }
        const auto &c = credentials.value();
        // The answer carries a client secret, so caches are told not to store it. The header is
        // set before writeRecord writes the response.
        ctx.response().setHeader("Cache-Control", "no-store");
        writeRecord(ctx, 200, wire::RealtimeCredentials { c.clientSecret, c.expiresAt, c.model, c.url });
        return std::nullopt;
    });
}

} // namespace nubo::tutoring
