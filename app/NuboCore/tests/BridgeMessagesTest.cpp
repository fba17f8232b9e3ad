/*
 * Checks the functions that turn JSON from the editor into typed values, those that build messages
 * for it, and the gate that judges the raw bytes of an upgrade request. Input is treated as
 * untrusted: a field of the wrong type is not converted but counts as absent or false, and a
 * missing reply becomes a fixed fallback value. Paths and globs pass one shared project check,
 * used for tool requests and editor actions alike. The tests are mostly tables of input and
 * expected result, and they keep no state between them.
 */
#include <NuboCore/BridgeMessages.h>
#include <NuboCore/UpgradeGate.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace nubo;
namespace BM = BridgeMessages;
using Json = nlohmann::json;

// Joins copies of a piece of UTF-8, so the count is in pieces and not bytes: 32 times the
// three-byte accented e gives 96 bytes. Zero or fewer times gives an empty string.
std::string repeat(const std::string &piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Valid JSON of another kind is refused just like broken text, and so is an object with something
// after it. The refusal is an empty result, not an exception.
TEST(BridgeMessages, ParseObjectTakesOnlyObjects)
{
    EXPECT_TRUE(BM::parseObject(R"({"type":"focus"})"));
    for (const char *text : { "[1]", "\"x\"", "3", "null", "{", "", "{\"a\":1} x" })
        EXPECT_FALSE(BM::parseObject(text)) << text;
}

TEST(BridgeMessages, HelloNeedsProtocolOneAndANonceOf32To128Characters)
{
    // The shortest nonce allowed, used in the rows where some other field decides.
    const std::string ok(32, 'a');
    // Length is counted in user-perceived characters. 32 flags are 256 bytes and still pass the
    // limit of 128, while 31 accented letters are 62 scalars and still fall short of 32. The
    // protocol must be an integer in the JSON itself, since get<int>() of nlohmann would turn both
    // true and 1.0 into 1.
    struct Row
    {
        const char *name;
        Json message;
        bool valid;
    } rows[] = {
        { "32 ascii", { { "type", "hello" }, { "protocol", 1 }, { "nonce", ok } }, true },
        { "128 ascii", { { "type", "hello" }, { "protocol", 1 }, { "nonce", std::string(128, 'z') } }, true },
        { "31 ascii", { { "type", "hello" }, { "protocol", 1 }, { "nonce", std::string(31, 'a') } }, false },
        { "129 ascii", { { "type", "hello" }, { "protocol", 1 }, { "nonce", std::string(129, 'a') } },
            false },
        // e + combining acute: 64 scalars, 32 user-perceived characters.
        { "32 combined clusters",
            { { "type", "hello" }, { "protocol", 1 }, { "nonce", repeat("e\xCC\x81", 32) } }, true },
        { "32 flags",
            { { "type", "hello" }, { "protocol", 1 },
                { "nonce", repeat("\xF0\x9F\x87\xA7\xF0\x9F\x87\xB7", 32) } },
            true },
        { "31 clusters of 2 scalars",
            { { "type", "hello" }, { "protocol", 1 }, { "nonce", repeat("e\xCC\x81", 31) } }, false },
        { "129 two-byte", { { "type", "hello" }, { "protocol", 1 }, { "nonce", repeat("\xC3\xA9", 129) } },
            false },
        { "protocol 2", { { "type", "hello" }, { "protocol", 2 }, { "nonce", ok } }, false },
        { "protocol \"1\"", { { "type", "hello" }, { "protocol", "1" }, { "nonce", ok } }, false },
        { "protocol true", { { "type", "hello" }, { "protocol", true }, { "nonce", ok } }, false },
        { "protocol 1.0", { { "type", "hello" }, { "protocol", 1.0 }, { "nonce", ok } }, false },
        { "no protocol", { { "type", "hello" }, { "nonce", ok } }, false },
        { "nonce number", { { "type", "hello" }, { "protocol", 1 }, { "nonce", 12345 } }, false },
        { "no type", { { "protocol", 1 }, { "nonce", ok } }, false },
        { "type Hello", { { "type", "Hello" }, { "protocol", 1 }, { "nonce", ok } }, false },
    };
    for (const auto &row : rows)
        EXPECT_EQ(BM::helloNonce(row.message).has_value(), row.valid) << row.name;
}

TEST(BridgeMessages, AuthAndWindowReports)
{
    EXPECT_EQ(BM::authProof({ { "type", "auth" }, { "proof", "p" } }), "p");
    EXPECT_FALSE(BM::authProof({ { "type", "auth" }, { "proof", 5 } }));
    EXPECT_FALSE(BM::authProof({ { "type", "focus" }, { "proof", "p" } }));
    // An overlong workspace name is cut to 200 characters, not refused, and this reader does not
    // ask for a type field.
    EXPECT_EQ(BM::authWorkspace({ { "workspace", std::string(250, 'w') } }), std::string(200, 'w'));
    EXPECT_EQ(BM::authWorkspace({ { "workspace", repeat("\xC3\xA9", 201) } }), repeat("\xC3\xA9", 200));
    // Characters as the learner sees them: a letter with its accent, a flag of two scalars.
    EXPECT_EQ(BM::authWorkspace({ { "workspace", repeat("e\xCC\x81", 201) } }), repeat("e\xCC\x81", 200));
    // The leading x counts as one character, so 199 of the 200 flags fit. Each flag is a pair of
    // scalars, and the cut must not split one.
    EXPECT_EQ(BM::authWorkspace({ { "workspace", "x" + repeat("\xF0\x9F\x87\xA7\xF0\x9F\x87\xB7", 200) } }),
        "x" + repeat("\xF0\x9F\x87\xA7\xF0\x9F\x87\xB7", 199));
    EXPECT_EQ(BM::authWorkspace({ { "workspace", repeat("e\xCC\x81", 200) } }), repeat("e\xCC\x81", 200));
    EXPECT_EQ(BM::authWorkspace({ { "workspace", 3 } }), "");

    EXPECT_TRUE(BM::focusGained({ { "focused", true } }));
    EXPECT_FALSE(BM::focusGained({ { "focused", "true" } }));
    EXPECT_FALSE(BM::focusGained(Json::object()));

    // The number 1 is not taken for true. The two fields are read independently, so the name is
    // still delivered, cut to 200.
    auto report = BM::workspaceReport({ { "granted", 1 }, { "name", std::string(300, 'n') } });
    EXPECT_FALSE(report.granted);
    EXPECT_EQ(report.name.size(), 200u);
    report = BM::workspaceReport({ { "granted", true }, { "name", false } });
    EXPECT_TRUE(report.granted);
    EXPECT_EQ(report.name, "");
}

TEST(BridgeMessages, ContextReply)
{
    const Json context
        = { { "file_path", "src/a.py" }, { "language_id", "python" }, { "content", "x = 1\n" } };
    // A reason may come along with a context and both are kept. The reason secrets_file is what
    // makes the reply sensitive; no_file below does not.
    auto reply = BM::readContextReply(Json { { "context", context }, { "reason", "secrets_file" } });
    ASSERT_TRUE(reply.context);
    EXPECT_EQ(reply.context->filePath, "src/a.py");
    EXPECT_TRUE(reply.isSensitive());

    // A context without its content is dropped as a whole, while the reason beside it survives.
    Json missingContent = context;
    missingContent.erase("content");
    reply = BM::readContextReply(Json { { "context", missingContent }, { "reason", "no_file" } });
    EXPECT_FALSE(reply.context);
    EXPECT_EQ(reply.reason, "no_file");
    EXPECT_FALSE(reply.isSensitive());

    // The keys are also accepted in camel case. Empty content is a valid value, unlike missing
    // content.
    reply = BM::readContextReply(Json {
        { "context", { { "filePath", "b.ts" }, { "languageId", "typescript" }, { "content", "" } } } });
    ASSERT_TRUE(reply.context);
    EXPECT_EQ(reply.context->languageId, "typescript");

    // An answer, even one with nothing readable in it, is not the silence of no answer.
    EXPECT_EQ(BM::readContextReply(Json { { "context", "text" }, { "reason", 7 } }),
        (EditorReply { std::nullopt, std::nullopt, EditorReply::Outcome::Answered }));
    EXPECT_EQ(BM::readContextReply(std::nullopt), EditorReply::noAnswer());
    // An edit result sent in answer to a context request: no context, its reason.
    reply = BM::readContextReply(
        Json { { "type", "edit_result" }, { "applied", true }, { "reason", "stale" } });
    EXPECT_FALSE(reply.context);
    EXPECT_EQ(reply.reason, "stale");
}

TEST(BridgeMessages, LookupEditAndOpenReplies)
{
    EXPECT_EQ(
        BM::readToolReply("t1", Json { { "content", "abc" } }), (wire::ToolResult { "t1", "abc", false }));
    EXPECT_EQ(BM::readToolReply("t1", Json { { "content", "no" }, { "is_error", true } }),
        (wire::ToolResult { "t1", "no", true }));
    // The string "yes" does not make the result an error, and the content is used all the same.
    EXPECT_EQ(BM::readToolReply("t1", Json { { "content", "x" }, { "is_error", "yes" } }),
        (wire::ToolResult { "t1", "x", false }));
    // A reply without usable text still yields a result under the same id, marked as an error, so
    // the lookup that asked gets an answer.
    const wire::ToolResult fallback { "t1", "The editor did not answer the lookup.", true };
    EXPECT_EQ(BM::readToolReply("t1", Json { { "content", 5 } }), fallback);
    EXPECT_EQ(BM::readToolReply("t1", std::nullopt), fallback);

    EXPECT_EQ(BM::readEditReply(Json { { "applied", true } }), (EditResult { true, std::nullopt }));
    EXPECT_EQ(BM::readEditReply(Json { { "applied", "true" }, { "reason", "stale" } }),
        (EditResult { false, "stale" }));
    EXPECT_EQ(BM::readEditReply(std::nullopt), (EditResult { false, "The editor did not answer." }));

    EXPECT_EQ(
        BM::readOpenReply(Json { { "opened", true }, { "path", "a.py" } }), (OpenResult { true, "a.py" }));
    // Neither field has the right type, so the result equals that of no reply at all.
    EXPECT_EQ(
        BM::readOpenReply(Json { { "opened", 1 }, { "path", 2 } }), (OpenResult { false, std::nullopt }));
    EXPECT_EQ(BM::readOpenReply(std::nullopt), OpenResult {});
}

TEST(BridgeMessages, ProjectRelativePaths)
{
    // The check looks at the text and does not resolve paths: "src/.." is refused though it leads
    // back to the root. Slash and backslash both separate segments, and only a segment that is
    // exactly two dots counts, so "..b" and "..." pass.
    struct Row
    {
        const char *path;
        bool inside;
    } rows[] = {
        { "src/main.py", true },
        { "", true },
        { "**/*.ts", true },
        { "a/..b/c", true },
        { "...", true },
        { "/etc/passwd", false },
        { "\\\\server\\x", false },
        { "C:\\x", false },
        { "c:/x", false },
        { "~/.ssh/id_rsa", false },
        { "..", false },
        { "../x", false },
        { "a/../../x", false },
        { "a\\..\\x", false },
        { "src/..", false },
        { "**/../*", false },
    };
    for (const auto &row : rows)
        EXPECT_EQ(BM::isProjectRelative(row.path), row.inside) << row.path;

    // The path is absent, which is allowed, so the glob alone refuses this request. Further down a
    // good glob does not make up for an absolute path: both have to pass.
    wire::ToolRequest tool { "t", "search", std::nullopt, "q", "../*" };
    EXPECT_FALSE(BM::toolStaysInProject(tool));
    tool.glob = "src/**";
    EXPECT_TRUE(BM::toolStaysInProject(tool));
    tool.path = "/tmp";
    EXPECT_FALSE(BM::toolStaysInProject(tool));
}

TEST(BridgeMessages, ApplyActionsLeavesOutActionsOutsideTheProject)
{
    wire::EditorAction inside { "highlight_lines", "src/a.py", { 1, 2 }, "look", std::nullopt, std::nullopt };
    wire::EditorAction outside = inside;
    outside.filePath = "/etc/hosts";
    // The outside action is left out without failing the message. The two equal ones stay in order
    // and are not merged, which gives the size of 2.
    auto message = BM::applyActions({ inside, outside, inside });
    ASSERT_TRUE(message);
    EXPECT_EQ((*message)["type"], "apply_actions");
    ASSERT_EQ((*message)["actions"].size(), 2u);
    EXPECT_EQ((*message)["actions"][0]["file_path"], "src/a.py");
    EXPECT_EQ((*message)["actions"][0]["range"]["start_line"], 1);
    // No actions still make a message, with an empty array in it.
    EXPECT_EQ((*BM::applyActions({}))["actions"], Json::array());

    // The byte 0xFF cannot occur in UTF-8, and nlohmann throws when it has to write such a string.
    // The caller gets an empty result instead of the exception.
    wire::EditorAction broken = inside;
    broken.message = "\xff";
    EXPECT_FALSE(BM::withAction("show_diff", broken));
}

TEST(UpgradeGate, RefusesOriginInAnyCaseAndBoundsTheHeaders)
{
    using UpgradeGate::Verdict;
    // Ends after the last header line but without the blank line that closes the headers, so each
    // row decides whether the request is complete.
    const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n";
    // The header name counts in any case, with an empty value or with a space before the colon,
    // but not as part of a longer name or inside a value. For the size limit, 53 bytes of head, 7
    // of "X-Pad: " and 8000 of padding make 8060, still acceptable while incomplete; with 8200 and
    // the closing line ends it is 8264, which is too large.
    struct Row
    {
        std::string bytes;
        Verdict verdict;
    } rows[] = {
        { head + "\r\n", Verdict::Accept },
        { head, Verdict::NeedMore },
        { head + "Origin: http://evil.example\r\n\r\n", Verdict::RefuseOrigin },
        { head + "origin: x\r\n\r\n", Verdict::RefuseOrigin },
        { head + "ORIGIN:\r\n\r\n", Verdict::RefuseOrigin },
        { head + "Origin :x\r\n\r\n", Verdict::RefuseOrigin },
        { head + "X-Origin: x\r\nReferer: origin\r\n\r\n", Verdict::Accept },
        // A header after the blank line is body, not header.
        { head + "\r\nOrigin: x\r\n\r\n", Verdict::Accept },
        { head + "X-Pad: " + std::string(8200, 'p') + "\r\n\r\n", Verdict::TooLarge },
        { head + "X-Pad: " + std::string(8000, 'p'), Verdict::NeedMore },
    };
    // Prints the start of the request only, so a failing padded row does not fill the output with
    // thousands of letters.
    for (const auto &row : rows)
        EXPECT_EQ(UpgradeGate::inspect(row.bytes), row.verdict) << row.bytes.substr(0, 120);
}

} // namespace
