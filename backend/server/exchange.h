#pragma once
// What every connection does with one request between its parsed head and the bytes of its
// answer, whether the bytes come from a socket or from memory: the framing checks made before any
// route runs, the split of the target, the router call and the answer's serialisation.

#include "server/router.h"

#include <boost/beast/http/message.hpp>
#include <boost/system/error_code.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace nubo::server {

using RequestHead = boost::beast::http::request_header<>;

// The status of a head that could not be parsed: 431 for a header block over the limit, 400 for
// anything malformed; nullopt when the peer just went away or timed out.
std::optional<int> statusForHeadError(const boost::system::error_code &ec);

// Only one Transfer-Encoding header whose value is exactly "chunked" is read: another coding is
// 501, anything malformed (two headers, a length beside it, no valid coding list) is 400. Either
// ends the connection, since the body's end can no longer be told.
std::optional<int> transferCodingProblem(const RequestHead &head);

// The whole answer (the error envelope, "Connection: close") to a request refused before routing.
std::string refusalAnswer(int status, const std::string &peerIP);

struct Target
{
    std::string rawPath;
    std::string path; // percent escapes decoded
    std::string rawQuery;
};

// An origin-form or absolute-form target; nullopt when it is neither or an escape is malformed.
std::optional<Target> parseTarget(std::string_view target);

bool expectsContinue(const RequestHead &head);

// Runs the request through the router; a fault of the frame itself still gets an answer.
void runRouter(const Router &router, httpapi::Context &ctx);

std::string serializeAnswer(const httpapi::Response &response, bool head, bool close, bool keepAlive10);

} // namespace nubo::server
