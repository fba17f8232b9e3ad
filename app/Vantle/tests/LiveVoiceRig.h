#pragma once
// A booted state on the fake backend program with the real voice client over fake audio, a fake
// realtime service, and what the backend was asked, for the live-voice tests.

#include "StateRig.h"

#include <FakeRealtimeServer.h>

#include <nlohmann/json.hpp>

#include <QFile>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace staterig {

inline const std::string kHeldSessionId = "11111111-1111-4111-8111-111111111111";

inline nubo::wire::Session heldSession(const std::string &id = kHeldSessionId)
{
    return { id, "beginner", "en-US", {} };
}

// A realtime answer of the fake backend that sends the voice to `server`.
inline nlohmann::json credentialsAnswer(const FakeRealtimeServer &server, const std::string &secret = "ek_test")
{
    return { { "status", 200 },
        { "body",
            { { "client_secret", secret }, { "expires_at", 1767225600 }, { "model", "gpt-realtime" },
                { "url", server.url().toStdString() } } } };
}

inline nlohmann::json errorAnswer(int status, const std::string &code, const std::string &message)
{
    return { { "status", status },
        { "body", { { "code", code }, { "message", message }, { "request_id", "r-1" } } } };
}

// The backend's requests but its health checks, in order.
inline std::vector<nlohmann::json> backendRequests(const QString &record)
{
    std::vector<nlohmann::json> found;
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const auto json = nlohmann::json::parse(line.toStdString(), nullptr, false);
        if (json.is_object() && json.value("event", "") == "request" && json.value("route", "") != "health")
            found.push_back(json);
    }
    return found;
}

inline std::vector<std::string> routesOf(const std::vector<nlohmann::json> &requests)
{
    std::vector<std::string> routes;
    for (const auto &request : requests)
        routes.push_back(request.value("route", ""));
    return routes;
}

struct LiveRig
{
    Rig rig;
    FakeRealtimeServer server;
    QString record = rig.dir.path() + QStringLiteral("/backend-record.jsonl");
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<vantle::AppState> state;
    // Answers the voice's microphone check; the default grants at once.
    std::function<QCoro::Task<bool>()> microphone;
    // Set on the fake audio as the voice makes it.
    bool echo = true;
    bool failAudioStart = false;

    explicit LiveRig(FakeRealtimeServer::Upgrade upgrade = FakeRealtimeServer::Upgrade::Accept)
        : server(upgrade)
    {
        server.listen();
    }

    // Boots a state whose backend answers "sessions", "realtime" and "turns" from these lists
    // (empty: its default answers, and credentials to `server`); `adjust` may change the options.
    bool boot(const nlohmann::json &sessions, const nlohmann::json &realtime,
        const std::function<void(vantle::AppState::Options &)> &adjust = {}, const nlohmann::json &turns = {})
    {
        nlohmann::json script = nlohmann::json::object();
        if (!sessions.empty())
            script["sessions"] = sessions;
        if (!turns.empty())
            script["turns"] = turns;
        script["realtime"] = realtime.empty() ? nlohmann::json::array({ credentialsAnswer(server) }) : realtime;
        env = std::make_unique<ScopedEnv>(std::initializer_list<std::pair<const char *, QByteArray>> {
            { "FAKE_BACKEND_SCRIPT", QByteArray::fromStdString(script.dump()) },
            { "FAKE_BACKEND_RECORD", record.toUtf8() } });
        if (!rig.storeKey(kKey))
            return false;
        vantle::AppState::Options options = rig.options();
        options.voiceOptions.requestMicrophone = [this]() -> QCoro::Task<bool> {
            if (microphone) {
                auto asking = microphone();
                co_return co_await asking;
            }
            co_return true;
        };
        options.voiceAudio = [this] {
            auto made = std::make_unique<FakeVoiceAudio>();
            made->echo = echo;
            made->failStart = failAudioStart;
            rig.audio = made.get();
            return made;
        };
        if (adjust)
            adjust(options);
        state = std::make_unique<vantle::AppState>(std::move(options));
        runTask(state->boot());
        return state->phaseKind() == vantle::PhaseKind::Idle && state->hasClientForTesting();
    }

    std::vector<nlohmann::json> requests() const { return backendRequests(record); }
};

} // namespace staterig
