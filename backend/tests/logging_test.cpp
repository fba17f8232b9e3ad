// The JSON logger: key order, escaping of any input, level names and filtering, the time form.

#include "logging/logger.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

using namespace nubo::logging;

namespace {

// The callbacks built in make capture this, so a Captured has to stay in place and outlive the
// Logger it made. exitStatus stays at -1 until the exit callback runs, which tells "did not exit"
// from any status a test expects.
struct Captured
{
    std::vector<std::string> lines;
    int exitStatus = -1;
    Logger make(std::int8_t level)
    {
        // The clock is pinned to one second, so whole lines can be compared as text. The exit
        // callback only records the status, which lets a test go on after a fatal event instead of
        // ending the process.
        return Logger(
            level, [this](std::string_view line) { lines.emplace_back(line); },
            [] {
                return std::chrono::system_clock::time_point(std::chrono::seconds(1'767'225'600));
            }, // 2026-01-01
            [this](int status) { exitStatus = status; });
    }
};

// Sets TZ for one test and restores it.
class ZoneGuard
{
public:
    explicit ZoneGuard(const char *zone)
    {
        // The value is copied into a string before setenv runs, because the pointer from getenv
        // may stop being valid once the environment changes.
        if (const char *old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        // The C library reads TZ again here; without it, later local time conversions could still
        // use the former zone.
        tzset();
    }
    ~ZoneGuard()
    {
        // An empty optional means TZ was not set at all, which differs from TZ set to empty text,
        // so that case is undone with unsetenv.
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

TEST(Logger, KeysComeInTheirFixedOrder)
{
    // The time is written in the local zone, so the expected text ending in Z needs UTC whatever
    // the machine uses.
    ZoneGuard utc("UTC");
    Captured c;
    auto logger = c.make(1);
    logger.info().str("addr", "127.0.0.1:7337").i64("n", -3).f64("latency", 0.25).b("ok", true).msg("hello");
    ASSERT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.lines[0],
        "{\"level\":\"info\",\"service\":\"vantle\",\"addr\":\"127.0.0.1:7337\",\"n\":-3,"
        "\"latency\":0.25,\"ok\":true,\"time\":\"2026-01-01T00:00:00Z\",\"message\":\"hello\"}\n");
    // An event closed with send() has no message key, and err() writes its text under "error" at
    // the place where it was called.
    logger.error().err("boom").send();
    EXPECT_EQ(c.lines[1],
        "{\"level\":\"error\",\"service\":\"vantle\",\"error\":\"boom\",\"time\":\"2026-01-01T00:00:00Z\"}"
        "\n");
}

TEST(Logger, AnyInputGivesOneValidLine)
{
    Captured c;
    auto logger = c.make(0);
    // The count of 12 takes the eleven bytes written out plus the literal's own terminating zero,
    // and one more zero is appended. Without a count the conversion would stop at the first zero
    // byte. The space after \x01 also ends that hex escape.
    const std::string nasty = std::string("a\xff\xfe\"\\\n\r\t\x01 z", 12) + std::string(1, '\0');
    logger.warn().str(nasty, nasty).msg(nasty);
    ASSERT_EQ(c.lines.size(), 1u);
    const auto &line = c.lines[0];
    // The one raw newline is the line's last byte, so those inside the key and the value must have
    // been escaped.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    const auto json = nlohmann::json::parse(line);
    EXPECT_EQ(json["level"], "warn");
    // EF BF BD is U+FFFD in UTF-8, the replacement character, which stands where the invalid bytes
    // ff and fe were.
    EXPECT_NE(json["message"].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);
}

TEST(Logger, MinimumLevelFiltersAndFatalAlwaysExits)
{
    Captured c;
    auto logger = c.make(parseLevel("error"));
    logger.debug().msg("d");
    logger.info().msg("i");
    logger.warn().msg("w");
    EXPECT_TRUE(c.lines.empty());
    logger.error().msg("e");
    EXPECT_EQ(c.lines.size(), 1u);

    Captured off;
    auto disabled = off.make(parseLevel("disabled"));
    // At level 7 the fatal line itself is filtered out, yet the exit callback still runs with
    // status 1.
    disabled.fatal().err("x").msg("failed to build the HTTP server");
    EXPECT_TRUE(off.lines.empty());
    EXPECT_EQ(off.exitStatus, 1);

    Captured on;
    auto logger2 = on.make(parseLevel("info"));
    logger2.fatal().err("x").msg("m");
    ASSERT_EQ(on.lines.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(on.lines[0])["level"], "fatal");
    EXPECT_EQ(on.exitStatus, 1);
}

TEST(Logger, LevelTextTable)
{
    // Names match in any letter case, and whole numbers from -128 to 127 are taken as they are.
    // Other text falls back to 1, the info level: "128" and "-129" are out of range, "1.0" is no
    // integer, and " info" is not trimmed.
    const std::vector<std::pair<std::string, int>> rows = {
        { "trace", -1 },
        { "debug", 0 },
        { "info", 1 },
        { "warn", 2 },
        { "error", 3 },
        { "ERROR", 3 },
        { "Fatal", 4 },
        { "panic", 5 },
        { "disabled", 7 },
        { "-128", -128 },
        { "127", 127 },
        { "3", 3 },
        { "128", 1 },
        { "-129", 1 },
        { "warning", 1 },
        { "", 1 },
        { "1.0", 1 },
        { " info", 1 },
    };
    for (const auto &[text, level] : rows)
        EXPECT_EQ(parseLevel(text), level) << '"' << text << '"';
}

TEST(Logger, LocalTimeCarriesTheZoneOffset)
{
    const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1'767'225'600));
    const std::vector<std::pair<const char *, std::string>> rows = {
        { "UTC", "2026-01-01T00:00:00Z" }, { "America/Sao_Paulo", "2025-12-31T21:00:00-03:00" },
        { "Asia/Kolkata", "2026-01-01T05:30:00+05:30" },
        { "Europe/London", "2026-01-01T00:00:00Z" }, // zero offset in winter
    };
    for (const auto &[zone, expected] : rows) {
        // The guard lives for one pass, so the former zone is back before the next row sets its
        // own.
        ZoneGuard guard(zone);
        EXPECT_EQ(formatLocalTime(at), expected) << zone;
    }
}

TEST(Logger, EventLogAdapterKeepsFieldOrderAndTypes)
{
    ZoneGuard utc("UTC");
    Captured c;
    auto logger = c.make(0);
    EventLogAdapter log(logger);
    log.write(nubo::LogLevel::Warn, "tutor step",
        { { "session_id", "s" }, { "round", 2 }, { "ok", false }, { "ms", 1.5 } });
    ASSERT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.lines[0],
        "{\"level\":\"warn\",\"service\":\"vantle\",\"session_id\":\"s\",\"round\":2,\"ok\":false,"
        "\"ms\":1.5,\"time\":\"2026-01-01T00:00:00Z\",\"message\":\"tutor step\"}\n");
}

TEST(Logger, PastItsByteLimitOneWarningThenOnlyFatalLines)
{
    Captured c;
    auto logger = c.make(0);
    logger.setByteLimit(1000);
    std::size_t written = 0;
    // The bound of 100 lines ends the loop even if no limit is applied, and the empty check keeps
    // back() from being called on an empty vector.
    while (c.lines.size() < 100 && (c.lines.empty() || c.lines.back().find("dropped") == std::string::npos)) {
        logger.info().str("n", std::string(40, 'x')).msg("line");
        written = c.lines.size();
    }
    ASSERT_LT(written, 100u);
    std::size_t bytes = 0;
    // The last line is the warning, which is left out of the sum because it may go past the limit.
    for (std::size_t i = 0; i + 1 < c.lines.size(); ++i)
        bytes += c.lines[i].size();
    EXPECT_LE(bytes, 1000u);
    // In UTC a line here is 130 bytes, so seven make 910 and an eighth would reach 1040. The lower
    // bound shows that logging does not stop early.
    EXPECT_GT(bytes, 900u);
    const auto warning = nlohmann::json::parse(c.lines.back());
    EXPECT_EQ(warning["level"], "warn");
    EXPECT_EQ(warning["message"], "log size limit reached; further lines are dropped");

    logger.error().msg("dropped");
    logger.warn().msg("dropped");
    // Once the limit is reached, enabled() answers false even for a level above the minimum, while
    // fatal events still write and exit.
    EXPECT_FALSE(logger.enabled(Level::Error));
    EXPECT_EQ(c.lines.size(), written);
    logger.fatal().err("boom").msg("still written");
    ASSERT_EQ(c.lines.size(), written + 1);
    EXPECT_EQ(nlohmann::json::parse(c.lines.back())["message"], "still written");
    EXPECT_EQ(c.exitStatus, 1);
}

} // namespace
