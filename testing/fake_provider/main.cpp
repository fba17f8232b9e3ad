// The fake provider as a program, for tests and benchmarks of the real backend binary:
//
//   fake-provider [--prefix /path] [--delay-ms N] [--script FILE] [--realtime-port N]
//
// It prints its base URL on the first line of standard output and serves until standard input
// closes. FILE holds {"responses": [reply...], "client_secrets": [reply...]}, each reply
// {"status": 200, "body": "...", "delay_ms": 0, "close_mid_body": false}; without a script every
// call gets the route's default reply, after --delay-ms. --realtime-port relays WebSocket upgrades
// at /v1/realtime to that port of 127.0.0.1.

#include "fake_provider.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

nubo::testing::ScriptedReply replyFrom(const nlohmann::json &value)
{
    nubo::testing::ScriptedReply reply;
    reply.status = value.value("status", 200);
    reply.body = value.value("body", std::string());
    reply.delay = std::chrono::milliseconds(value.value("delay_ms", 0));
    reply.closeMidBody = value.value("close_mid_body", false);
    return reply;
}

} // namespace

int main(int argc, char **argv)
{
    std::string prefix;
    std::string script;
    long delayMs = 0;
    long realtimePort = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--prefix")
            prefix = argv[i + 1];
        else if (flag == "--script")
            script = argv[i + 1];
        else if (flag == "--delay-ms")
            delayMs = std::stol(argv[i + 1]);
        else if (flag == "--realtime-port")
            realtimePort = std::stol(argv[i + 1]);
        else {
            std::fprintf(stderr, "fake-provider: unknown flag %s\n", flag.c_str());
            return 2;
        }
    }
    if (realtimePort < 0 || realtimePort > 65535) {
        std::fprintf(stderr, "fake-provider: --realtime-port is not a port\n");
        return 2;
    }
    nubo::testing::FakeProvider provider(prefix);
    provider.relayRealtimeTo(static_cast<std::uint16_t>(realtimePort));
    if (delayMs > 0) {
        nubo::testing::ScriptedReply reply { 200,
            nubo::testing::replies::completed(nubo::testing::replies::replyObject("Look at line 1.")) };
        reply.delay = std::chrono::milliseconds(delayMs);
        provider.setDefault(nubo::testing::Route::Responses, reply);
    }
    if (!script.empty()) {
        std::ifstream in(script);
        const auto document = nlohmann::json::parse(in, nullptr, false);
        if (!document.is_object()) {
            std::fprintf(stderr, "fake-provider: the script is not a JSON object\n");
            return 2;
        }
        for (const auto &reply : document.value("responses", nlohmann::json::array()))
            provider.enqueue(nubo::testing::Route::Responses, replyFrom(reply));
        for (const auto &reply : document.value("client_secrets", nlohmann::json::array()))
            provider.enqueue(nubo::testing::Route::ClientSecrets, replyFrom(reply));
    }
    std::cout << provider.baseUrl() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) { }
    provider.stop();
    return 0;
}
