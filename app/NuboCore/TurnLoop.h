#pragma once

#include "BackendClient.h"
#include "LookupRunner.h"

#include <nubo/wire/Records.h>

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

namespace nubo {

// Runs one tutor turn to its end: creates it, then answers each round of project lookups until
// the backend no longer asks for any.
namespace TurnLoop {

// Lookup rounds posted per turn before the loop gives up with `lookupLoop`.
constexpr int kMaxRounds = 16;

struct Question
{
    std::string sessionId;
    std::string utterance;
    std::optional<wire::Screenshot> screenshot;
    std::optional<wire::EditorContext> editorContext;
    bool workspaceAccess = false;
    bool editorConnected = false;
};

// The turn as last answered, whose status is not "requires_tools". Throws the client's
// BackendError; `badResponse` when the backend asks for tools but names none, `lookupLoop` after
// kMaxRounds postings that still require tools. `lookups` must outlive the returned task.
QCoro::Task<wire::Turn> ask(BackendClient client, Question question, LookupRunner &lookups);

} // namespace TurnLoop
} // namespace nubo
