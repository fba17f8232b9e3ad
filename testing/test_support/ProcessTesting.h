#pragma once
// Helpers for tests that start child processes: the environment they inherit, and whether one runs.

#include <QByteArray>
#include <QtGlobal>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <signal.h>

namespace testsupport {

// Sets environment variables for the next child and puts the old values back on destruction.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(std::initializer_list<std::pair<const char *, QByteArray>> values)
    {
        for (const auto &[name, value] : values)
            set(name, value);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;
    ~ScopedEnvironment()
    {
        for (const auto &[name, value] : saved_) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }
    void set(const char *name, const QByteArray &value)
    {
        if (!saved_.count(name))
            saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        qputenv(name, value);
    }

private:
    std::map<std::string, std::optional<QByteArray>> saved_;
};

// Sends `signal` to process `pid` alone. A pid of 0 or less names a whole process group (0: the
// test's own, with ctest and the test run in it), so it is never sent.
inline bool signalProcess(qint64 pid, int signal)
{
    return pid > 0 && ::kill(pid_t(pid), signal) == 0;
}

inline bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace testsupport
