/*
 * Builds one JSON log line per event and hands it to a sink under a byte budget. A Logger method
 * such as info() creates an Event, whose constructor opens the object; field calls append to it,
 * and msg() or the destructor adds time and message, closes the object and passes the text to
 * Logger::write. An event at a filtered level below fatal carries a null logger and skips that
 * work. Logger::write holds the mutex while it updates the byte count and calls the sink.
 */
#include "logging/logger.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <ctime>

namespace nubo::logging {
namespace {

std::string_view levelName(Level level)
{
    switch (level) {
    case Level::Trace:
        return "trace";
    case Level::Debug:
        return "debug";
    case Level::Info:
        return "info";
    case Level::Warn:
        return "warn";
    case Level::Error:
        return "error";
    case Level::Fatal:
        return "fatal";
    case Level::Panic:
        return "panic";
    }
    return "info";
}

} // namespace

// write() may take only part of the bytes, so the view shrinks by what was accepted until it is
// empty. An interruption is retried; any other error or a zero return gives up silently and the
// rest is lost.
void writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::int8_t parseLevel(std::string_view text)
{
    std::string lower(text);
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::pair<std::string_view, std::int8_t> kNames[] = {
        { "trace", -1 },
        { "debug", 0 },
        { "info", 1 },
        { "warn", 2 },
        { "error", 3 },
        { "fatal", 4 },
        { "panic", 5 },
        { "disabled", kDisabled },
    };
    for (auto [name, level] : kNames) {
        if (lower == name)
            return level;
    }
    // Reached when no name matched. from_chars must consume the whole text, so "-1" gives -1 while
    // "2x" and "+2" fall through to info, as does "200", which does not fit an int8_t.
    int number = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty() && number >= -128
        && number <= 127)
        return static_cast<std::int8_t>(number);
    return static_cast<std::int8_t>(Level::Info);
}

std::string jsonQuote(std::string_view text)
{
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string formatLocalTime(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local {};
    localtime_r(&seconds, &local);
    char buffer[64];
    std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
    std::string out(buffer, n);
    long offset = local.tm_gmtoff;
    if (offset == 0)
        return out + "Z";
    // The sign is split off first because quotient and remainder of a negative number would both
    // carry it. An offset of -12600 seconds becomes 3 hours and 1800 / 60 = 30 minutes: "-03:30".
    const char sign = offset < 0 ? '-' : '+';
    offset = offset < 0 ? -offset : offset;
    std::snprintf(buffer, sizeof buffer, "%c%02ld:%02ld", sign, offset / 3600, (offset % 3600) / 60);
    return out + buffer;
}

Event::Event(const Logger *logger, Level level)
    : m_logger(logger)
    , m_level(level)
{
    if (!m_logger)
        return;
    m_line.reserve(160);
    // The object stays open here; since it already holds two members, key() can always start with
    // a comma.
    m_line.append("{\"level\":\"").append(levelName(level)).append("\",\"service\":\"vantle\"");
}

// An event dropped without msg() or send() is still written, without a message; a fatal one then
// also ends the process.
Event::~Event()
{
    if (!m_done && m_logger)
        send();
}

void Event::key(std::string_view key)
{
    m_line.push_back(',');
    m_line.append(jsonQuote(key));
    m_line.push_back(':');
}

Event &Event::str(std::string_view k, std::string_view value)
{
    if (m_logger) {
        key(k);
        m_line.append(jsonQuote(value));
    }
    return *this;
}

Event &Event::i64(std::string_view k, std::int64_t value)
{
    if (m_logger) {
        key(k);
        m_line.append(std::to_string(value));
    }
    return *this;
}

Event &Event::raw(std::string_view k, std::string_view json)
{
    if (m_logger) {
        key(k);
        m_line.append(json);
    }
    return *this;
}

Event &Event::f64(std::string_view k, double value)
{
    if (m_logger) {
        key(k);
        // The library writes null for NaN and infinities, which JSON cannot express.
        m_line.append(nlohmann::json(value).dump());
    }
    return *this;
}

void Event::msg(std::string_view message)
{
    if (m_done || !m_logger)
        return;
    // Keeps a second msg(), or the destructor, from writing the line again.
    m_done = true;
    m_line.append(",\"time\":\"").append(formatLocalTime(m_logger->m_clock())).append("\"");
    if (!message.empty())
        m_line.append(",\"message\":").append(jsonQuote(message));
    m_line.append("}\n");
    m_logger->write(m_level, m_line);
}

void Event::send()
{
    msg({});
}

Logger::Logger(std::int8_t minLevel)
    : Logger(
        minLevel, [](std::string_view line) { writeAll(STDERR_FILENO, line); },
        [] { return std::chrono::system_clock::now(); }, [](int status) { ::_exit(status); })
{ }

Logger::Logger(std::int8_t minLevel, Sink sink, Clock clock, Exit exit)
    : m_minLevel(minLevel)
    , m_sink(std::move(sink))
    , m_clock(std::move(clock))
    , m_exit(std::move(exit))
{ }

void Logger::write(Level level, std::string &line) const
{
    if (enabled(level)) {
        std::lock_guard lock(m_mutex);
        // A line that would pass the limit is dropped whole: with a limit of 100 and 90 bytes
        // written, a 20-byte line gives 110. exchange() lets one thread write the warning, even
        // when several got past enabled() before m_full was set. Fatal lines skip the check but
        // still count.
        if (level < Level::Fatal && m_written + line.size() > m_byteLimit) {
            if (!m_full.exchange(true)) {
                m_sink("{\"level\":\"warn\",\"service\":\"vantle\",\"time\":\"" + formatLocalTime(m_clock())
                    + "\",\"message\":\"log size limit reached; further lines are dropped\"}\n");
            }
        } else {
            m_written += line.size();
            m_sink(line);
        }
    }
    // Runs after the sink has returned and the lock is released.
    if (level == Level::Fatal)
        m_exit(1);
}

std::unique_ptr<Logger> newLogger(const config::Config &config)
{
    return std::make_unique<Logger>(parseLevel(config.api.logLevel));
}

void EventLogAdapter::write(LogLevel level, std::string_view message, std::vector<LogField> fields)
{
    // Levels other than debug, info and warn are logged as errors.
    Event event = level == LogLevel::Debug ? m_logger.debug()
        : level == LogLevel::Info          ? m_logger.info()
        : level == LogLevel::Warn          ? m_logger.warn()
                                           : m_logger.error();
    for (const auto &field : fields) {
        std::visit(
            [&](const auto &value) {
                using V = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<V, bool>)
                    event.b(field.key, value);
                else if constexpr (std::is_same_v<V, std::int64_t>)
                    event.i64(field.key, value);
                else if constexpr (std::is_same_v<V, double>)
                    event.f64(field.key, value);
                else
                    event.str(field.key, value);
            },
            field.value);
    }
    event.msg(message);
}

} // namespace nubo::logging
