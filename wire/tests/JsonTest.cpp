/*
 * Pins down the JSON contract of the wire records from both ends: which bodies each decode mode
 * accepts, which error kind or path a refusal reports, and which keys encode writes for the app
 * and for the backend. Most reading cases are tables of small literal bodies passed through
 * decode, while the writing cases compare exact text or key lists. Round trips then confirm that
 * text and optional fields survive encoding followed by decoding.
 */
#include <nubo/wire/Json.h>
#include <nubo/wire/Records.h>

#include <gtest/gtest.h>

#include <string>

using namespace nubo::wire;
using Kind = DecodeError::Kind;

namespace {

// One row: a body, and what the app's lenient reader and the backend's strict reader make of it.
struct Row {
    // Becomes the suffix of the generated test name, so it must be unique in the table and use
    // only letters, digits and underscores.
    const char *name;
    std::string body;
    bool lenientOk;
    bool strictOk;
    // Left empty, it skips the path check, as for trailing data and for a body that is not an
    // object.
    std::string errorPath; // of the first failing reader
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of a raw
// byte dump.
void PrintTo(const Row &row, std::ostream *os) { *os << row.name; }

class EditorContextReading : public ::testing::TestWithParam<Row> {};

TEST_P(EditorContextReading, LenientAndStrictOutcomes)
{
    const Row &row = GetParam();
    auto lenient = decode<EditorContext>(row.body, Mode::Lenient);
    auto strict = decode<EditorContext>(row.body, Mode::Strict);
    EXPECT_EQ(lenient.ok(), row.lenientOk) << (lenient.ok() ? "" : lenient.error().message());
    EXPECT_EQ(strict.ok(), row.strictOk) << (strict.ok() ? "" : strict.error().message());
    if (!row.errorPath.empty()) {
        // When both readers fail, only the lenient path is compared; the strict path is checked
        // just for bodies that the lenient reader accepts.
        const DecodeError &error = !lenient.ok() ? lenient.error() : strict.error();
        EXPECT_EQ(error.path, row.errorPath);
    }
}

// Members shared by most rows, without braces, so each row puts its own members first and closes
// the object itself. Inside the raw literal, \n is a JSON escape and not a line break.
const std::string kBase = R"("language_id":"python","content":"x = 1\n")";

// The readers differ in both directions. Lenient ignores unknown keys and accepts filePath,
// FILE_PATH and file__path, but _file_path keeps its leading underscore and so counts as missing.
// Strict refuses those spellings yet accepts an absent or null file_path. Both want a plain
// integer literal: 1.5, 1e3, true and 9223372036854775808, one past the largest signed 64-bit
// value, all fail. List positions in paths start at zero, so an error in the second diagnostic is
// reported under diagnostics[1].
INSTANTIATE_TEST_SUITE_P(
    Table, EditorContextReading,
    ::testing::Values(
        Row{"plain", R"({"file_path":"a.py",)" + kBase + "}", true, true, ""},
        Row{"unknown_top", R"({"file_path":"a.py","zzz":1,)" + kBase + "}", true, false, "zzz"},
        Row{"unknown_nested",
            R"({"file_path":"a.py","selection":{"start_line":1,"end_line":2,"col":3},)" + kBase + "}", true, false,
            "selection.col"},
        Row{"missing_key", "{" + kBase + "}", false, true, "file_path"},
        Row{"null_key", R"({"file_path":null,)" + kBase + "}", false, true, "file_path"},
        Row{"camel_case", R"({"filePath":"a.py","languageId":"python","content":""})", true, false, "filePath"},
        Row{"upper_snake", R"({"FILE_PATH":"a.py",)" + kBase + "}", true, false, "FILE_PATH"},
        Row{"double_underscore", R"({"file__path":"a.py",)" + kBase + "}", true, false, "file__path"},
        Row{"leading_underscore", R"({"_file_path":"a.py",)" + kBase + "}", false, false, "file_path"},
        Row{"float_for_integer",
            R"({"file_path":"a.py","selection":{"start_line":1.5,"end_line":2},)" + kBase + "}", false, false,
            "selection.start_line"},
        Row{"exponent_for_integer",
            R"({"file_path":"a.py","selection":{"start_line":1e3,"end_line":2},)" + kBase + "}", false, false,
            "selection.start_line"},
        Row{"bool_for_integer",
            R"({"file_path":"a.py","selection":{"start_line":true,"end_line":2},)" + kBase + "}", false, false,
            "selection.start_line"},
        Row{"integer_too_big",
            R"({"file_path":"a.py","selection":{"start_line":9223372036854775808,"end_line":2},)" + kBase + "}",
            false, false, "selection.start_line"},
        Row{"bad_severity_type",
            R"({"file_path":"a.py","diagnostics":[{"range":{"start_line":1,"end_line":1},"severity":"error","message":"m"},{"range":{"start_line":1,"end_line":1},"severity":0,"message":"m"}],)" +
                kBase + "}",
            false, false, "diagnostics[1].severity"},
        Row{"trailing_data", R"({"file_path":"a.py",)" + kBase + "} {}", false, false, ""},
        Row{"not_an_object", R"(["file_path"])", false, false, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Json, DiagnosticsEmptyListAndAbsentStayDifferent)
{
    // An empty list must come back out as [], while an absent one must stay out of the written
    // JSON. Merging the two would lose whether a list was sent.
    auto withEmpty = decode<EditorContext>(R"({"file_path":"a","language_id":"c","content":"","diagnostics":[]})",
                                           Mode::Lenient);
    ASSERT_TRUE(withEmpty.ok());
    ASSERT_TRUE(withEmpty->diagnostics.has_value());
    EXPECT_TRUE(withEmpty->diagnostics->empty());
    // Comparing the exact text also fixes the key order: content comes first although the input
    // began with file_path.
    EXPECT_EQ(encode(withEmpty.value(), Side::App).value(),
              R"({"content":"","diagnostics":[],"file_path":"a","language_id":"c"})");

    auto absent = decode<EditorContext>(R"({"file_path":"a","language_id":"c","content":""})", Mode::Lenient);
    ASSERT_TRUE(absent.ok());
    EXPECT_FALSE(absent->diagnostics.has_value());
    EXPECT_EQ(encode(absent.value(), Side::App).value(), R"({"content":"","file_path":"a","language_id":"c"})");
}

} // namespace

namespace {

TEST(Json, RequestDefaultsOnTheBackend)
{
    // Only Strict fills in pt-BR for an absent spoken_language; Lenient refuses the same body.
    auto session = decode<CreateSessionRequest>(R"({"learner_level":"beginner"})", Mode::Strict);
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(session->spokenLanguage, "pt-BR");
    EXPECT_FALSE(decode<CreateSessionRequest>(R"({"learner_level":"beginner"})", Mode::Lenient).ok());

    // The backend keeps any level text for its own validation; the app refuses it.
    auto capital = decode<CreateSessionRequest>(R"({"learner_level":"Beginner","spoken_language":"en-US"})",
                                                Mode::Strict);
    ASSERT_TRUE(capital.ok());
    EXPECT_EQ(capital->learnerLevel, "Beginner");
    auto lenient = decode<Session>(R"({"id":"s","learner_level":"Beginner","spoken_language":"en-US"})",
                                   Mode::Lenient);
    ASSERT_FALSE(lenient.ok());
    EXPECT_EQ(lenient.error().kind, Kind::BadEnum);

    struct TurnRow {
        std::string body;
        bool workspaceAccess;
        bool editorConnected;
    };
    const std::string context = R"("editor_context":{"file_path":"a","language_id":"c","content":""})";
    // editor_connected defaults to true when absent or null, and an editor context makes it true
    // even over an explicit false, as in the fourth row. workspace_access defaults to false, and a
    // context leaves it alone.
    for (const TurnRow &row : {
             TurnRow{R"({"utterance":"hi"})", false, true},
             TurnRow{R"({"utterance":"hi","editor_connected":false})", false, false},
             TurnRow{R"({"utterance":"hi","editor_connected":null,"workspace_access":null})", false, true},
             TurnRow{R"({"utterance":"hi","editor_connected":false,)" + context + "}", false, true},
             TurnRow{R"({"utterance":"hi","workspace_access":true,)" + context + "}", true, true},
         }) {
        auto turn = decode<CreateTurnRequest>(row.body, Mode::Strict);
        ASSERT_TRUE(turn.ok()) << row.body << ": " << turn.error().message();
        EXPECT_EQ(turn->workspaceAccess, row.workspaceAccess) << row.body;
        EXPECT_EQ(turn->editorConnected, row.editorConnected) << row.body;
    }
    // Even the utterance is optional in Strict, so an empty object reads as a turn with empty
    // text.
    auto empty = decode<CreateTurnRequest>("{}", Mode::Strict);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->utterance, "");
}

TEST(Json, ScreenshotBase64)
{
    struct B64Row {
        std::string data;
        bool ok;
    };
    // The unpadded, half-padded and URL-alphabet forms are refused in both modes. The doubled
    // backslash puts a JSON \n escape in the body, so the Base64 text itself contains a line
    // break. In AAEC/x==, x is 110001 where w is 110000, which leaves a nonzero unused bit.
    for (const B64Row &row : {B64Row{"", true}, B64Row{"AAEC/w==", true}, B64Row{"AAEC/w", false},
                              B64Row{"AAEC/w=", false}, B64Row{"AAEC_w==", false}, B64Row{"AAE\\nC/w==", false},
                              B64Row{"AAEC/x==", false}}) {
        const std::string body = R"({"media_type":"image/jpeg","data":")" + row.data + "\"}";
        for (Mode mode : {Mode::Lenient, Mode::Strict}) {
            auto shot = decode<Screenshot>(body, mode);
            EXPECT_EQ(shot.ok(), row.ok) << row.data;
            // Asks for the error only when there is one; an unexpected success has already been
            // reported by the check above.
            if (!row.ok && !shot.ok()) {
                EXPECT_EQ(shot.error().kind, Kind::BadBase64);
            }
        }
    }
    auto shot = decode<Screenshot>(R"({"media_type":"image/jpeg","data":"AAEC/w=="})", Mode::Lenient);
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot->data, (Bytes{0, 1, 2, 255}));
    EXPECT_EQ(encode(shot.value(), Side::App).value(), R"({"data":"AAEC/w==","media_type":"image/jpeg"})");
    // No bytes are written as an empty string, and the data key stays.
    Screenshot none{"image/png", {}};
    EXPECT_EQ(encode(none, Side::App).value(), R"({"data":"","media_type":"image/png"})");
}

// Exact key sets written by each side.
TEST(Json, WrittenKeys)
{
    // Parses the written JSON back and lists its top-level keys. nlohmann::json keeps object
    // members sorted, so the expected lists are alphabetical whatever order encode used.
    auto keys = [](const EncodeResult &result) {
        std::vector<std::string> out;
        EXPECT_TRUE(result.ok());
        const nlohmann::json object = nlohmann::json::parse(result.value());
        for (auto it = object.begin(); it != object.end(); ++it)
            out.push_back(it.key());
        return out;
    };
    using V = std::vector<std::string>;

    ToolRequest bare{"t1", "list_files", {}, {}, {}};
    EXPECT_EQ(keys(encode(bare, Side::App)), (V{"id", "name"}));
    // Arguments set to an empty string are dropped by the backend side but written by the app
    // side, which leaves out only unset ones.
    ToolRequest emptyArgs{"t1", "read_file", "", "", ""};
    EXPECT_EQ(keys(encode(emptyArgs, Side::Backend)), (V{"id", "name"}));
    EXPECT_EQ(keys(encode(emptyArgs, Side::App)), (V{"glob", "id", "name", "path", "query"}));

    EXPECT_EQ(encode(ToolResult{"t1", "x", false}, Side::App).value(), R"({"content":"x","id":"t1","is_error":false})");

    // False flags are written out. Leaving out editor_connected would change its meaning, because
    // a Strict reader takes an absent one as true when it finds no context.
    CreateTurnRequest turn{"why?", {}, {}, false, false};
    EXPECT_EQ(encode(turn, Side::App).value(),
              R"({"editor_connected":false,"utterance":"why?","workspace_access":false})");

    // For propose_edit, the backend side writes both texts even when unset, as empty strings; the
    // app side omits them.
    EditorAction proposeWithout{"propose_edit", "a.py", {1, 2}, "m", {}, {}};
    EXPECT_EQ(encode(proposeWithout, Side::Backend).value(),
              R"({"file_path":"a.py","kind":"propose_edit","message":"m","new_text":"","original_text":"","range":{"end_line":2,"start_line":1}})");
    EXPECT_EQ(keys(encode(proposeWithout, Side::App)), (V{"file_path", "kind", "message", "range"}));
    // For highlight_lines, the backend side drops both texts even though they are set here.
    EditorAction highlight{"highlight_lines", "a.py", {1, 2}, "m", "x", "y"};
    EXPECT_EQ(keys(encode(highlight, Side::Backend)), (V{"file_path", "kind", "message", "range"}));

    APIErrorBody plain{"bad", "m", "r", {}};
    EXPECT_EQ(keys(encode(plain, Side::Backend)), (V{"code", "message", "request_id"}));
    // A filled details list is written by the backend side only; in the plain body above, the
    // empty list produced no key.
    APIErrorBody detailed{"bad", "m", "r", {{"utterance", "required", "missing"}}};
    EXPECT_EQ(keys(encode(detailed, Side::Backend)), (V{"code", "details", "message", "request_id"}));
    EXPECT_EQ(keys(encode(detailed, Side::App)), (V{"code", "message", "request_id"}));

    // Unlike the empty tool arguments, a turn's empty lists and empty notes keep their keys.
    Turn completed{"t", "s", "completed", {}, "hi", "", {}, {}, "2026-01-01T00:00:00Z"};
    EXPECT_EQ(keys(encode(completed, Side::Backend)),
              (V{"actions", "annotations", "created_at", "id", "notes", "reply", "session_id", "status",
                 "tool_requests"}));
    EXPECT_EQ(encode(ScreenAnnotation{"box", 1, 2, 3, 4, ""}, Side::Backend).value(),
              R"({"height":4,"shape":"box","text":"","width":3,"x":1,"y":2})");
}

TEST(Json, TurnReading)
{
    // Adjacent raw literals join into one body. It carries an unknown z in the annotation and an
    // empty new_text in the edit, and neither may make the read fail.
    const std::string turn =
        R"({"id":"t","session_id":"s","status":"completed","tool_requests":[],"reply":"r","notes":"n",)"
        R"("actions":[{"kind":"propose_edit","file_path":"a","range":{"start_line":1,"end_line":1},"message":"m","new_text":"","original_text":"x"}],)"
        R"("annotations":[{"shape":"box","x":1,"y":2,"width":3,"height":4,"text":"t","z":1}],)"
        R"("created_at":"2026-12-31T10:00:00.5Z"})";
    auto read = decode<Turn>(turn, Mode::Lenient);
    ASSERT_TRUE(read.ok()) << read.error().message();
    // The body has a created_at, yet the lenient read leaves the field empty.
    EXPECT_EQ(read->createdAt, "");
    ASSERT_EQ(read->actions.size(), 1u);
    // An empty replacement text still counts as a proposed edit.
    EXPECT_TRUE(read->actions[0].isProposedEdit());
    EXPECT_EQ(read->annotations[0], (ScreenAnnotation{"box", 1, 2, 3, 4, "t"}));
    EXPECT_FALSE(read->requiresTools());

    struct Broken {
        std::string from, to, path;
    };
    // Each row alters one fragment of the good body. A null or absent list is refused and not read
    // as empty, and 1.0 is no integer here although its value is whole.
    for (const Broken &b : {Broken{R"("tool_requests":[])", R"("tool_requests":null)", "tool_requests"},
                            Broken{R"("annotations":[{"shape":"box","x":1,"y":2,"width":3,"height":4,"text":"t","z":1}],)", "",
                                   "annotations"},
                            Broken{R"("x":1,)", R"("x":1.0,)", "annotations[0].x"},
                            Broken{R"("height":4,)", "", "annotations[0].height"}}) {
        std::string body = turn;
        // Each fragment must match the text of turn exactly: if find returned npos, replace would
        // throw std::out_of_range.
        body.replace(body.find(b.from), b.from.size(), b.to);
        auto broken = decode<Turn>(body, Mode::Lenient);
        ASSERT_FALSE(broken.ok()) << body;
        EXPECT_EQ(broken.error().path, b.path);
    }
}

TEST(Json, ErrorBodyDetailsAreNotReadByTheApp)
{
    // In the last body details is a string where a list belongs, and the read still succeeds, so
    // the lenient reader does not check that key.
    for (const char *body : {R"({"code":"c","message":"m","request_id":"r"})",
                             R"({"code":"c","message":"m","request_id":"r","details":[{"field":"f","code":"x","message":"y"}]})",
                             R"({"code":"c","message":"m","request_id":"r","details":"garbage"})"}) {
        auto read = decode<APIErrorBody>(body, Mode::Lenient);
        ASSERT_TRUE(read.ok()) << body;
        EXPECT_EQ(read->code, "c");
    }
    // request_id, in contrast, is required.
    EXPECT_FALSE(decode<APIErrorBody>(R"({"code":"c","message":"m"})", Mode::Lenient).ok());
    // Text that is not JSON at all must give a failed result; an escaping exception would fail the
    // test.
    EXPECT_FALSE(decode<APIErrorBody>("Bad Gateway", Mode::Lenient).ok());
}

TEST(Json, ProviderModeMatchesKeysWithoutCase)
{
    // Provider mode ignores letter case and unknown keys and leaves an absent model empty, but it
    // still checks types: a number for client_secret is refused.
    auto read = decode<RealtimeCredentials>(R"({"CLIENT_SECRET":"s","Expires_At":5,"extra":{"a":[1]}})",
                                            Mode::Provider);
    ASSERT_TRUE(read.ok()) << read.error().message();
    EXPECT_EQ(read->clientSecret, "s");
    EXPECT_EQ(read->expiresAt, 5);
    EXPECT_EQ(read->model, "");
    EXPECT_FALSE(decode<RealtimeCredentials>(R"({"client_secret":5})", Mode::Provider).ok());
}

TEST(Json, TextPassesByteExact)
{
    // Mixes characters that JSON must escape (tab, quote, backslash, U+0001) with multi-byte UTF-8
    // and a closing tag. The written form may vary, but decoding must restore the same bytes.
    const std::string text = "tab\t \"q\" \\ \xF0\x9F\x98\x80 \xC3\xA9 \x01 </script>";
    ToolResult result{"id", text, true};
    auto written = encode(result, Side::App);
    ASSERT_TRUE(written.ok());
    auto back = decode<ToolResult>(written.value(), Mode::Lenient);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->content, text);

