#pragma once
// The seam at which the tutoring service asks the reasoning model for one step of a turn.

#include "session/session.h"

#include <any>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nubo::tutor {

struct Request
{
    std::string level; // a session::Level text
    std::string spokenLanguage;
    std::vector<session::Exchange> history;
    std::string utterance;
    std::optional<session::Screenshot> screenshot;
    std::optional<session::EditorContext> editor;
    bool workspaceAccess = false;
    bool editorConnected = false;
    session::Memory memory;
};

struct Conversation
{
    Request request;
    // The answers to the previous step's lookups, set before each step.
    std::vector<session::ToolResult> toolResults;
    // Owned by the tutor implementation; empty before the first step of a turn.
    std::any state;
};

struct Reply
{
    std::string text;
    std::string notes;
    std::vector<session::EditorAction> actions;
    std::vector<session::ScreenAnnotation> annotations;
};

// Exactly one of the two is filled on success.
struct Step
{
    std::optional<Reply> reply;
    std::vector<session::ToolRequest> toolRequests;
};

struct Usage
{
    std::int64_t inputTokens = 0; // 0 when unknown
    std::int64_t outputTokens = 0;
};

// A step, the tokens it used (also when it failed) and its error.
struct StepOutcome
{
    Step step;
    Usage usage;
    Error error;
};

class Tutor
{
public:
    virtual ~Tutor() = default;
    // Creates or extends `conversation.state`.
    virtual StepOutcome advance(const Context &ctx, Conversation &conversation) = 0;
};

// Each LF-separated piece as "%4d| %s\n" (a text ending in LF gets a last empty numbered line).
std::string numberLines(std::string_view text);

} // namespace nubo::tutor
