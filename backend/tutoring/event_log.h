#pragma once
// The structured log as the tutoring service writes to it: a level, a message and typed fields in
// the order given. The process's JSON logger implements it; tests record the lines.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace nubo {

enum class LogLevel { Debug, Info, Warn, Error };

using LogValue = std::variant<bool, std::int64_t, double, std::string>;

struct LogField
{
    // One constructor per kind of value, so that a string literal never turns into a bool.
    LogField(std::string k, std::string v)
        : key(std::move(k))
        , value(std::move(v))
    { }
    LogField(std::string k, const char *v)
        : key(std::move(k))
        , value(std::string(v))
    { }
    LogField(std::string k, bool v)
        : key(std::move(k))
        , value(v)
    { }
    LogField(std::string k, int v)
        : key(std::move(k))
        , value(std::int64_t(v))
    { }
    LogField(std::string k, std::int64_t v)
        : key(std::move(k))
        , value(v)
    { }
    LogField(std::string k, std::size_t v)
        : key(std::move(k))
        , value(static_cast<std::int64_t>(v))
    { }
    LogField(std::string k, double v)
        : key(std::move(k))
        , value(v)
    { }

    std::string key;
    LogValue value;
};

class EventLog
{
public:
    virtual ~EventLog() = default;
    // One whole line. An error-level line carries the error as its field "error".
    virtual void write(LogLevel level, std::string_view message, std::vector<LogField> fields) = 0;
};

} // namespace nubo
