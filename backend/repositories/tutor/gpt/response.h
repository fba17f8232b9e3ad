#pragma once
// Reading the provider's answer to one model step. Everything from the provider is read in the
// wire library's provider mode: keys matched without regard to case, unknown keys ignored, missing
// keys empty. The output items are also kept as the exact JSON text they arrived in, so that the
// next step can send them back unchanged (encrypted reasoning included).

#include "repositories/tutor/tutor.h"
#include "tutoring/errors.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nubo::tutor::gpt {

struct Response
{
    std::string status;
    bool incomplete = false; // "status" is "incomplete"
    std::string incompleteReason; // "incomplete_details"."reason", empty when absent
    std::vector<std::string> output; // each item's JSON text as received
    Usage usage;
};

// The body of a 200 answer, or none when it is not a response object.
std::optional<Response> decodeResponse(std::string_view body);

// Walks the output of a decoded answer that is not incomplete: appends every item to the
// transcript, then gives the tool requests, or the reply, or the sentinel the answer amounts to.
Result<Step> readOutput(const Response &response, std::vector<std::string> &transcript);

// The whole reply handling of one answer body: decode, incomplete status, output. Usage is set as
// soon as the body decodes.
Result<Step> readAnswer(std::string_view body, std::vector<std::string> &transcript, Usage &usage);

} // namespace nubo::tutor::gpt
