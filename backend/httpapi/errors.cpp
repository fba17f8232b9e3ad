/*
 * Writes JSON answers and the error envelope into the response held by the context. Successes and
 * errors alike end in one writer that marks the response as committed, and the final error handler
 * checks that mark so that it does not overwrite an answer. An error settles the request id first,
 * so the envelope and the response header carry the same one.
 */
#include "httpapi/errors.h"

#include <boost/beast/http/status.hpp>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace nubo::httpapi {
namespace {

constexpr std::string_view kRequestIDHeader = "X-Request-Id";

// A template, so that both JSON types share it without conversion: the ordered one keeps insertion
// order, the plain one sorts its keys.
template<class Json> void writeDocument(Context &ctx, int status, const Json &document)
{
    // An indent of -1 gives compact output. The presence of the parameter is enough, so
    // `pretty=false` indents too.
    const int indent = ctx.hasQueryParam("pretty") ? 2 : -1;
    Response &response = ctx.response();
    response.status = status;
    response.setHeader("Content-Type", "application/json");
    // The replacing handler matters because `dump` would otherwise throw on invalid UTF-8.
    response.body = document.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
    response.body.push_back('\n');
    response.committed = true;
}

std::string randomUUID()
{
    std::array<unsigned char, 16> b {};
    if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1)
        throw std::runtime_error("no secure random bytes for a request id");
    // These two bytes carry the version (4) and variant bits of a random UUID: 0xAB becomes 0x4B
    // in the first, 0xFF becomes 0xBF in the second.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    // Holds 32 hex digits, 4 hyphens and the terminator.
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
        b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

} // namespace

std::string_view reasonPhrase(int status)
{
    // Fixed here so that the text does not depend on the library's wording.
    if (status == 413)
        return "Request Entity Too Large";
    const auto text = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
    return std::string_view(text.data(), text.size());
}

void writeJSON(Context &ctx, int status, const nlohmann::ordered_json &document)
{
    writeDocument(ctx, status, document);
}

void writeJSON(Context &ctx, int status, const nlohmann::json &document)
{
    writeDocument(ctx, status, document);
}

// The id is copied before `setHeader` runs, since that call erases the entry the view points into.
// Later calls find the header and return the same id.
std::string ensureRequestID(Context &ctx)
{
    std::string id;
    if (auto fromResponse = ctx.response().header(kRequestIDHeader); fromResponse && !fromResponse->empty())
        id = std::string(*fromResponse);
    else if (auto fromRequest = ctx.header(kRequestIDHeader); fromRequest && !fromRequest->empty())
        id = std::string(*fromRequest);
    else
        id = randomUUID();
    ctx.response().setHeader(kRequestIDHeader, id);
    return id;
}

void writeError(Context &ctx, int status, std::string_view code, std::string_view message,
    const std::vector<FieldError> &details)
{
    nlohmann::ordered_json body;
    body["code"] = code;
    body["message"] = message;
    body["request_id"] = ensureRequestID(ctx);
    // `details` is left out entirely when there are none, rather than sent as an empty list.
    if (!details.empty()) {
        auto &list = body["details"] = nlohmann::ordered_json::array();
        for (const auto &d : details)
            list.push_back({ { "field", d.field }, { "code", d.code }, { "message", d.message } });
    }
    writeJSON(ctx, status, body);
}

void invalid(Context &ctx, const std::vector<FieldError> &details)
{
    writeError(ctx, 400, "invalid_request", "request does not match the contract", details);
}

std::string_view codeForStatus(int status)
{
    switch (status) {
    case 400:
        return "invalid_request";
    case 401:
        return "unauthorized";
    case 404:
        return "not_found";
    case 405:
        return "method_not_allowed";
    case 413:
        return "payload_too_large";
    case 429:
        return "rate_limited";
    default:
        // For example, 503 gives "internal_error" and 409 gives "request_failed".
        return status >= 500 ? "internal_error" : "request_failed";
    }
}

// A failure without an HTTP status is answered as 500. Its text is not passed on; the client sees
// only the code and the reason phrase.
void errorHandler(const Failure &failure, Context &ctx)
{
    if (ctx.response().committed)
        return;
    const int status = failure.httpStatus.value_or(500);
    writeError(ctx, status, codeForStatus(status), reasonPhrase(status));
}

} // namespace nubo::httpapi
