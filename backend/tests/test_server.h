/*
 * Gives an HTTP test a live server whose settings and routes come from config::load and
 * server::buildRouter. The usual path is testConfig and a CapturedLog's logger into buildOrThrow,
 * the router into RunningServer, then requests to port() that carry bearer(). Setup failures
 * become std::runtime_error with the message of the step that failed. Whatever writes to a
 * CapturedLog must stop before that object is destroyed.
 */
#pragma once
// A server on an ephemeral loopback port for one test, with the log captured.

#include "config/config.h"
#include "logging/logger.h"
#include "server/frame.h"
#include "server/http_server.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace nubo::testing {

inline constexpr const char *kToken = "device-token-for-tests-0123456789abcdef";

inline std::map<std::string, std::string> bearer()
{
    return { { "Authorization", std::string("Bearer ") + kToken } };
}

// The default settings with the two required secrets set.
inline config::Config testConfig(std::map<std::string, std::string> env = {})
{
    // emplace leaves an existing key alone, so a value passed by the caller wins over these two. A
    // test that passes its own device token then differs from what bearer() sends.
    env.emplace("NUBO_AUTH_DEVICE_TOKEN", kToken);
    env.emplace("NUBO_OPENAI_API_KEY", "sk-test");
    auto loaded = config::load(
        [env](const std::string &name) -> std::optional<std::string> {
            auto it = env.find(name);
            return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
        },
        "/nonexistent-folder-for-tests");
    if (!std::holds_alternative<config::Loaded>(loaded))
        throw std::runtime_error(std::get<config::LoadError>(loaded).message);
    return std::get<config::Loaded>(loaded).config;
}

class CapturedLog
{
public:
    // The callbacks hold this, which stays valid because the mutex member rules out copying and
    // moving. The last callback stores the exit status instead of ending the test process; -1
    // means it was not called.
    explicit CapturedLog(std::int8_t level = 0)
        : logger(
            level,
            [this](std::string_view line) {
                std::lock_guard lock(m_mutex);
                m_lines.emplace_back(line);
            },
            [] { return std::chrono::system_clock::now(); }, [this](int status) { exitStatus = status; })
    { }

    std::vector<std::string> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // Parsed lines with the given message.
    std::vector<nlohmann::json> withMessage(const std::string &message) const
    {
        std::vector<nlohmann::json> out;
        // lines() returns a copy, so the parsing runs without the lock. A line that is not JSON
        // makes parse throw.
        for (const auto &line : lines()) {
            auto json = nlohmann::json::parse(line);
            if (json.value("message", "") == message)
                out.push_back(json);
        }
        return out;
    }

    int exitStatus = -1;
    logging::Logger logger;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class RunningServer
{
public:
    explicit RunningServer(std::shared_ptr<server::Router> router, server::ServerOptions options = {})
        : m_server(std::make_unique<server::HttpServer>(std::move(router), options))
    {
        if (auto failure = m_server->listen("127.0.0.1", 0))
            throw std::runtime_error(*failure);
        // Started only after listen succeeds: when the constructor throws, ~RunningServer does not
        // run and nothing would join the thread.
        m_thread = std::thread([this] { m_server->serve(); });
    }
    ~RunningServer()
    {
        // join blocks until serve() returns, so shutdown has to come first.
        m_server->shutdown(std::chrono::seconds(5));
        m_thread.join();
    }

    std::uint16_t port() const { return m_server->port(); }
    server::HttpServer &http() { return *m_server; }

private:
    std::unique_ptr<server::HttpServer> m_server;
    std::thread m_thread;
};

inline std::shared_ptr<server::Router> buildOrThrow(const config::Config &config,
    const logging::Logger &logger, const server::RouteRegistrar &routes,
    const server::FrameOptions &options = {})
{
    auto built = server::buildRouter(config, logger, routes, options);
    if (auto *error = std::get_if<server::BuildError>(&built))
        throw std::runtime_error(error->message);
    return std::get<std::shared_ptr<server::Router>>(built);
}

} // namespace nubo::testing
