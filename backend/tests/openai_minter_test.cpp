// The realtime credential minter: the session configuration it asks for, the address it forms and
// its failures, against the fake provider on 127.0.0.1.
#include "repositories/voice/openai/openai.h"

#include "fake_provider.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

using namespace nubo;
using namespace nubo::testing;
using namespace nubo::voice::openai;
using nlohmann::json;
namespace replies = nubo::testing::replies;

namespace {

// Splits at blank lines, so n separators give n + 1 parts and a text without any gives one. For
// "a\n\nb" the first find returns 1, "a" is stored, start becomes 3 and the rest, "b", is the last
// part.
std::vector<std::string> paragraphs(const std::string &text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find("\n\n", start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return out;
        start = end + 2;
    }
}

// Sets only the key, the address and a timeout; everything else keeps its default, which the tests
// for the model name and the body cap rely on.
Options optionsFor(const std::string &baseUrl)
{
    Options options;
    options.apiKey = "sk-voice-key";
    options.baseUrl = baseUrl;
    options.timeout = std::chrono::seconds(10);
    return options;
}

TEST(VoiceInstructions, LanguageInTheFirstParagraphAndLevelInTheFifth)
{
    // The lengths are checked with a tolerance of 3 percent, about 95 bytes either way for 3189,
    // so small changes of wording pass while a lost or doubled paragraph is likely to fail.
    EXPECT_NEAR(static_cast<double>(kVoiceInstructions.size()), 3189.0, 3189 * 0.03);
    EXPECT_NEAR(static_cast<double>(kConsultTutorDescription.size()), 439.0, 439 * 0.03);
    const struct
    {
        std::string_view line;
        std::size_t bytes;
    } lines[] = { { kBeginnerLine, 120 }, { kIntermediateLine, 79 }, { kAdvancedLine, 49 } };
    for (const auto &l : lines)
        EXPECT_NEAR(static_cast<double>(l.line.size()), static_cast<double>(l.bytes), l.bytes * 0.05)
            << l.line;

    const std::string text = instructions({ "intermediate", "es-ES" });
    const auto parts = paragraphs(text);
    // This has to stop the test on a mismatch, since parts[4] below would otherwise read past the
    // end of a shorter vector.
    ASSERT_EQ(parts.size(), 10u);
    EXPECT_NE(parts[0].find("Speak in the language with BCP 47 tag es-ES."), std::string::npos) << parts[0];
    EXPECT_NE(parts[4].find(kIntermediateLine), std::string::npos) << parts[4];
    // A leftover %s would mean that a placeholder was not filled in with the level or the
    // language.
    EXPECT_EQ(text.find("%s"), std::string::npos);
    for (const char *key : { "\"say\"", "\"notes\"", "\"editor_connected\"", "\"drew_on_screen\"",
             "\"opened\"", "\"open_failed\"", "\"project_access\"", "\"pending_edit\"" })
        EXPECT_NE(text.find(key), std::string::npos) << key;

    // An unrecognised level is not an error: the fifth paragraph stays in place but carries no
    // sentence about the learner.
    const auto unknownLevel = paragraphs(instructions({ "expert", "en" }));
    EXPECT_EQ(unknownLevel[4].find("learner is"), std::string::npos);
}

TEST(VoiceSession, ConfigurationForLevelAndLanguage)
{
    Options options = optionsFor("https://api.example.com");
    const json session = sessionConfiguration(options, { "beginner", "pt-BR" });
    EXPECT_EQ(session["type"], "realtime");
    EXPECT_EQ(session["model"], "gpt-realtime-2.1");
    EXPECT_EQ(session["output_modalities"], json({ "audio" }));
    EXPECT_EQ(session["tool_choice"], "auto");
    EXPECT_EQ(session["instructions"], instructions({ "beginner", "pt-BR" }));
    // The same format object is expected for input and output, so both directions must agree on
    // encoding and rate.
    const json pcm = { { "type", "audio/pcm" }, { "rate", 24000 } };
    EXPECT_EQ(session["audio"]["input"]["format"], pcm);
    // Transcription gets only the primary subtag, so "pt-BR" becomes "pt" and "en" stays as it is,
    // while the instructions keep the full tag.
    EXPECT_EQ(session["audio"]["input"]["transcription"],
        json({ { "model", "gpt-4o-mini-transcribe" }, { "language", "pt" } }));
    EXPECT_EQ(session["audio"]["input"]["noise_reduction"], json({ { "type", "far_field" } }));
    EXPECT_EQ(session["audio"]["input"]["turn_detection"], json({ { "type", "semantic_vad" } }));
    EXPECT_EQ(session["audio"]["output"], json({ { "format", pcm }, { "voice", "marin" } }));

    // The tools are checked by position, so their order is part of what is expected here.
    ASSERT_EQ(session["tools"].size(), 3u);
    const json &consult = session["tools"][0];
    EXPECT_EQ(consult["name"], "consult_tutor");
    EXPECT_EQ(consult["type"], "function");
    EXPECT_FALSE(consult.contains("strict"));
    EXPECT_EQ(consult["parameters"]["required"], json({ "question" }));
    EXPECT_EQ(consult["parameters"]["properties"]["question"]["type"], "string");
    EXPECT_EQ(session["tools"][1]["name"], "apply_pending_edit");
    EXPECT_EQ(session["tools"][1]["description"],
        "Apply the pending edit to the learner's file. Only after the learner has clearly agreed out loud.");
    // A tool without arguments still carries a full schema, with properties as an empty object and
    // required as an empty array.
    EXPECT_EQ(session["tools"][1]["parameters"],
        json({ { "type", "object" }, { "properties", json::object() }, { "required", json::array() } }));
    EXPECT_EQ(session["tools"][2]["name"], "discard_pending_edit");
    EXPECT_EQ(session["tools"][2]["description"],
        "Drop the pending edit because the learner declined or moved on.");

    EXPECT_EQ(
        sessionConfiguration(options, { "beginner", "en" })["audio"]["input"]["transcription"]["language"],
        "en");
}

TEST(VoiceUrl, SchemeHostAndPortStayPathAndQueryAreReplaced)
{
    // Each row gives a base address and the expected result. https turns into wss and http into
    // ws; host, port and fragment stay, while the base's own path and query give way to the
    // realtime ones. So "/openai?x=1#frag" becomes "/v1/realtime?model=gpt-realtime-2.1#frag". For
    // ftp the result starts at the two slashes, without a scheme.
    const struct
    {
        std::string base;
        std::string url;
    } cases[] = {
        { "https://api.example.com", "wss://api.example.com/v1/realtime?model=gpt-realtime-2.1" },
        { "http://127.0.0.1:8080", "ws://127.0.0.1:8080/v1/realtime?model=gpt-realtime-2.1" },
        { "https://proxy.example.com:8443/openai?x=1#frag",
            "wss://proxy.example.com:8443/v1/realtime?model=gpt-realtime-2.1#frag" },
        { "http://[::1]:9000/base", "ws://[::1]:9000/v1/realtime?model=gpt-realtime-2.1" },
        { "ftp://files.example.com", "//files.example.com/v1/realtime?model=gpt-realtime-2.1" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(realtimeUrl(c.base, "gpt-realtime-2.1").value_or("(none)"), c.url) << c.base;
    // The model name is percent-encoded; a raw "&" would end the model parameter and begin another
    // one.
    EXPECT_EQ(realtimeUrl("https://api.example.com", "model with space&x").value_or(""),
        "wss://api.example.com/v1/realtime?model=model%20with%20space%26x");
    EXPECT_FALSE(realtimeUrl("not a url", "m"));
}

TEST(Minter, MintsWithTheWholeSessionConfiguration)
{
    // The provider answers below a path prefix, and the slash added to the base address further
    // down tests how the two are joined.
    FakeProvider provider("/gateway");
    // The reply is queued before mint() is called, so it is ready when the request arrives.
    provider.enqueue(Route::ClientSecrets, { 200, replies::clientSecret("ek_abc123", 1767225720) });
    Options options = optionsFor(provider.baseUrl() + "/");
    options.ttlSeconds = 90;
    auto minter = New(options);
    ASSERT_TRUE(minter);
    auto credentials = minter->mint(Context(), { "advanced", "en-GB" });
    ASSERT_TRUE(credentials.ok()) << credentials.error().message();
    EXPECT_EQ(credentials.value().clientSecret, "ek_abc123");
    EXPECT_EQ(credentials.value().expiresAt, 1767225720);
    EXPECT_EQ(credentials.value().model, "gpt-realtime-2.1");
    // The returned address is built from the host and port of the base address alone, so /gateway
    // is missing here although the request for the credential went through it.
    EXPECT_EQ(credentials.value().url,
        "ws://127.0.0.1:" + std::to_string(provider.port()) + "/v1/realtime?model=gpt-realtime-2.1");

    const auto sent = provider.requests(Route::ClientSecrets);
    ASSERT_EQ(sent.size(), 1u);
    // The prefix is kept for this request, and the trailing slash of the base address does not
    // lead to a double slash.
    EXPECT_EQ(sent[0].target, "/gateway/v1/realtime/client_secrets");
    EXPECT_EQ(sent[0].header("authorization"), "Bearer sk-voice-key");
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    EXPECT_EQ(sent[0].json["expires_after"], json({ { "anchor", "created_at" }, { "seconds", 90 } }));
    // Comparing with sessionConfiguration() ties the request to the function tested on its own
    // above, so its fields need no second list here.
    EXPECT_EQ(sent[0].json["session"], sessionConfiguration(options, { "advanced", "en-GB" }));
    // This checks the raw bytes rather than the parsed value, because parsing would hide the key
    // order: expires_after comes before session, and audio is the first key inside session.
    EXPECT_TRUE(sent[0].body.starts_with(
        R"({"expires_after":{"anchor":"created_at","seconds":90},"session":{"audio")"));
}

// The name also becomes the suffix of the test's name, so it has to be unique in the table and
// free of spaces and punctuation.
struct MintFailure
{
    const char *name;
    ScriptedReply answer;
    std::string message;
};

class MinterFailures : public ::testing::TestWithParam<MintFailure>
{
};

TEST_P(MinterFailures, AnswerTheVoiceSentinel)
{
    FakeProvider provider;
    provider.enqueue(Route::ClientSecrets, GetParam().answer);
    Options options = optionsFor(provider.baseUrl());
    // 400 milliseconds is far below the five seconds of the slow reply, so that row runs into the
    // timeout without making the suite wait long.
    options.timeout = std::chrono::milliseconds(400);
    // The cap is below the 8000 filler bytes of the overTheCap row but well above the other
    // replies, so only that row is cut.
    options.maxBodyBytes = 4096;
    auto minter = New(options);
    auto result = minter->mint(Context(), { "beginner", "en" });
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().is(ErrVoiceRequestFailed));
    EXPECT_EQ(result.error().message(), GetParam().message);
}

// The reply itself is a valid credential, which leaves the delay as the only possible cause of a
// failure.
ScriptedReply delayed(std::chrono::milliseconds delay)
{
    ScriptedReply reply { 200, replies::clientSecret("ek_late", 1) };
    reply.delay = delay;
    return reply;
}

// Closes the connection without sending a status or a body, so the minter has nothing to decode
// and reports a connection error.
ScriptedReply hangUp()
{
    ScriptedReply reply;
    reply.closeWithoutAnswer = true;
    return reply;
}

// The messages fall into three groups. A status such as 500 or 429 is named by number; a 200 reply
// without a usable credential, be it empty, of the wrong type, cut or not JSON, is an unexpected
// response; no reply at all, through delay or hang-up, is a connection error.
INSTANTIATE_TEST_SUITE_P(Table, MinterFailures,
    ::testing::Values(MintFailure { "status500", { 500, "{}" }, "voice provider request failed: status 500" },
        MintFailure { "status429", { 429, "{}" }, "voice provider request failed: status 429" },
        MintFailure { "emptyValue", { 200, replies::clientSecret("", 5) },
            "voice provider request failed: unexpected response" },
        MintFailure {
            "notJson", { 200, "<html>", "text/html" }, "voice provider request failed: unexpected response" },
        MintFailure { "valueNotText", { 200, R"({"value":12,"expires_at":5})" },
            "voice provider request failed: unexpected response" },
        MintFailure { "overTheCap",
            { 200, R"({"value":"ek_x","expires_at":5,"pad":")" + std::string(8000, 'p') + "\"}" },
            "voice provider request failed: unexpected response" },
        MintFailure { "slowerThanTheLimit", delayed(std::chrono::seconds(5)),
            "voice provider request failed: connection error" },
        MintFailure { "hangUp", hangUp(), "voice provider request failed: connection error" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Minter, BodyCutShortIsUsedAsRead)
{
    FakeProvider provider;
    ScriptedReply cut { 200, replies::clientSecret("ek_cut", 7) };
    // The status arrives but the body ends early. The part that was read is still handed to the
    // decoder, so the failure counts as an unexpected response and not as a connection error.
    cut.closeMidBody = true;
    provider.enqueue(Route::ClientSecrets, cut);
    auto minter = New(optionsFor(provider.baseUrl()));
    auto result = minter->mint(Context(), { "beginner", "en" });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "voice provider request failed: unexpected response");
}

TEST(Minter, AnswerOverOneMebibyteIsCutThereAndFailsToDecode)
{
    FakeProvider provider;
    // The filler alone is 1 << 20 = 1048576 bytes, so the JSON around it pushes the body over one
    // mebibyte. Cutting it there loses the closing quote and brace, and decoding fails even though
    // the value came first.
    const std::string body
        = R"({"value":"ek_big","expires_at":3,"pad":")" + std::string(1 << 20, 'p') + "\"}";
    provider.enqueue(Route::ClientSecrets, { 200, body });
    auto result = New(optionsFor(provider.baseUrl()))->mint(Context(), { "beginner", "en" });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "voice provider request failed: unexpected response");
}

