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
    std::optional<wire::EditorContext> context;
    std::optional<std::string> reason; // "secrets_file": the open file holds secrets

    static EditorReply none() { return {}; }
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
