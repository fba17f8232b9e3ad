// Settings: defaults, file search and precedence, letter case, conversion failures, warnings,
// and the size text of the body limit.

#include "config/config.h"
#include "config/size.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

using namespace nubo::config;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty directory and an environment made of a map. load() receives both as
// arguments, so a test fills m_env and calls write(), then checks loaded() or failure(). Either
// can be called again after a change, because each call loads afresh.
class ConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("nubo-config-" + std::to_string(std::random_device {}()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Creates the folders on the way, so "config/config.yaml" works in an empty directory. An
    // existing file is replaced.
    void write(const fs::path &relative, const std::string &content)
    {
        fs::create_directories((m_dir / relative).parent_path());
        std::ofstream(m_dir / relative) << content;
    }

    std::variant<Loaded, LoadError> run() const
    {
        // The lookup captures a copy, so it does not depend on the fixture.
        auto env = m_env;
        return load(
            [env](const std::string &name) -> std::optional<std::string> {
                auto it = env.find(name);
                // A variable set to an empty text is passed on as such, not as missing; load() has
                // to treat the two alike by itself.
                return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
            },
            m_dir);
    }
    Loaded loaded() const
    {
        auto result = run();
        // On a failed load the message is recorded first; std::get then throws and ends the test,
        // since there is no configuration to return.
        if (auto *error = std::get_if<LoadError>(&result))
            ADD_FAILURE() << error->message;
        return std::get<Loaded>(result);
    }
    std::string failure() const
    {
        auto result = run();
        // The empty text returned after an unexpected success also fails the callers' searches for
        // a key or file name.
        if (!std::holds_alternative<LoadError>(result)) {
            ADD_FAILURE() << "expected a failure";
            return {};
        }
        return std::get<LoadError>(result).message;
    }

    fs::path m_dir;
    std::map<std::string, std::string> m_env;
};

TEST_F(ConfigTest, DefaultsWithOnlyTheAppsVariables)
{
    // The host has to be a loopback address here, as another one would add a warning and break the
    // check for none.
    m_env = { { "NUBO_API_HOST", "127.0.0.1" }, { "NUBO_API_PORT", "40123" },
        { "NUBO_AUTH_DEVICE_TOKEN", "tok" }, { "NUBO_OPENAI_API_KEY", "key" },
        { "NUBO_EXIT_WITH_PARENT", "1" } };
    const auto l = loaded();
    const Config &c = l.config;
    EXPECT_TRUE(l.warnings.empty());
    EXPECT_EQ(c.api.host, "127.0.0.1");
    EXPECT_EQ(c.api.port, 40123);
    EXPECT_EQ(c.api.logLevel, "info");
    EXPECT_EQ(c.api.bodyLimit, "10M");
    EXPECT_EQ(c.api.ratePerMinute, 30);
    EXPECT_EQ(c.auth.deviceToken, "tok");
    EXPECT_EQ(c.openai.apiKey, "key");
    EXPECT_EQ(c.openai.baseURL, "https://api.openai.com");
    EXPECT_EQ(c.tutor.model, "gpt-6.1-sol");
    EXPECT_EQ(c.tutor.effort, "low");
    EXPECT_EQ(c.tutor.maxTokens, 16000);
    EXPECT_EQ(c.tutor.timeoutSeconds, 90);
    EXPECT_EQ(c.tutor.maxHistory, 20);
    EXPECT_EQ(c.tutor.maxToolRounds, 2);
    EXPECT_EQ(c.voice.model, "gpt-realtime-2.1");
    EXPECT_EQ(c.voice.voice, "marin");
    EXPECT_EQ(c.voice.transcriptionModel, "gpt-4o-mini-transcribe");
    EXPECT_EQ(c.voice.secretTTLSeconds, 120);
}

TEST_F(ConfigTest, EnvironmentOverFileOverDefault)
{
    // The key of the log level is written without an underscore, unlike body_limit or max_tokens.
    write("config.yaml", "api:\n  port: 9000\n  loglevel: debug\ntutor:\n  model: file-model\n");
    m_env = { { "NUBO_API_PORT", "9100" }, { "NUBO_TUTOR_MODEL", "" } };
    const auto c = loaded().config;
    EXPECT_EQ(c.api.port, 9100); // environment wins
    EXPECT_EQ(c.tutor.model, "file-model"); // an empty variable counts as unset
    EXPECT_EQ(c.api.logLevel, "debug");
    EXPECT_EQ(c.tutor.effort, "low"); // default
}

TEST_F(ConfigTest, KeysMatchWithoutRegardToCaseAndNestOrDot)
{
    // Covers a nested section in capitals, a dotted key at the top level, and the .yml extension
    // in one file.
    write("config.yml", "API:\n  Port: 9001\nTutor.Max_Tokens: 123\nvoice:\n  VOICE: ash\n");
    const auto c = loaded().config;
    EXPECT_EQ(c.api.port, 9001);
    EXPECT_EQ(c.tutor.maxTokens, 123);
    EXPECT_EQ(c.voice.voice, "ash");
}

TEST_F(ConfigTest, FileSearchOrder)
{
    struct Row
    {
        // Path and content. Each file sets a different port, so the port that was loaded tells
        // which file was used.
        std::vector<std::pair<std::string, std::string>> files;
        std::int64_t port;
    };
    const std::vector<Row> rows = {
        // The working directory's file wins over the config folder's.
        { { { "config.yaml", "api: {port: 1}" }, { "config/config.yaml", "api: {port: 2}" } }, 1 },
        { { { "config/config.yaml", "api: {port: 2}" } }, 2 },
        // JSON is read as YAML; json comes before yaml among the extensions.
        { { { "config.json", R"({"api": {"port": 3}})" }, { "config.yaml", "api: {port: 4}" } }, 3 },
        // The bare name, after the names with extensions.
        { { { "config/config", "api: {port: 5}" } }, 5 },
        { { { "config/config", "api: {port: 5}" }, { "config/config.toml", "api: {port: 6}" } }, 6 },
        { {}, 7337 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.port);
        // Files of an earlier row could win the search, so each row starts from an empty
        // directory.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        for (const auto &[name, content] : row.files)
            write(name, content);
        EXPECT_EQ(loaded().config.api.port, row.port);
    }
}

TEST_F(ConfigTest, AFolderNamedLikeTheFileIsSkipped)
{
    // The search must go on to the config folder here instead of failing on something it can't
    // read as a file.
    fs::create_directories(m_dir / "config.yaml");
    write("config/config.yml", "api: {port: 8}");
    EXPECT_EQ(loaded().config.api.port, 8);
}

TEST_F(ConfigTest, FailuresAbortStartUp)
{
    // The cases share one directory, so each removes the file of the one before. Broken syntax has
    // to name the file, and a bad value has to name its key.
    write("config.yaml", "api: [unclosed\n");
    EXPECT_NE(failure().find("config.yaml"), std::string::npos);

    fs::remove(m_dir / "config.yaml");
    write("config.yaml", "api:\n  port: seventy\n");
    const auto message = failure();
    EXPECT_NE(message.find("api.port"), std::string::npos);

    fs::remove(m_dir / "config.yaml");
    // Valid YAML, but a list at the top has no keys to look up.
    write("config.yaml", "- a\n- b\n");
    EXPECT_FALSE(failure().empty());

    fs::remove(m_dir / "config.yaml");
    // No file is left now, so the failure comes from the environment alone. A fraction is refused
    // for a whole number, not cut to 1.
    m_env = { { "NUBO_TUTOR_MAX_TOKENS", "1.5" } };
    EXPECT_NE(failure().find("tutor.max_tokens"), std::string::npos);
}

TEST_F(ConfigTest, ASecretGivenAsAMappingIsNamedButNotEchoed)
{
    // The value is a list, so it can't be read as text. The message must name the key without
    // quoting what was found there.
    write("config.yaml", "openai:\n  api_key:\n    - sk-secret-value\n");
    const auto message = failure();
    EXPECT_NE(message.find("openai.api_key"), std::string::npos);
    EXPECT_EQ(message.find("sk-secret-value"), std::string::npos);
}

TEST_F(ConfigTest, NumbersAreReadLenientlyFromText)
{
    write("config.yaml", "api:\n  port: \"9002\"\n");
    // Spaces around a number are ignored. 9000000000 is above the 32-bit maximum of 2147483647, so
    // it checks that the value is kept in 64 bits all the way.
    m_env = { { "NUBO_TUTOR_MAX_HISTORY", " 7 " }, { "NUBO_TUTOR_MAX_TOKENS", "9000000000" } };
    const auto c = loaded().config;
    EXPECT_EQ(c.api.port, 9002);
    EXPECT_EQ(c.tutor.maxHistory, 7);
    EXPECT_EQ(c.tutor.maxTokens, 9'000'000'000);
}

TEST_F(ConfigTest, RatesAndTimeoutsOfZeroOrLessFallBackWithAWarning)
{
    m_env = { { "NUBO_API_RATE_PER_MINUTE", "0" }, { "NUBO_TUTOR_TIMEOUT_SECONDS", "-5" } };
    const auto l = loaded();
    EXPECT_EQ(l.config.api.ratePerMinute, 30);
    EXPECT_EQ(l.config.tutor.timeoutSeconds, 90);
    // The order is fixed too: the rate's warning comes before the timeout's.
    ASSERT_EQ(l.warnings.size(), 2u);
    EXPECT_NE(l.warnings[0].find("api.rate_per_minute"), std::string::npos);
    EXPECT_NE(l.warnings[1].find("tutor.timeout_seconds"), std::string::npos);
}

TEST_F(ConfigTest, ConnectionTimeLimitsHaveDefaultsAndComeFromTheEnvironment)
{
    auto l = loaded();
    EXPECT_EQ(l.config.api.headerTimeoutMs, 10'000);
    EXPECT_EQ(l.config.api.bodyTimeoutMs, 30'000);
    EXPECT_EQ(l.config.api.idleTimeoutMs, 60'000);
    // Replaces the whole environment, and the next load starts again from the defaults. Only the
    // zero falls back, to 30000, so there is exactly one warning.
    m_env = { { "NUBO_API_HEADER_TIMEOUT_MS", "1500" }, { "NUBO_API_BODY_TIMEOUT_MS", "0" },
        { "NUBO_API_IDLE_TIMEOUT_MS", "2500" } };
    l = loaded();
    EXPECT_EQ(l.config.api.headerTimeoutMs, 1500);
    EXPECT_EQ(l.config.api.bodyTimeoutMs, 30'000);
    EXPECT_EQ(l.config.api.idleTimeoutMs, 2500);
    ASSERT_EQ(l.warnings.size(), 1u);
    EXPECT_NE(l.warnings[0].find("api.body_timeout_ms"), std::string::npos);
}

TEST_F(ConfigTest, ANonLoopbackHostIsWarnedAbout)
{
    for (const std::string host : { "127.0.0.1", "127.1.2.3", "localhost", "::1" }) {
        m_env = { { "NUBO_API_HOST", host } };
        EXPECT_TRUE(loaded().warnings.empty()) << host;
    }
    for (const std::string host : { "0.0.0.0", "192.168.1.10", "example.com", "" }) {
        m_env = { { "NUBO_API_HOST", host } };
        // An empty variable counts as unset and would leave the default host in place, so an empty
        // host can only come from the file.
        if (host.empty())
            write("config.yaml", "api:\n  host: \"\"\n");
        const auto warnings = loaded().warnings;
        ASSERT_EQ(warnings.size(), 1u) << host;
        EXPECT_NE(warnings[0].find("api.host"), std::string::npos);
    }
}

TEST(EnvironmentName, IsThePrefixAndTheUpperCaseKey)
{
    // The dot becomes an underscore and existing underscores stay, so both look the same in the
    // variable's name.
    EXPECT_EQ(environmentName("api.body_limit"), "NUBO_API_BODY_LIMIT");
    EXPECT_EQ(environmentName("voice.transcription_model"), "NUBO_VOICE_TRANSCRIPTION_MODEL");
}

TEST(SizeText, Table)
{
    // Plain units are powers of 1000 and units with an i are powers of 1024: 1.5K is 1500, 1.5KiB
    // is 1.5 * 1024 = 1536, and 10Mi is 10 * 1024 * 1024 = 10485760. The case of the letters
    // doesn't matter. One space may stand before the unit, but not two, and none before the
    // number. A decimal point needs digits on both sides, and an i needs a unit letter before it.
    // 1Ei is 2^60 and still fits, while 8Ei is one more than the largest signed 64-bit value.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> rows = {
        { "10M", 10'000'000 },
        { "10MB", 10'000'000 },
        { "10mb", 10'000'000 },
        { "10 M", 10'000'000 },
        { "10Mi", 10'485'760 },
        { "10MiB", 10'485'760 },
        { "1.5K", 1500 },
        { "1.5KiB", 1536 },
        { "512", 512 },
        { "512B", 512 },
        { "512 b", 512 },
        { "0", 0 },
        { "1G", 1'000'000'000 },
        { "1T", 1'000'000'000'000 },
        { "1P", 1'000'000'000'000'000 },
        { "1E", 1'000'000'000'000'000'000 },
        { "1Ei", 1'152'921'504'606'846'976 },
        { "8Ei", std::nullopt }, // 2^63 does not fit
        { "-1M", std::nullopt },
        { "", std::nullopt },
        { "M", std::nullopt },
        { "10X", std::nullopt },
        { "10  M", std::nullopt },
        { "10i", std::nullopt },
        { "1.M", std::nullopt },
        { ".5M", std::nullopt },
        { "10MBB", std::nullopt },
        { " 10M", std::nullopt },
    };
    // The text is quoted in the message so that rows differing only in spaces can be told apart.
    for (const auto &[text, bytes] : rows)
        EXPECT_EQ(parseSize(text), bytes) << '"' << text << '"';
}

} // namespace
