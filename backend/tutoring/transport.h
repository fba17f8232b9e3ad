#pragma once
// The HTTP transport of the tutoring service: the five session routes, strict reading of request
// bodies, the field checks with their details, the mapping between wire records and the service's
// records, and the sentinel errors' statuses and codes.

#include "httpapi/context.h"
#include "httpapi/errors.h"
#include "server/router.h"
#include "session/session.h"
#include "tutoring/service.h"

#include <nubo/wire/Records.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nubo::tutoring {

// What each handler hands to its endpoint function.
struct CreateSessionEndpointRequest
{
    std::string level;
    std::string spokenLanguage;
};
struct GetSessionEndpointRequest
{
    session::Uuid sessionId;
};
using CreateTurnEndpointRequest = CreateTurnInput;
struct SubmitToolResultsEndpointRequest
{
    session::Uuid sessionId;
    session::Uuid turnId;
    std::vector<session::ToolResult> results;
};
struct CreateRealtimeCredentialsEndpointRequest
{
    session::Uuid sessionId;
};

// The service's five operations as endpoint functions.
struct EndpointSet
{
    std::function<Result<session::Session>(const Context &, const CreateSessionEndpointRequest &)>
        createSession;
    std::function<Result<session::Session>(const Context &, const GetSessionEndpointRequest &)> getSession;
    std::function<Result<session::Turn>(const Context &, const CreateTurnEndpointRequest &)> createTurn;
    std::function<Result<session::Turn>(const Context &, const SubmitToolResultsEndpointRequest &)>
        submitToolResults;
    std::function<Result<voice::Credentials>(
        const Context &, const CreateRealtimeCredentialsEndpointRequest &)>
        createRealtimeCredentials;
};

EndpointSet newEndpointSet(std::shared_ptr<Service> service);

// Registers the session routes in the sub-group "/v1/sessions" of the API group.
void newHTTPHandler(server::Router::Group &api, EndpointSet endpoints);

inline constexpr std::string_view kDefaultSpokenLanguage = "pt-BR";

// Every problem of a turn request, in table order.
std::vector<httpapi::FieldError> validateTurn(const wire::CreateTurnRequest &request);
bool isSpokenLanguage(std::string_view text);

wire::Session toSessionResponse(const session::Session &session);
wire::Turn toTurnResponse(const session::Turn &turn);

// RFC 3339 in UTC with up to nine fractional digits, trailing zeros dropped.
std::string formatTime(session::Time time);

// Answers a service failure with its status and code.
void writeServiceError(httpapi::Context &ctx, const Error &error);

} // namespace nubo::tutoring
