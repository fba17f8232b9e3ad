// nubo-backend: loads the settings, serves the tutoring API on the configured loopback address
// until SIGINT, SIGTERM, SIGHUP, a serve failure or (when asked) the parent's exit, then shuts down
// with a 10-second deadline.

#include "config/config.h"
#include "logging/logger.h"
#include "server/server.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

constexpr auto kShutdownDeadline = std::chrono::seconds(10);
constexpr auto kParentCheckInterval = std::chrono::seconds(2);

// The process's cancellation: tripped by the first signal, a serve failure or the parent watch.
class Stop
{
public:
    // `release` also gives up the signal registration, so a later signal takes its default action.
    void cancel(bool release)
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        m_released = m_released || release;
        m_changed.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_cancelled; });
    }
    // True when cancelled within `period`.
    bool waitFor(std::chrono::seconds period)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, period, [&] { return m_cancelled; });
    }
    // What a signal does: the first cancels, later ones are absorbed, unless released.
    bool onSignal()
    {
        std::lock_guard lock(m_mutex);
        if (m_released)
            return false;
        m_cancelled = true;
        m_changed.notify_all();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_cancelled = false;
    bool m_released = false;
};

// The server keeps up to 1,024 connections open besides its provider calls and log, more than the
// usual soft limit of descriptors allows; the hard limit is the one that counts.
void raiseDescriptorLimit()
{
    constexpr rlim_t kWanted = 4096;
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kWanted)
        return;
    limit.rlim_cur = std::min<rlim_t>(kWanted, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// A core file would hold the provider key and the device token. The process stays dumpable on
// purpose: the app checks through /proc that the listening socket is ours.
void forbidCoreDumps()
{
    const rlimit none { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &none);
}

[[noreturn]] void finish(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    // Threads may still be inside a provider call; they are not waited for.
    ::_exit(status);
}

} // namespace

int main()
{
    // Blocked before any thread exists, so every thread inherits the mask and only the
    // signal thread ever receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A hangup (the terminal or the session that started us ended) is a stop like the others.
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();
    forbidCoreDumps();

    auto loaded = nubo::config::newConfig();
    if (auto *error = std::get_if<nubo::config::LoadError>(&loaded)) {
        std::fprintf(stderr, "%s\n", error->message.c_str());
        return 2;
    }
    const auto &settings = std::get<nubo::config::Loaded>(loaded);
    const nubo::config::Config &config = settings.config;
    auto logger = nubo::logging::newLogger(config);
    for (const auto &warning : settings.warnings)
        logger->warn().msg(warning);

    Stop stop;
    std::thread([&stop, stopSignals] {
        for (;;) {
            int sig = 0;
            if (sigwait(&stopSignals, &sig) != 0)
                continue;
            if (stop.onSignal())
                continue;
            ::signal(sig, SIG_DFL);
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, sig);
            pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
            raise(sig);
        }
    }).detach();

    auto built = nubo::server::newHTTP(config, *logger);
    if (auto *error = std::get_if<nubo::server::BuildError>(&built)) {
        if (error->abort) {
            std::fprintf(stderr, "%s\n", error->message.c_str());
            finish(2);
        }
        logger->fatal().err(error->message).msg("failed to build the HTTP server");
        finish(1);
    }
    auto &server = *std::get<std::unique_ptr<nubo::server::HttpServer>>(built);

    const std::string addr = config.api.host + ":" + std::to_string(config.api.port);
    bool serveFailed = false;
    std::thread serveTask([&] {
        logger->info().str("addr", addr).str("model", config.tutor.model).msg("vantle backend listening");
        if (auto failure = server.listenAndServe(config.api.host, config.api.port)) {
            logger->error().err(*failure).msg("server stopped unexpectedly");
            serveFailed = true;
            stop.cancel(true);
        }
    });

    std::thread parentWatch;
    const char *exitWithParent = std::getenv("NUBO_EXIT_WITH_PARENT");
    const pid_t parent = getppid();
    if (exitWithParent && *exitWithParent && parent > 1) {
        parentWatch = std::thread([&stop, parent] {
            while (!stop.waitFor(kParentCheckInterval)) {
                if (getppid() != parent) {
                    stop.cancel(true);
                    return;
                }
            }
        });
    }

    stop.wait();
    if (!server.shutdown(kShutdownDeadline)) {
        logger->error().err("context deadline exceeded").msg("graceful shutdown failed");
        finish(serveFailed ? 1 : 0);
    }
    stop.cancel(true);
    serveTask.join();
    if (parentWatch.joinable())
        parentWatch.join();
    finish(serveFailed ? 1 : 0);
}
