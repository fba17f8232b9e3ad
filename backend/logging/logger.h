#pragma once
// The process's structured logger: one JSON object per line on standard error, keys in the order
// "level", "service", the event's fields, "time", "message". Every text is escaped with invalid
// UTF-8 replaced, so no input can make a line fail.

#include "config/config.h"
#include "tutoring/event_log.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace nubo::logging {

// Level numbers as the settings accept them ("trace" is -1 ... "disabled" is 7).
enum class Level : std::int8_t { Trace = -1, Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4, Panic = 5 };
inline constexpr std::int8_t kDisabled = 7;

// A level name ("trace" ... "panic", "disabled", any letter case) or a whole number from -128 to
// 127; anything else is info.
std::int8_t parseLevel(std::string_view text);

class Logger;

// One line being built; written when `msg` or `send` is called. Fields keep their order.
class Event
{
public:
    Event(Event &&) = default;
    Event &operator=(Event &&) = delete;
    ~Event();

    Event &str(std::string_view key, std::string_view value);
    Event &i64(std::string_view key, std::int64_t value);
    Event &f64(std::string_view key, double value);
    Event &b(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
    Event &err(std::string_view text) { return str("error", text); }
    void msg(std::string_view message);
    void send();

private:
    friend class Logger;
    Event(const Logger *logger, Level level);
    void key(std::string_view key);
    Event &raw(std::string_view key, std::string_view json);

    const Logger *m_logger; // null when the level is filtered out
    Level m_level;
    std::string m_line;
    bool m_done = false;
};

class Logger
{
public:
    using Sink = std::function<void(std::string_view line)>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using Exit = std::function<void(int status)>;

    // Writes whole lines to standard error; a fatal event ends the process with status 1.
    explicit Logger(std::int8_t minLevel);
    Logger(std::int8_t minLevel, Sink sink, Clock clock, Exit exit);

    Event debug() const { return Event(enabled(Level::Debug) ? this : nullptr, Level::Debug); }
    Event info() const { return Event(enabled(Level::Info) ? this : nullptr, Level::Info); }
    Event warn() const { return Event(enabled(Level::Warn) ? this : nullptr, Level::Warn); }
    Event error() const { return Event(enabled(Level::Error) ? this : nullptr, Level::Error); }
    // Ends the process with status 1 once sent, also when the line itself is filtered out.
    Event fatal() const { return Event(this, Level::Fatal); }

    bool enabled(Level level) const
    {
        return static_cast<std::int8_t>(level) >= m_minLevel
            && (level >= Level::Fatal || !m_full.load(std::memory_order_relaxed));
    }
    std::int8_t minLevel() const { return m_minLevel; }

    // The bytes of log lines one run may write: past them one warning says that further lines
    // are dropped, and only fatal lines are written, so no caller can fill the disk through the
    // log. 64 MiB unless set.
    static constexpr std::uint64_t kDefaultByteLimit = std::uint64_t(64) << 20;
    void setByteLimit(std::uint64_t bytes) { m_byteLimit = bytes; }

private:
    friend class Event;
    void write(Level level, std::string &line) const;

    std::int8_t m_minLevel;
    Sink m_sink;
    Clock m_clock;
    Exit m_exit;
    mutable std::mutex m_mutex;
    std::uint64_t m_byteLimit = kDefaultByteLimit;
    mutable std::uint64_t m_written = 0;
    mutable std::atomic<bool> m_full { false };
};

std::unique_ptr<Logger> newLogger(const config::Config &config);

// The logger as the tutoring service's event log.
class EventLogAdapter final : public EventLog
{
public:
    explicit EventLogAdapter(const Logger &logger)
        : m_logger(logger)
    { }
    void write(LogLevel level, std::string_view message, std::vector<LogField> fields) override;

private:
    const Logger &m_logger;
};

// RFC 3339 with whole seconds and the local zone's offset ("Z" when the offset is zero).
std::string formatLocalTime(std::chrono::system_clock::time_point time);

// Writes all of `bytes` to `fd` with one write where it can (so lines from several threads stay
// whole), retrying after interruptions.
void writeAll(int fd, std::string_view bytes);

// A JSON string literal of `text`, invalid UTF-8 replaced by U+FFFD.
std::string jsonQuote(std::string_view text);

} // namespace nubo::logging
