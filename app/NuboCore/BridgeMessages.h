#pragma once
// The editor bridge's message set: reading what an editor window sends and writing what the app
// sends. Pure functions over JSON values, so the bridge's state machine stays small and every
// reader can be fuzzed on its own.

#include "EditorReply.h"

#include <nubo/wire/Records.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nubo::BridgeMessages {

using Json = nlohmann::json;

inline constexpr std::size_t kMinNonceCharacters = 32;
inline constexpr std::size_t kMaxNonceCharacters = 128;
inline constexpr std::size_t kMaxLabelCharacters = 200;

inline constexpr std::string_view kNoLookupAnswer = "The editor did not answer the lookup.";
inline constexpr std::string_view kNoEditAnswer = "The editor did not answer.";
// Given by the app itself when it has no editor bridge to ask.
inline constexpr std::string_view kEditorNotConnected = "The editor is not connected.";
inline constexpr std::string_view kPathRefused
    = "The path was refused: lookups may only name paths inside the project (no absolute path, no \"..\").";

// One text message as a JSON object; anything else (invalid JSON, an array, a number...) is none.
std::optional<Json> parseObject(std::string_view text);

// The message's "type" when it is a text.
std::optional<std::string> typeOf(const Json &message);

// A valid "hello": protocol exactly the integer 1 and a nonce of 32 to 128 user-perceived
// characters. Gives the nonce.
std::optional<std::string> helloNonce(const Json &message);
// The "proof" of an "auth" message when it is a text.
std::optional<std::string> authProof(const Json &message);
// The "workspace" label of an "auth" message, cut to 200 characters; empty when absent or not text.
std::string authWorkspace(const Json &message);
// True exactly when a "focus" message says "focused": true.
bool focusGained(const Json &message);

struct WorkspaceReport
{
    bool granted = false;
    std::string name;
};
// A "workspace" message: a mistyped or missing value counts as false or empty.
WorkspaceReport workspaceReport(const Json &message);

// "editor_context", "workspace_response", "edit_result" or "open_result".
bool isReplyType(std::string_view type);
// The "request_id" when it is a text.
std::optional<std::string> requestId(const Json &message);

// Reading the replies; `reply` is none when no answer came.
EditorReply readContextReply(std::optional<Json> reply);
wire::ToolResult readToolReply(const std::string &requestIdOfTool, const std::optional<Json> &reply);
EditResult readEditReply(const std::optional<Json> &reply);
OpenResult readOpenReply(const std::optional<Json> &reply);

// A path or glob that stays inside the project: not absolute (no leading "/" or "\", no drive
// letter, no "~"), and no ".." piece between separators.
bool isProjectRelative(std::string_view path);
// Whether a lookup's path and glob both stay inside the project.
bool toolStaysInProject(const wire::ToolRequest &tool);
// The error result given instead of sending a lookup that names a path outside the project.
wire::ToolResult refusedTool(const wire::ToolRequest &tool);

// The app's messages.
Json welcome(const std::string &proof, const std::string &nonce);
Json ready();
Json language(const std::string &tag);
Json getEditorContext();
Json setWorkspaceAccess(bool granted);
Json clearActions();
// Messages that carry records; none when a record cannot be written (a text that is not UTF-8).
std::optional<Json> workspaceRequest(const wire::ToolRequest &tool);
std::optional<Json> withAction(
    std::string_view type, const wire::EditorAction &action); // apply_edit, open_file, show_diff
// Actions whose file path leaves the project are left out of the list.
std::optional<Json> applyActions(const std::vector<wire::EditorAction> &actions);

// Compact UTF-8 text of a message.
std::string serialize(const Json &message);

} // namespace nubo::BridgeMessages
