#pragma once
// The backend's own records of a tutoring session and of everything a turn carries, and the
// interface of the session store. The HTTP layer converts these to and from the wire records.

#include "session/context.h"
#include "session/uuid.h"
#include "tutoring/errors.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nubo::session {

using Time = std::chrono::system_clock::time_point;

// String-valued kinds: the records hold the text, these name the known values.
struct Level
{
    static constexpr std::string_view Beginner = "beginner";
    static constexpr std::string_view Intermediate = "intermediate";
    static constexpr std::string_view Advanced = "advanced";
    // True for exactly the three levels (case-sensitive).
    static bool valid(std::string_view level)
    {
        return level == Beginner || level == Intermediate || level == Advanced;
    }
};

struct ActionKind
{
    static constexpr std::string_view HighlightLines = "highlight_lines";
    static constexpr std::string_view AddComment = "add_comment";
    static constexpr std::string_view ProposeEdit = "propose_edit";
    static constexpr std::string_view OpenFile = "open_file";
};

struct ToolName
{
    static constexpr std::string_view ListFiles = "list_files";
    static constexpr std::string_view ReadFile = "read_file";
    static constexpr std::string_view SearchCode = "search_code";
};

struct TurnStatus
{
    static constexpr std::string_view RequiresTools = "requires_tools";
    static constexpr std::string_view Completed = "completed";
};

struct Exchange
{
    std::string utterance;
    std::string reply;
    bool operator==(const Exchange &) const = default;
};

struct LineRange
{
    std::int64_t startLine = 0; // 1-based, inclusive
    std::int64_t endLine = 0;
    bool operator==(const LineRange &) const = default;
};

struct Screenshot
{
    std::string mediaType;
    std::vector<std::uint8_t> data;
    bool operator==(const Screenshot &) const = default;
};

struct ToolResult
{
    std::string id; // the id of the request it answers
    std::string content;
    bool isError = false;
    bool operator==(const ToolResult &) const = default;
};

// Bounds of the remembered file texts, in bytes: each file and all of them together.
inline constexpr std::size_t kMemoryBudgetBytes = 150'000;

// What the tutor learned about the learner's project in earlier turns of a session.
struct Memory
{
    std::string fileList; // the last full listing, as the app returned it
    std::map<std::string, std::string> files; // workspace-relative path -> file text
    std::vector<std::string> order; // the paths of `files`, oldest first

    // Stores `text` under `path` as the newest file and evicts the oldest others until the total
    // is within the budget. A text over the budget is not remembered (an older copy stays).
    void rememberFile(const std::string &path, std::string text);

    bool operator==(const Memory &) const = default;
};

struct Diagnostic
{
    LineRange range;
    std::string severity;
    std::string message;
    std::string source; // empty when none
    bool operator==(const Diagnostic &) const = default;
};

struct ToolRequest
{
    std::string id; // the provider's call id, or "prefetch_file_list"
    std::string name; // a ToolName text; the model may name other tools
    std::string path; // the three below are empty when not given
    std::string query;
    std::string glob;
    bool operator==(const ToolRequest &) const = default;
};

struct EditorContext
{
    std::string filePath;
    std::string languageId;
    std::string content;
    std::optional<LineRange> selection;
    std::vector<Diagnostic> diagnostics;
    bool operator==(const EditorContext &) const = default;
};

struct Session
{
    Uuid id;
    std::string level; // a Level text
    std::string spokenLanguage;
    Time createdAt; // UTC
    std::vector<Exchange> history; // oldest first
    Memory memory;
    bool operator==(const Session &) const = default;
};

struct ScreenAnnotation
{
    std::string shape;
    std::int64_t x = 0; // the 0..1000 grid
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string text;
    bool operator==(const ScreenAnnotation &) const = default;
};

struct EditorAction
{
    std::string kind; // an ActionKind text
    std::string filePath;
    LineRange range;
    std::string message;
    std::string newText; // "propose_edit" only
    std::string originalText; // "propose_edit" only
    bool operator==(const EditorAction &) const = default;
};

struct Turn
{
    Uuid id;
    Uuid sessionId;
    std::string status; // a TurnStatus text
    std::vector<ToolRequest> toolRequests;
    std::string reply;
    std::string notes;
    std::vector<EditorAction> actions;
    std::vector<ScreenAnnotation> annotations;
    Time createdAt; // UTC
    bool operator==(const Turn &) const = default;
};

// The session store. Everything goes in and comes out as a copy; nothing is shared with callers.
class Repository
{
public:
    virtual ~Repository() = default;

    virtual Error create(const Context &ctx, const Session &session) = 0;
    // A copy of the session, or ErrSessionNotFound.
    virtual Result<Session> get(const Context &ctx, const Uuid &id) const = 0;
    // Appends to the history and keeps only the last `limit` exchanges when `limit` > 0.
    virtual Error appendExchange(const Context &ctx, const Uuid &id, Exchange exchange, std::int64_t limit)
        = 0;
    // Runs `change` on the stored memory under the store's exclusive lock; `change` must not call the store.
    virtual Error updateMemory(
        const Context &ctx, const Uuid &id, const std::function<void(Memory &)> &change)
        = 0;
};

} // namespace nubo::session
