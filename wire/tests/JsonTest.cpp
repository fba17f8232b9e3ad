#include <nubo/wire/Json.h>
#include <nubo/wire/Records.h>

#include <gtest/gtest.h>

#include <string>

using namespace nubo::wire;
using Kind = DecodeError::Kind;

namespace {

// One row: a body, and what the app's lenient reader and the backend's strict reader make of it.
struct Row {
    const char *name;
    std::string body;
    bool lenientOk;
    bool strictOk;
    std::string errorPath; // of the first failing reader
};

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
        const DecodeError &error = !lenient.ok() ? lenient.error() : strict.error();
        EXPECT_EQ(error.path, row.errorPath);
    }
}

const std::string kBase = R"("language_id":"python","content":"x = 1\n")";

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
    auto withEmpty = decode<EditorContext>(R"({"file_path":"a","language_id":"c","content":"","diagnostics":[]})",
                                           Mode::Lenient);
    ASSERT_TRUE(withEmpty.ok());
    ASSERT_TRUE(withEmpty->diagnostics.has_value());
    EXPECT_TRUE(withEmpty->diagnostics->empty());
    EXPECT_EQ(encode(withEmpty.value(), Side::App).value(),
              R"({"content":"","diagnostics":[],"file_path":"a","language_id":"c"})");

    auto absent = decode<EditorContext>(R"({"file_path":"a","language_id":"c","content":""})", Mode::Lenient);
    ASSERT_TRUE(absent.ok());
    EXPECT_FALSE(absent->diagnostics.has_value());
    EXPECT_EQ(encode(absent.value(), Side::App).value(), R"({"content":"","file_path":"a","language_id":"c"})");
}

} // namespace
