#pragma once
// The backend's one error envelope and the JSON answer writer shared by every route.

#include "httpapi/context.h"

#include <nlohmann/json.hpp>
#include <nubo/wire/Records.h>

#include <string>
#include <string_view>
#include <vector>

namespace nubo::httpapi {

using ErrorResponse = wire::APIErrorBody;
using FieldError = wire::FieldError;

// The standard reason phrase of a status ("Request Entity Too Large" for 413).
std::string_view reasonPhrase(int status);

// Writes one JSON document and a newline as the answer ("application/json"), indented by two
// spaces when the query holds `pretty`. Texts that are not valid UTF-8 are replaced, never refused.
void writeJSON(Context &ctx, int status, const nlohmann::ordered_json &document);
void writeJSON(Context &ctx, int status, const nlohmann::json &document);

// The request id of the exchange: the response's "X-Request-Id", else the request's, else a new
// random UUID; the response header is set to it.
std::string ensureRequestID(Context &ctx);

void writeError(Context &ctx, int status, std::string_view code, std::string_view message,
    const std::vector<FieldError> &details = {});

// 400 "invalid_request" "request does not match the contract" with the field details.
void invalid(Context &ctx, const std::vector<FieldError> &details);

// Answers a failure that no handler answered itself, unless the answer is already written.
void errorHandler(const Failure &failure, Context &ctx);

// The envelope's code for a status of the framework's own errors.
std::string_view codeForStatus(int status);

} // namespace nubo::httpapi
