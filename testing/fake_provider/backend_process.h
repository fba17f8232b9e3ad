#pragma once
// The real nubo-backend as a child process, started as the app starts it (the five variables of
// the start contract plus any extra ones, a working folder of its own, standard output and error
// into a log file), with a small HTTP client for its API. For tests and benchmarks only.

#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>

namespace nubo::testing {

struct HttpAnswer
{
    long status = 0; // 0 when the request failed
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// A loopback port that was free a moment ago (0 when none could be had).
int freeLoopbackPort();

// One request to 127.0.0.1; `token` goes into "Authorization: Bearer" when not empty.
HttpAnswer httpRequest(const std::string &method, const std::string &url, const std::string &token = "",
    const std::string &body = "");

class BackendProcess
{
public:
    // Starts `program` with NUBO_API_HOST, NUBO_API_PORT (a free port), NUBO_AUTH_DEVICE_TOKEN,
    // NUBO_EXIT_WITH_PARENT, NUBO_OPENAI_API_KEY and `extra`, in `workdir`.
    BackendProcess(const std::string &program, const std::string &workdir, const std::string &deviceToken,
        const std::string &apiKey, const std::map<std::string, std::string> &extra);
    ~BackendProcess();
    BackendProcess(const BackendProcess &) = delete;
    BackendProcess &operator=(const BackendProcess &) = delete;

    // Polls the health route until it answers 200.
    bool waitUntilHealthy(std::chrono::milliseconds limit = std::chrono::seconds(10));
    std::string url(const std::string &path) const;
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // Sends SIGTERM (unless it has already exited) and waits; the exit status, or -1 when it did
    // not exit in time (then killed) or ended by a signal.
    int terminate(std::chrono::milliseconds limit = std::chrono::seconds(15));
    // Everything the backend wrote to standard output and standard error.
    std::string log() const;

private:
    void reaped(int status);

    pid_t pid_ = -1;
    int exitStatus_ = -1;
    int port_ = 0;
    std::string logPath_;
};

} // namespace nubo::testing