TEST(Minter, AnswerWithinTheCapIsRead)
{
    FakeProvider provider;
    const std::string body = R"({"value":"ek_pad","expires_at":3,"pad":")" + std::string(3000, 'p') + "\"}";
    provider.enqueue(Route::ClientSecrets, { 200, body });
    Options options = optionsFor(provider.baseUrl());
    // The cap equals the body length exactly, which shows that the limit is inclusive: a body of
    // just that many bytes is read whole.
    options.maxBodyBytes = body.size();
    auto result = New(options)->mint(Context(), { "beginner", "en" });
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result.value().clientSecret, "ek_pad");
}

TEST(Minter, BlankKeyMeansNoMinterAndControlCharactersSendNothing)
{
    EXPECT_FALSE(New(optionsFor("https://api.example.com")).get() == nullptr);
    Options blank = optionsFor("https://api.example.com");
    // A key made only of white space counts as blank. New() then returns null instead of a minter
    // that fails later, so a caller has to check the pointer before calling mint().
    blank.apiKey = "  \n";
    EXPECT_EQ(New(blank), nullptr);

    // A line break in the key could start a new header line, so such a key is refused before
    // sending, as are a base address with a tab and one that is no URL. A minter is still created
    // in these cases; the failure appears in mint(), as the bare message without a reason.
    FakeProvider provider;
    for (const auto &[key, url] :
        std::vector<std::pair<std::string, std::string>> { { "sk\r\nX: y", provider.baseUrl() },
            { "sk", provider.baseUrl() + "\t" }, { "sk", "::not a url" } }) {
        Options options = optionsFor(url);
        options.apiKey = key;
        auto result = New(options)->mint(Context(), { "beginner", "en" });
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error().is(ErrVoiceRequestFailed));
        EXPECT_EQ(result.error().message(), "voice provider request failed");
    }
    // No route received anything, so the refusals took place before a request went out.
    EXPECT_TRUE(provider.requests().empty());
}

} // namespace