    // C3 starts a two-byte sequence and the parenthesis cannot continue it, so encode refuses the
    // text and does not substitute a replacement character.
    ToolResult invalid{"id", "bad \xC3(", false};
    auto refused = encode(invalid, Side::App);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().path, "content");
    // The bad result is the second in the list, so the path gains the prefix results[1].
    SubmitToolResultsRequest nested{{{"a", "ok", false}, invalid}};
    EXPECT_EQ(encode(nested, Side::App).error().path, "results[1].content");
}

TEST(Json, EditorActionListRoundTrip)
{
    // The second action holds an empty string that is set, while the first leaves both texts
    // unset. The app side must keep that difference for the equality check to hold.
    std::vector<EditorAction> actions{{"highlight_lines", "a.py", {3, 4}, "look", {}, {}},
                                      {"propose_edit", "a.py", {1, 1}, "fix", "", std::string("old")}};
    auto written = encode(actions, Side::App);
    ASSERT_TRUE(written.ok());
    auto back = decode<std::vector<EditorAction>>(written.value(), Mode::Lenient);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back.value(), actions);
    EXPECT_TRUE(back.value()[1].isProposedEdit());
    EXPECT_FALSE(back.value()[0].isProposedEdit());
}

TEST(Json, SnakeCaseConversion)
{
    struct Case {
        const char *key, *converted;
    };
    // Leading and trailing underscores stay, while inner runs vanish and capitalise the next part:
    // FILE_PATH splits into FILE and PATH and becomes filePath. A key without inner underscores is
    // returned unchanged, so filePath keeps its capital, and so is one made only of underscores.
    for (const Case &c : {Case{"file_path", "filePath"}, Case{"FILE_PATH", "filePath"}, Case{"file__path", "filePath"},
                          Case{"_file_path", "_filePath"}, Case{"file_path_", "filePath_"}, Case{"filePath", "filePath"},
                          Case{"id", "id"}, Case{"__", "__"}, Case{"a_b_c", "aBC"}}) {
        EXPECT_EQ(convertFromSnakeCase(c.key), c.converted) << c.key;
    }
}

TEST(LearnerLevel, TextAndOrder)
{
    ASSERT_EQ(allLearnerLevels().size(), 3u);
    // Callers can rely on the order, from the lowest level to the highest.
    EXPECT_EQ(allLearnerLevels()[0], LearnerLevel::Beginner);
    EXPECT_EQ(allLearnerLevels()[2], LearnerLevel::Advanced);
    for (LearnerLevel level : allLearnerLevels())
        EXPECT_EQ(learnerLevelFromText(toText(level)), level);
    // Matching is exact: neither case nor surrounding spaces are normalised, and empty text is no
    // level.
    EXPECT_FALSE(learnerLevelFromText("Beginner"));
    EXPECT_FALSE(learnerLevelFromText("beginner "));
    EXPECT_FALSE(learnerLevelFromText(""));
}

} // namespace
