#pragma once
// What the editor answered to the bridge's requests. Each type has a fixed "no answer" value that
// the bridge gives back when no window is connected, the window is silent, or the bridge stops.

#include <nubo/wire/Records.h>

#include <optional>
#include <string>

namespace nubo {

// The answer to a context request.
struct EditorReply
{
    // Whether a window answered. A window that was asked and stayed silent (or a bridge that stopped
    // before it answered) is told apart from no window at all: the editor may then be showing
    // something the learner would not want captured.
    enum class Outcome { NoWindow, Answered, NoAnswer };

    std::optional<wire::EditorContext> context;
    std::optional<std::string> reason; // "secrets_file": the open file holds secrets
    Outcome outcome = Outcome::NoWindow;

    static EditorReply none() { return {}; }
    static EditorReply noAnswer() { return { std::nullopt, std::nullopt, Outcome::NoAnswer }; }
    bool isSensitive() const { return reason && *reason == "secrets_file"; }
    bool operator==(const EditorReply &) const = default;
};

// The answer to an apply-edit request.
struct EditResult
{
    bool applied = false;
    std::optional<std::string> reason;
    bool operator==(const EditResult &) const = default;
};

// The answer to an open-file request.
struct OpenResult
{
    bool opened = false;
    std::optional<std::string> path;
    bool operator==(const OpenResult &) const = default;
};

} // namespace nubo
