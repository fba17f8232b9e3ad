/*
 * Checks both directions of the realtime JSON protocol without a network. Incoming text goes
 * through parse() and is compared with the event it should become, where malformed, unknown or
 * incomplete messages become Ignored. Outgoing events are compared as exact strings, so key order
 * and escaping are part of what is tested. The last test joins the two directions by rewriting an
 * outgoing audio event into an incoming one and parsing it back.
 */
#include <NuboCore/RealtimeProtocol.h>

#include <gtest/gtest.h>

using namespace RealtimeProtocol;

namespace {

// One message and the single event it must become. Rows that expect Ignored matter as much as the
// others, because they fix which input is dropped without an error.
struct ParseRow
{
    // Also becomes the suffix of the generated test's name, so it must be unique in the table and
    // use only letters, digits and underscores.
    const char *name;
    QString message;
    ServerEvent expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const ParseRow &row, std::ostream *os)
{
    *os << row.name;
}

class Parsing : public ::testing::TestWithParam<ParseRow>
{
};

TEST_P(Parsing, GivesTheEvent)
{
    // Comparing the variants checks both the kind of event and its fields. The message is streamed
    // by hand because EXPECT_TRUE would only report that the comparison was false.
    EXPECT_TRUE(parse(GetParam().message) == GetParam().expected) << GetParam().message.toStdString();
}

QString done(const char *status, const char *output)
{
    // Both markers are filled in one call, so a %1 or %2 inside the output would not be replaced
    // again. The output goes in unquoted and must already be valid JSON.
    return QStringLiteral(R"({"type":"response.done","response":{"status":"%1","output":%2}})")
        .arg(QLatin1String(status), QLatin1String(output));
}

// "AAEC" is base64 for the bytes 0, 1, 2; a stray character or missing padding drops the whole
// delta, while a missing or fractional content_index counts as 0. Spaces are kept in an assistant
// transcript but trimmed from a user's, so a blank user transcript is ignored. For function calls,
// one without a name is left out and the rest survive, absent or non-string arguments become "{}",
// and a non-object in the output list discards the event. Calls from a cancelled response are not
// reported.
INSTANTIATE_TEST_SUITE_P(Table, Parsing,
    ::testing::Values(ParseRow { "not_json", "hello", Ignored {} }, ParseRow { "list", "[1,2]", Ignored {} },
        ParseRow { "bare_string", R"("session.created")", Ignored {} },
        ParseRow { "no_type", R"({"a":1})", Ignored {} },
        ParseRow { "numeric_type", R"({"type":5})", Ignored {} },
        ParseRow { "case_differs", R"({"type":"Session.Created"})", Ignored {} },
        ParseRow { "unknown_type", R"({"type":"rate_limits.updated"})", Ignored {} },
        ParseRow { "session_created", R"({"type":"session.created","session":{"x":[1]}})", SessionReady {} },
        ParseRow { "speech_started", R"({"type":"input_audio_buffer.speech_started"})", SpeechStarted {} },
        ParseRow { "audio_delta",
            R"({"type":"response.output_audio.delta","item_id":"i1","content_index":2,"delta":"AAEC"})",
            AudioDelta { "i1", 2, QByteArray("\x00\x01\x02", 3) } },
        ParseRow { "audio_empty",
            R"({"type":"response.output_audio.delta","item_id":"i1","content_index":0,"delta":""})",
            AudioDelta { "i1", 0, {} } },
        ParseRow { "audio_no_index",
            R"({"type":"response.output_audio.delta","item_id":"i1","delta":"AAEC"})",
            AudioDelta { "i1", 0, QByteArray("\x00\x01\x02", 3) } },
        ParseRow { "audio_float_index",
            R"({"type":"response.output_audio.delta","item_id":"i1","content_index":1.5,"delta":"AAEC"})",
            AudioDelta { "i1", 0, QByteArray("\x00\x01\x02", 3) } },
        ParseRow { "audio_bad_base64",
            R"({"type":"response.output_audio.delta","item_id":"i1","delta":"AA*C"})", Ignored {} },
        ParseRow { "audio_unpadded", R"({"type":"response.output_audio.delta","item_id":"i1","delta":"AAE"})",
            Ignored {} },
        ParseRow { "audio_no_item", R"({"type":"response.output_audio.delta","delta":"AAEC"})", Ignored {} },
        ParseRow { "assistant_spaces",
            R"({"type":"response.output_audio_transcript.done","transcript":"   "})",
            AssistantTranscript { "   " } },
        ParseRow { "assistant_empty", R"({"type":"response.output_audio_transcript.done","transcript":""})",
            Ignored {} },
        ParseRow { "user_trimmed",
            R"({"type":"conversation.item.input_audio_transcription.completed","transcript":" why \n"})",
            UserTranscript { "why" } },
        ParseRow { "user_blank",
            R"({"type":"conversation.item.input_audio_transcription.completed","transcript":"   "})",
            Ignored {} },
        ParseRow { "user_newline",
            R"({"type":"conversation.item.input_audio_transcription.completed","transcript":"\n"})",
            Ignored {} },
        ParseRow { "calls_in_order",
            done("completed",
                R"([{"type":"message"},{"type":"function_call","call_id":"c1","name":"consult_tutor","arguments":"{\"q\":1}"},{"type":"function_call","call_id":"c2","name":"discard_pending_edit"}])"),
            FunctionCalls {
                { { "c1", "consult_tutor", R"({"q":1})" }, { "c2", "discard_pending_edit", "{}" } } } },
        ParseRow { "call_without_name_dropped",
            done("completed",
                R"([{"type":"function_call","call_id":"c1"},{"type":"function_call","call_id":"c2","name":"n","arguments":"{}"}])"),
            FunctionCalls { { { "c2", "n", "{}" } } } },
        ParseRow { "call_arguments_not_string",
            done("completed", R"([{"type":"function_call","call_id":"c1","name":"n","arguments":{"a":1}}])"),
            FunctionCalls { { { "c1", "n", "{}" } } } },
        ParseRow { "cancelled", done("cancelled", R"([{"type":"function_call","call_id":"c1","name":"n"}])"),
            Ignored {} },
        ParseRow { "only_messages", done("completed", R"([{"type":"message"}])"), Ignored {} },
        ParseRow { "output_not_objects",
            done("completed", R"([{"type":"function_call","call_id":"c1","name":"n"},3])"), Ignored {} },
        ParseRow { "no_response", R"({"type":"response.done"})", Ignored {} },
        ParseRow {
            "error_message", R"({"type":"error","error":{"message":"bad key"}})", Error { "bad key" } },
        ParseRow { "error_no_object", R"({"type":"error"})", Error { "unknown realtime error" } },
        ParseRow { "error_no_message", R"({"type":"error","error":{"code":"x"}})",
            Error { "unknown realtime error" } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RealtimeProtocol, ClientEventsAreWrittenWithSortedKeys)
{
    // The length is passed explicitly because the first byte is zero; built from the bare literal,
    // the array would be empty.
    EXPECT_EQ(
        appendAudio(QByteArray("\x00\x01\x02", 3)), R"({"audio":"AAEC","type":"input_audio_buffer.append"})");
    // A negative playback position is raised to 0, so -5 is written as 0, while 1234 below passes
    // unchanged.
    EXPECT_EQ(truncate("item_1", 0, -5),
        R"({"audio_end_ms":0,"content_index":0,"item_id":"item_1","type":"conversation.item.truncate"})");
    EXPECT_EQ(truncate("item_1", 1, 1234),
        R"({"audio_end_ms":1234,"content_index":1,"item_id":"item_1","type":"conversation.item.truncate"})");
    // The output is itself JSON text carried as a string, so it is escaped a second time: each
    // quote gains a backslash, each backslash is doubled and the line break becomes \n.
    EXPECT_EQ(functionOutput("c1", "{\"say\":\"a \\\"b\\\"\"\n}"),
        R"({"item":{"call_id":"c1","output":"{\"say\":\"a \\\"b\\\"\"\n}","type":"function_call_output"},"type":"conversation.item.create"})");
    EXPECT_EQ(userText(QString::fromUtf8("¿qué? 😀")),
        QString::fromUtf8(
            R"({"item":{"content":[{"text":"¿qué? 😀","type":"input_text"}],"role":"user","type":"message"},"type":"conversation.item.create"})"));
    EXPECT_EQ(createResponse(), R"({"type":"response.create"})");
    // Equal addresses mean that the function returns a reference to one lasting string instead of
    // building a new one for each call.
    EXPECT_EQ(&createResponse(), &createResponse());
}

TEST(RealtimeProtocol, JsonWriterSortsKeysAtEveryLevel)
{
    // Keys are inserted out of order at both levels. Only object keys are sorted: the list keeps
    // "b.py" before "a.py", because its order is data.
    QVariantMap answer;
    answer.insert("say", "hi");
    answer.insert("notes", "");
    answer.insert("editor_connected", true);
    answer.insert("opened", QStringList { "b.py", "a.py" });
    answer.insert("pending_edit", QVariantMap { { "summary", "s" }, { "file", "a.py" } });
    answer.insert("count", 3);
    EXPECT_EQ(json(answer),
        R"({"count":3,"editor_connected":true,"notes":"","opened":["b.py","a.py"],"pending_edit":{"file":"a.py","summary":"s"},"say":"hi"})");
    QVariantMap unwritable;
    // toUtf8() makes this value a QByteArray, not a string. The map's only entry cannot be
    // written, and the result is still a valid empty object.
    unwritable.insert("when", QVariant::fromValue(QObject::tr("x").toUtf8()));
    EXPECT_EQ(json(unwritable), "{}");
}

TEST(RealtimeProtocol, AudioRoundTripsThroughAppendAndDelta)
{
    // The cast keeps the low eight bits, so i = 37 gives 259 and is stored as 3. As 7 and 256
    // share no factor, each run of 256 steps yields every byte value once, zero included.
    QByteArray pcm;
    for (int i = 0; i < 4800; ++i)
        pcm.append(static_cast<char>(i * 7));
    const QString event = appendAudio(pcm);
    // replace() edits in place, hence the copy. Base64 has no quotes, so the quoted patterns can
    // match only the key and the type, not the audio. The item_id is added because parse() ignores
    // a delta without one.
    const QString asDelta = QString(event)
                                .replace("\"audio\"", "\"delta\"")
                                .replace("\"type\":\"input_audio_buffer.append\"",
                                    "\"type\":\"response.output_audio.delta\",\"item_id\":\"x\"");
    auto parsed = parse(asDelta);
    // This must hold before the next line, where std::get would throw on any other event.
    ASSERT_TRUE(std::holds_alternative<AudioDelta>(parsed));
    EXPECT_EQ(std::get<AudioDelta>(parsed).pcm, pcm);
}

} // namespace
