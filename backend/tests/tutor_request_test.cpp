// What the tutor model is sent: system prompt, turn text, first input, tools, schema and body.
#include "repositories/provider/json_text.h"
#include "repositories/tutor/gpt/prompt.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

using namespace nubo;
using namespace nubo::tutor;
using namespace nubo::tutor::gpt;
using nlohmann::json;

namespace {

// Sets only level, language and utterance. The tests rely on the remaining defaults: no editor, no
// workspace access, no history and no screenshot, so each one adds just what it examines.
Request baseRequest()
{
    Request request;
    request.level = "beginner";
    request.spokenLanguage = "pt-BR";
    request.utterance = "why does it crash?";
    return request;
}

// Puts one blank line between pieces and none at either end, so a, b and c become "a\n\nb\n\nc".
// An exact comparison against this also catches a stray separator in the prompt.
std::string join(const std::vector<std::string_view> &pieces)
{
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        out.append(i ? "\n\n" : "").append(pieces[i]);
    return out;
}

TEST(NumberLines, NumbersEveryPieceBetweenLineFeeds)
{
    const struct
    {
        std::string text;
        std::string numbered;
    } cases[] = {
        { "", "   1| \n" },
        { "a", "   1| a\n" },
        { "a\n", "   1| a\n   2| \n" },
        { "a\r\nb", "   1| a\r\n   2| b\n" },
        { "\n\n", "   1| \n   2| \n   3| \n" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(numberLines(c.text), c.numbered) << c.text;

    // The number column is at least four wide and grows when it must: 10000 and 10001 are written
    // in full. Ten thousand "x\n" make 10001 lines, the last one empty.
    std::string many;
    for (int i = 0; i < 10000; ++i)
        many += "x\n";
    const std::string numbered = numberLines(many);
    EXPECT_NE(numbered.find("9999| x\n10000| x\n10001| \n"), std::string::npos);
}

TEST(SystemPrompt, PiecesFollowEditorAndWorkspaceAccess)
{
    const std::string language = "Speak to the learner in this language (BCP 47 tag): pt-BR.";
    // The two editor rules are joined by a single line feed and so count as one piece; join would
    // put a blank line between them.
    const std::string editorRules = std::string(kEditRule) + "\n" + std::string(kOpenFileRule);
    // The project tools text depends on workspace access alone. The active-file-only text needs an
    // editor without workspace access, so with neither of them the prompt has no text about file
    // access beyond the one for a missing editor. The language line comes last in each case.
    const struct
    {
        bool editor;
        bool workspace;
        std::vector<std::string_view> pieces;
    } cases[] = {
        { false, false, { kBasePrompt, kBeginnerText, kNoEditorText, language } },
        { false, true, { kBasePrompt, kBeginnerText, kNoEditorText, kProjectToolsText, language } },
        { true, false, { kBasePrompt, kBeginnerText, editorRules, kActiveFileOnlyText, language } },
        { true, true, { kBasePrompt, kBeginnerText, editorRules, kProjectToolsText, language } },
    };
    for (const auto &c : cases) {
        Request request = baseRequest();
        request.editorConnected = c.editor;
        request.workspaceAccess = c.workspace;
        EXPECT_EQ(systemPrompt(request), join(c.pieces)) << c.editor << c.workspace;
    }

    // The level text is a replacement, not an addition: the advanced one must be there and the
    // beginner one must be gone.
    Request advanced = baseRequest();
    advanced.level = "advanced";
    EXPECT_NE(systemPrompt(advanced).find(kAdvancedText), std::string::npos);
    EXPECT_EQ(systemPrompt(advanced).find(kBeginnerText), std::string::npos);
}

// Guards against lost or doubled passages while leaving room for small wording changes. Sizes may
// drift by 3 percent, so the 3126 bytes of the base prompt may become anything from 3033 to 3219,
// but the number of line feeds must match exactly.
TEST(SystemPrompt, PiecesKeepTheirShape)
{
    const struct
    {
        std::string_view text;
        std::size_t bytes;
        std::size_t lineFeeds;
    } pieces[] = {
        { kBasePrompt, 3126, 14 },
        { kBeginnerText, 424, 1 },
        { kIntermediateText, 350, 1 },
        { kAdvancedText, 314, 1 },
        { kEditRule, 608, 0 },
        { kOpenFileRule, 470, 0 },
        { kNoEditorText, 549, 0 },
        { kProjectToolsText, 1477, 3 },
        { kActiveFileOnlyText, 422, 0 },
    };
    for (const auto &p : pieces) {
        EXPECT_NEAR(static_cast<double>(p.text.size()), static_cast<double>(p.bytes), p.bytes * 0.03)
            << p.text.substr(0, 40);
        EXPECT_EQ(static_cast<std::size_t>(std::count(p.text.begin(), p.text.end(), '\n')), p.lineFeeds)
            << p.text.substr(0, 40);
    }
    // These phrases must survive any rewording. The leading line feed in a pattern means that the
    // heading starts its own line; as each level text holds exactly one line feed, the one before
    // "Available actions:" is its only break.
    EXPECT_NE(kBasePrompt.find("\nHow your reply is used:\n"), std::string_view::npos);
    EXPECT_NE(kProjectToolsText.find("at most two rounds per question"), std::string_view::npos);
    for (auto level : { kBeginnerText, kIntermediateText, kAdvancedText })
        EXPECT_NE(level.find("\nAvailable actions:"), std::string_view::npos);
}

// The active_file element is present even without a file and says why there is none, with
// different words for no editor and for an editor that shares no file. The utterance goes in
// untrimmed, as the two spaces on either side show.
TEST(TurnText, WithoutEditorOnlyTheNoneLineAndTheUtterance)
{
    Request request = baseRequest();
    EXPECT_EQ(turnText(request),
        "<active_file>none: no editor window is connected</active_file>\n"
        "<learner_said>\nwhy does it crash?\n</learner_said>");
    request.editorConnected = true;
    request.utterance = "  spaced  ";
    EXPECT_EQ(turnText(request),
        "<active_file>none: the editor is connected but no file is open or shareable right "
        "now</active_file>\n"
        "<learner_said>\n  spaced  \n</learner_said>");
}

TEST(TurnText, FullLayout)
{
    Request request = baseRequest();
    request.editorConnected = true;
    request.memory.fileList = "main.py\nutil.py";
    // main.py is remembered here with the content "old" and is also the active file below. The
    // expected text leaves the remembered copy out, so the model sees one version of the file, the
    // live one.
    request.memory.files
        = { { "util.py", "def f():\n    pass" }, { "main.py", "old" }, { "b.py", "x = 1\n" } };
    // The remembered files are expected in this order, util.py before b.py, with the active file
    // skipped.
    request.memory.order = { "util.py", "main.py", "b.py" };
    session::EditorContext editor;
    editor.filePath = "main.py";
    editor.languageId = "python";
    editor.content = "import util\nutil.f()\n";
    editor.selection = session::LineRange { 2, 2 };
    // Diagnostics keep the order given and are not sorted by line: 2-2 comes before 1-3. The
    // second one has an empty source, so its line ends without parentheses.
    editor.diagnostics = { { { 2, 2 }, "error", "name 'g' is not defined", "Pylance" },
        { { 1, 3 }, "warning", "unused", "" } };
    request.editor = editor;
    // The turn text only mentions the screenshot. The image bytes travel as a separate content
    // part, which the FirstInput test checks.
    request.screenshot = session::Screenshot { "image/png", { 1, 2, 3 } };

    EXPECT_EQ(turnText(request),
        "<project_memory>\n"
        "<file_list>\nmain.py\nutil.py\n</file_list>\n"
        "<file path=\"util.py\">\n   1| def f():\n   2|     pass\n</file>\n"
        "<file path=\"b.py\">\n   1| x = 1\n   2| \n</file>\n"
        "</project_memory>\n"
        "<active_file path=\"main.py\" language=\"python\">\n"
        "   1| import util\n   2| util.f()\n   3| \n"
        "</active_file>\n"
        "<selection start_line=\"2\" end_line=\"2\"/>\n"
        "<diagnostics>\n"
        "line 2-2 [error] name 'g' is not defined (Pylance)\n"
        "line 1-3 [warning] unused\n"
        "</diagnostics>\n"
        "<screenshot>attached: the learner's screen right now</screenshot>\n"
        "<learner_said>\nwhy does it crash?\n</learner_said>");
}

TEST(TurnText, EmptyDiagnosticsAndQuotedPaths)
{
    Request request = baseRequest();
    request.editorConnected = true;
    session::EditorContext editor;
    editor.filePath = "src/a \"b\".py";
    editor.languageId = "py";
    editor.content = "x";
    request.editor = editor;
    // The closing tag is directly followed by the learner's words, so this pattern also proves
    // that no selection element is written when none is set. Empty sections are left out entirely
    // instead of appearing as empty tags.
    const std::string text = turnText(request);
    EXPECT_NE(text.find("<active_file path=\"src/a \\\"b\\\".py\" language=\"py\">\n   1| x\n</active_file>\n"
                        "<learner_said>"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("<diagnostics>"), std::string::npos);
    EXPECT_EQ(text.find("<project_memory>"), std::string::npos);
}

TEST(Quote, EscapesWhatCouldHideOrBreakTheAttribute)
{
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        { "plain/path.py", "\"plain/path.py\"" },
        { "a\"b\\c", "\"a\\\"b\\\\c\"" },
        { "tab\there\nnl", "\"tab\\there\\nnl\"" },
        { std::string("nul\0x", 5), "\"nul\\x00x\"" },
        { "\x7f", "\"\\x7f\"" },
        { "caf\xc3\xa9/\xe6\x97\xa5.py", "\"caf\xc3\xa9/\xe6\x97\xa5.py\"" },
        { "evil\xe2\x80\xaetxt.py", "\"evil\\u202etxt.py\"" }, // right-to-left override
        { "\xef\xbb\xbf"
          "bom",
            "\"\\ufeffbom\"" },
        { "bad\xff", "\"bad\\xff\"" },
        { "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\"" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(quote(c.in), c.out) << c.in;
}

TEST(FirstInput, HistoryPairsThenTheCurrentMessage)
{
    Request request = baseRequest();
    request.history = { { "first question", "first <reply> & more" }, { "second", "two" } };
    request.screenshot = session::Screenshot { "image/jpeg", { 0xff, 0xd8, 0xff } };
    const auto items = firstInput(request);
    // Two history pairs give four items and the current message is the fifth. The check is fatal
    // because the code below indexes up to items[4].
    ASSERT_EQ(items.size(), 5u);

    const json user = json::parse(items[0]);
    EXPECT_EQ(user, json::parse(R"({"role":"user","content":[{"type":"input_text",
        "text":"<learner_said>\nfirst question\n</learner_said>"}]})"));
    const json assistant = json::parse(items[1]);
    EXPECT_EQ(assistant.size(), 2u);
    EXPECT_EQ(assistant["role"], "assistant");
    ASSERT_TRUE(assistant["content"].is_string());
    EXPECT_EQ(
        json::parse(assistant["content"].get<std::string>()), json({ { "reply", "first <reply> & more" } }));
    // The markup characters are escaped in the item text itself, at both levels.
    EXPECT_EQ(items[1].find('<'), std::string::npos);
    EXPECT_EQ(items[1].find('&'), std::string::npos);

    const json current = json::parse(items[4]);
    EXPECT_FALSE(current.contains("type"));
    ASSERT_EQ(current["content"].size(), 2u);
    // The image part comes before the text part. The three bytes ff d8 ff split into the six-bit
    // values 63, 61, 35 and 63, which base64 writes as /9j/ without padding.
    EXPECT_EQ(current["content"][0],
        json({ { "type", "input_image" }, { "image_url", "data:image/jpeg;base64,/9j/" } }));
    EXPECT_EQ(current["content"][1]["type"], "input_text");
    EXPECT_EQ(current["content"][1]["text"], turnText(request));
}

TEST(RequestBody, KeysToolsAndEscaping)
{
    Request request = baseRequest();
    request.utterance = "is <b> & </b> html?";
    std::vector<std::string> transcript = firstInput(request);
    // The capital T and the space after the comma would not both survive a parse and a rewrite
    // with sorted keys and no spaces, so finding this exact text in the body shows that transcript
    // items are spliced in as they are.
    transcript.push_back(R"({"Type":"reasoning", "encrypted_content":"abc"})"); // kept verbatim

    const std::string body = requestBody({ "gpt-6.1-sol", "low", 16000 }, request, transcript);
    // Escaping has to cover the instructions and the schema as well as the learner's words, so the
    // whole body is searched and not just the utterance.
    EXPECT_EQ(body.find('<'), std::string::npos);
    EXPECT_EQ(body.find('>'), std::string::npos);
    EXPECT_EQ(body.find('&'), std::string::npos);
    EXPECT_NE(body.find("is \\u003cb\\u003e \\u0026 \\u003c/b\\u003e html?"), std::string::npos);
    EXPECT_NE(body.find(R"({"Type":"reasoning", "encrypted_content":"abc"})"), std::string::npos);
    EXPECT_TRUE(body.starts_with(R"({"include":["reasoning.encrypted_content"],"input":[)"))
        << body.substr(0, 80);

    const json parsed = json::parse(body);
    // json keeps object keys sorted, so this compares which keys exist, not their order in the
    // text; the starts_with check above pins the start of that order. There is no "tools" key
    // without workspace access.
    std::vector<std::string> keys;
    for (const auto &[key, _] : parsed.items())
        keys.push_back(key);
    EXPECT_EQ(keys,
        (std::vector<std::string> { "include", "input", "instructions", "max_output_tokens", "model",
            "reasoning", "store", "text" }));
    EXPECT_EQ(parsed["model"], "gpt-6.1-sol");
    EXPECT_EQ(parsed["max_output_tokens"], 16000);
    EXPECT_EQ(parsed["reasoning"], json({ { "effort", "low" } }));
    EXPECT_EQ(parsed["store"], false);
    EXPECT_EQ(parsed["instructions"], systemPrompt(request));
    // One item for the current message, as there is no history, and one for the reasoning item
    // added above.
    EXPECT_EQ(parsed["input"].size(), 2u);

    request.workspaceAccess = true;
    const json withTools = json::parse(requestBody({ "m", "high", 1 }, request, transcript));
    // Fatal, because indexing a const json array past its end is undefined. names and properties
    // are paired by position: each tool takes exactly one required argument.
    ASSERT_EQ(withTools["tools"].size(), 3u);
    const char *names[] = { "list_files", "read_file", "search_code" };
    const char *properties[] = { "glob", "path", "query" };
    for (int i = 0; i < 3; ++i) {
        const json &tool = withTools["tools"][i];
        EXPECT_EQ(tool["type"], "function");
        EXPECT_EQ(tool["name"], names[i]);
        EXPECT_EQ(tool["strict"], true);
        EXPECT_EQ(tool["parameters"]["required"], json::array({ properties[i] }));
        EXPECT_EQ(tool["parameters"]["additionalProperties"], false);
        EXPECT_TRUE(tool["parameters"]["properties"][properties[i]]["description"].is_string());
    }
}

TEST(ReplyFormat, StrictSchemaNamedNuboReply)
{
    const json format = replyFormat()["format"];
    EXPECT_EQ(format["type"], "json_schema");
    EXPECT_EQ(format["name"], "nubo_reply");
    EXPECT_EQ(format["strict"], true);
    const json &schema = format["schema"];
    // A braced list of plain strings becomes a JSON array, and arrays compare in order, so these
    // checks pin the order of the names too.
    EXPECT_EQ(schema["required"], json({ "reply", "notes", "actions", "annotations" }));
    EXPECT_EQ(schema["additionalProperties"], false);
    EXPECT_EQ(schema["properties"]["reply"]["description"], "What the nubo says out loud.");
    EXPECT_EQ(schema["properties"]["notes"]["description"],
        "Not spoken. Facts behind the reply for the voice assistant.");
    const json &action = schema["properties"]["actions"]["items"];
    // file_path is required like the rest, so the active file is expressed by an empty string and
    // not by a missing key; sanitizeActions turns the empty path into the active one.
    EXPECT_EQ(
        action["required"], json({ "kind", "file_path", "start_line", "end_line", "message", "new_text" }));
    // replyFormat takes no arguments, so all four kinds are offered at each level. The narrowing
    // by level happens later, in sanitizeActions.
    EXPECT_EQ(action["properties"]["kind"]["enum"],
        json({ "highlight_lines", "add_comment", "propose_edit", "open_file" }));
    EXPECT_EQ(action["properties"]["start_line"]["type"], "integer");
    EXPECT_EQ(
        action["properties"]["file_path"]["description"], "Path of the file; empty for the active file.");
    const json &annotation = schema["properties"]["annotations"]["items"];
    EXPECT_EQ(annotation["required"], json({ "shape", "x", "y", "width", "height", "text" }));
    // The same four shapes that sanitizeAnnotations accepts; a shape added here alone would be
    // dropped there.
    EXPECT_EQ(annotation["properties"]["shape"]["enum"], json({ "box", "circle", "arrow", "label" }));
    EXPECT_EQ(annotation["additionalProperties"], false);
}

TEST(JsonText, WritesSortedEscapedAndAlwaysValidJson)
{
    // The number is the largest unsigned 64-bit value, which would come out wrong if it passed
    // through a signed integer or a double. The string mixes markup, ordinary JSON escapes, a
    // control character, DEL, U+2028 and an accented letter.
    const json value = { { "z", 1 },
        { "a", { { "t", true }, { "n", nullptr }, { "f", 1.5 }, { "u", 18446744073709551615ull } } },
        { "s", std::string("<a href=\"x\">&amp;</a>\\\n\t\x01\x7f\xe2\x80\xa8\xc3\xa9") } };
    EXPECT_EQ(provider::jsonText(value),
        R"({"a":{"f":1.5,"n":null,"t":true,"u":18446744073709551615},)"
        R"("s":"\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e\\\n\t\u0001)"
        "\x7f"
        R"(\u2028)"
        "\xc3\xa9"
        R"(","z":1})");
    // Bytes that are not UTF-8 become U+FFFD instead of failing the request.
    const std::string broken = provider::jsonText(json(std::string("ok\xff\xc3(\xed\xa0\x80"
                                                                   "end")));
    EXPECT_TRUE(json::accept(broken)) << broken;
    // One replacement per bad byte: ff and c3 give two, the "(" after c3 is kept, and the encoded
    // surrogate ed a0 80 gives three.
    EXPECT_EQ(json::parse(broken).get<std::string>(),
        "ok\xef\xbf\xbd\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
        "end");
}

TEST(JsonText, RawMembersAndElementsFindExactSpans)
{
    const std::string text = R"( { "a" : [1, {"x":"]"}, "s\"" ] , "B\u0041" :{"k":[]}, "n":null } )";
    const auto members = provider::rawMembers(text);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].key, "a");
    EXPECT_EQ(members[0].value, R"([1, {"x":"]"}, "s\"" ])");
    EXPECT_EQ(members[1].key, "BA");
    EXPECT_EQ(members[1].value, R"({"k":[]})");
    EXPECT_EQ(members[2].value, "null");
    // A member's value can be fed straight back in, which is how nested parts are reached without
    // a full parse.
    const auto elements = provider::rawElements(members[0].value);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[1], R"({"x":"]"})");
    EXPECT_EQ(elements[2], R"("s\"")");
    EXPECT_TRUE(provider::rawElements("[ ]").empty());
}

} // namespace
