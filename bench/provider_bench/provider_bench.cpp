// Two figures, each a ratio against a baseline measured in the same run:
//  1. the request encoding of a turn with a 200 KB active file and a 1 MB screenshot, against a
//     bare nlohmann::json::dump of the same body object (target <= 1.5);
//  2. one completed turn through the real nubo-backend against the fake provider answering after
//     50 ms, against those 50 ms (target <= 1.05).
#include "repositories/tutor/gpt/gpt.h"
#include "repositories/tutor/gpt/prompt.h"

#include "backend_process.h"
#include "fake_provider.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <unistd.h>

using namespace nubo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kEncodeRounds = 30;
constexpr int kTurns = 30;
// Both the fake provider's wait and the divisor of the turn ratios come from this constant, so
// changing it moves them together. At 50 ms, a ratio of 1.05 leaves 2.5 ms for everything except
// the provider.
constexpr auto kProviderDelay = std::chrono::milliseconds(50);

// Runs the work and times each round separately, then takes the middle of the sorted times, so a
// few slow rounds do not move the figure. With an even count it takes the upper of the two middle
// samples: 30 rounds give index 15. The count must be at least 1, or the index would read an empty
// vector.
template<class F> double medianMs(int rounds, F &&work)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

tutor::Request bigRequest()
{
    tutor::Request request;
    request.level = "intermediate";
    request.spokenLanguage = "en-US";
    request.utterance = "why is the total wrong when the list is empty?";
    request.workspaceAccess = true;
    request.editorConnected = true;
    request.history = { { "what does line 3 do?", "It adds each price to the total." } };
    session::EditorContext editor;
    editor.filePath = "src/cart.py";
    editor.languageId = "python";
    // Whole lines are appended until the size is reached, so the text ends on a line break and
    // runs over 200,000 bytes by less than one line.
    while (editor.content.size() < 200'000)
        editor.content += "    if total < limit and items: total = total + item.price  # <check> & go\n";
    editor.diagnostics = { { { 3, 3 }, "error", "undefined name 'limit'", "Pylance" } };
    request.editor = editor;
    session::Screenshot shot;
    shot.mediaType = "image/jpeg";
    shot.data.resize(1'000'000);
    // The fixed seed gives the same bytes in every run, because the standard defines this
    // generator's sequence. The picture is therefore noise under a JPEG media type, which is
    // enough for measuring the encoding. The cast below keeps the low eight bits of each number.
    std::mt19937 random(7);
    for (auto &byte : shot.data)
        byte = static_cast<std::uint8_t>(random());
    request.screenshot = shot;
    return request;
}

void encodingRatio()
{
    const tutor::Request request = bigRequest();
    const tutor::gpt::ModelSettings settings { "gpt-6.1-sol", "low", 16000 };
    std::size_t size = 0;
    // Building the input is inside the timed work along with the serialising, so both count
    // towards the encoding. The request itself is made once, outside the timing.
    const double ours = medianMs(kEncodeRounds, [&] {
        const auto input = tutor::gpt::firstInput(request);
        size = tutor::gpt::requestBody(settings, request, input).size();
    });
    // The baseline dumps the very body that was just encoded, parsed back once before its timing
    // starts. Both sides thus write the same values, and neither the parsing nor the building of
    // the input is charged to the bare dump.
    const nlohmann::json object
        = nlohmann::json::parse(tutor::gpt::requestBody(settings, request, tutor::gpt::firstInput(request)));
    // Adding the lowest bit of the length keeps the dump's result in use. It can raise the printed
    // size by one byte per round, 30 at most.
    const double bare = medianMs(kEncodeRounds, [&] { size += object.dump().size() & 1; });
    std::printf("request encoding (%zu bytes): %.2f ms, bare dump %.2f ms, ratio %.2f (target <= 1.5)\n",
        size, ours, bare, ours / bare);
}

void turnRatio()
{
#ifdef NUBO_BACKEND_PROGRAM
    // Declared first so that the provider outlives both the direct client and the backend process,
    // which are each given its base URL.
    testing::FakeProvider provider;
    testing::ScriptedReply reply { 200,
        testing::replies::completed(testing::replies::replyObject("Look at line 2.")) };
    reply.delay = kProviderDelay;
    provider.setDefault(testing::Route::Responses, reply);

    {
        // The tutor client alone against the same provider, to tell the client's share of the
        // overhead from the server's.
        tutor::gpt::Options options;
        options.apiKey = "sk-bench";
        options.baseUrl = provider.baseUrl();
        auto tutor = std::move(tutor::gpt::New(options)).value();
        // Each round starts from a new conversation, so nothing one step leaves in it can lengthen
        // the next. The outcome is discarded, as only the time matters here.
        const double direct = medianMs(kTurns, [&] {
            tutor::Conversation conversation;
            conversation.request.level = "beginner";
            conversation.request.utterance = "why?";
            (void)tutor->advance(Context(), conversation);
        });
        std::printf("tutor step alone: %.2f ms against a %lld ms provider, ratio %.3f\n", direct,
            static_cast<long long>(kProviderDelay.count()), direct / kProviderDelay.count());
    }

    // A writable array is needed, because mkdtemp replaces the six X characters in place with the
    // name it created.
    char folder[] = "/tmp/provider_bench.XXXXXX";
    if (!::mkdtemp(folder)) {
        std::printf("turn: no temporary folder\n");
        return;
    }
    const std::string token(40, 't');
    // Lives outside the block below, so that the figure is still there after the backend object
    // has been destroyed and its folder removed.
    double median = 0;
    {
        // The rate setting of 6,000,000 a minute is 100,000 a second. Turns sent one after
        // another, each waiting about 50 ms, stay near 20 a second, far below it.
        testing::BackendProcess backend(NUBO_BACKEND_PROGRAM, folder, token, "sk-bench",
            { { "NUBO_OPENAI_BASE_URL", provider.baseUrl() }, { "NUBO_API_RATE_PER_MINUTE", "6000000" },
                { "NUBO_API_LOGLEVEL", "error" } });
        if (!backend.waitUntilHealthy()) {
            std::printf("turn: the backend did not start\n");
            return;
        }
        const auto session = testing::httpRequest("POST", backend.url("/api/v1/sessions"), token,
            R"({"learner_level":"beginner","spoken_language":"en-US"})");
        // Parsing without exceptions turns malformed text into a discarded value instead of a
        // parse error. An object without an id gives an empty string.
        const auto id = nlohmann::json::parse(session.body, nullptr, false).value("id", std::string());
        const std::string turnUrl = backend.url("/api/v1/sessions/" + id + "/turns");
        const std::string body = R"({"utterance":"why?","editor_connected":false,"workspace_access":false})";
        long status = 0;
        testing::httpRequest("POST", turnUrl, token, body); // warm-up
        // The timing spans the whole HTTP exchange as a client sees it, including the provider's
        // delay. The status is overwritten each round, so the check after it looks at the last
        // timed turn.
        median
            = medianMs(kTurns, [&] { status = testing::httpRequest("POST", turnUrl, token, body).status; });
        if (status != 200) {
            std::printf("turn: the backend answered %ld\n", status);
            return;
        }
        backend.terminate();
    }
    // Runs after the block has closed, so the backend has been told to terminate and its object is
    // gone before the folder is deleted.
    std::filesystem::remove_all(folder);
    std::printf("completed turn: %.2f ms against a %lld ms provider, ratio %.3f (target <= 1.05)\n", median,
        static_cast<long long>(kProviderDelay.count()), median / kProviderDelay.count());
#else
    std::printf("completed turn: not measured (nubo-backend is not built)\n");
#endif
}

} // namespace

int main()
{
    encodingRatio();
    turnRatio();
    return 0;
}
