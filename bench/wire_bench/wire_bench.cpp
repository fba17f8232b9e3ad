// Wire coding against a bare nlohmann parse + dump of the same bytes, and our base64 decoder
// against OpenSSL's, measured in the same run. Prints each figure as a ratio to its baseline.

#include <nubo/wire/Base64.h>
#include <nubo/wire/Json.h>
#include <nubo/wire/Records.h>

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace nubo::wire;

namespace {

// Builds two JSON payloads, a CreateTurnRequest and a Turn, once with the encoder under test, then
// times decoding and encoding them. Each timing goes through measure, and report divides it by a
// baseline taken earlier on the same bytes, so a baseline has to run before the lines that use it.
// The timed lambdas hold references to strings and records in main, which must outlive them. The
// last pair of timings does the same for base64 text.
constexpr int kRounds = 15;

// Median time of one call, in nanoseconds.
double measure(const std::function<void()> &work, int repeat)
{
    std::vector<double> samples;
    work(); // warm up
    for (int r = 0; r < kRounds; ++r) {
        // The clock is read only around a whole batch, so a sample is the mean of its calls. With
        // repeat 200, the cost of the two clock reads is spread over 200 calls.
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < repeat; ++i)
            work();
        const auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::nano>(end - start).count() / repeat);
    }
    // Only the middle element needs its sorted place: index 7 of 15, with seven samples on either
    // side. An even kRounds would give the upper of the two middle samples.
    std::nth_element(samples.begin(), samples.begin() + kRounds / 2, samples.end());
    return samples[kRounds / 2];
}

// Volatile accesses must really happen, so the compiler can't drop the sizes the timed lambdas add
// here.
volatile std::size_t g_sink = 0;

std::string makeTurnRequest()
{
    // The fixed seed gives the same bytes on every run, which keeps figures comparable between
    // runs.
    std::mt19937 rng(42);
    std::string content;
    // Whole lines are added until 204,800 bytes are reached, so the text can end slightly above
    // that. The quotes and newlines in each line need escaping in JSON.
    while (content.size() < 200 * 1024)
        content += "def f" + std::to_string(rng() % 1000) + "(x):\n    return x * 2  # \"quoted\" \xC3\xA9\n";
    std::vector<Diagnostic> diagnostics;
    for (int i = 0; i < 200; ++i)
        diagnostics.push_back({{i + 1, i + 2}, "warning", "unused variable 'x" + std::to_string(i) + "'", "pylint"});
    Bytes image(1024 * 1024);
    for (auto &b : image)
        b = static_cast<std::uint8_t>(rng());
    CreateTurnRequest request{"why does this fail?",
                              Screenshot{"image/jpeg", std::move(image)},
                              EditorContext{"src/main.py", "python", content, LineRange{3, 9}, diagnostics},
                              true, true};
    return encode(request, Side::App).value();
}

std::string makeTurn()
{
    // The values are positional and many neighbours are strings, so swapping two string fields in
    // the record would still compile.
    Turn turn{"2b6f0f7e-3c1a-4d1e-9a7b-0c9d8e7f6a5b", "7c1e2d3f-4a5b-4c6d-8e9f-0a1b2c3d4e5f", "completed", {},
              "Look at line 12: the loop never ends because i is never increased.",
              "The learner is a beginner.", {}, {}, "2026-12-31T10:00:00.123Z"};
    for (int i = 0; i < 20; ++i)
        turn.actions.push_back({i % 2 ? "highlight_lines" : "propose_edit", "src/main.py", {i + 1, i + 3},
                                "Here the value is read before it is set.", std::string("    i += 1\n"),
                                std::string("    pass\n")});
    for (int i = 0; i < 8; ++i)
        turn.annotations.push_back({"box", 100 + i, 200, 300, 40, "this line"});
    return encode(turn, Side::Backend).value();
}

void report(const char *name, double ns, double baseline)
{
    // Above 1 means slower than the baseline: 3,000,000 ns against 1,500,000 prints 3000.0 us and
    // ratio 2.00.
    std::printf("%-44s %10.1f us   ratio %.2f\n", name, ns / 1000, ns / baseline);
}

} // namespace

int main()
{
    const std::string request = makeTurnRequest();
    const std::string turn = makeTurn();
    std::printf("CreateTurnRequest: %zu bytes; Turn: %zu bytes\n\n", request.size(), turn.size());

    // The returned lambda keeps a reference to the string, so pass a named string and not a
    // temporary.
    auto bare = [](const std::string &bytes) {
        return [&bytes] { g_sink = g_sink + nlohmann::json::parse(bytes).dump().size(); };
    };

    const double requestBase = measure(bare(request), 3);
    std::printf("%-44s %10.1f us   (baseline)\n", "bare parse + dump, CreateTurnRequest", requestBase / 1000);
    report("strict decode, CreateTurnRequest",
           measure([&] { g_sink = g_sink + decode<CreateTurnRequest>(request, Mode::Strict)->utterance.size(); }, 3),
           requestBase);
    report("lenient decode, CreateTurnRequest",
           measure([&] { g_sink = g_sink + decode<CreateTurnRequest>(request, Mode::Lenient)->utterance.size(); }, 3),
           requestBase);
    // Decoded outside the timed lambda, so the encode figure holds no decoding.
    const CreateTurnRequest decodedRequest = decode<CreateTurnRequest>(request, Mode::Lenient).value();
    report("encode (app), CreateTurnRequest",
           measure([&] { g_sink = g_sink + encode(decodedRequest, Side::App).value().size(); }, 3), requestBase);

    const double turnBase = measure(bare(turn), 200);
    std::printf("\n%-44s %10.1f us   (baseline)\n", "bare parse + dump, Turn", turnBase / 1000);
    report("lenient decode, Turn",
           measure([&] { g_sink = g_sink + decode<Turn>(turn, Mode::Lenient)->actions.size(); }, 200), turnBase);
    const Turn decodedTurn = decode<Turn>(turn, Mode::Lenient).value();
    report("encode (backend), Turn",
           measure([&] { g_sink = g_sink + encode(decodedTurn, Side::Backend).value().size(); }, 200), turnBase);

    std::mt19937 rng(1);
    Bytes raw(1024 * 1024);
    for (auto &b : raw)
        b = static_cast<std::uint8_t>(rng());
    const std::string b64 = base64Encode(raw);
    // EVP_DecodeBlock writes three bytes for every four characters, padding included: 1,048,576
    // raw bytes become 349,526 groups and 1,048,578 bytes out. The four spare bytes cover that
    // excess.
    std::vector<unsigned char> out(raw.size() + 4);
    const double sslBase = measure(
        [&] {
            g_sink = g_sink + EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(b64.data()),
                                              static_cast<int>(b64.size()));
        },
        5);
    std::printf("\n%-44s %10.1f us   (baseline)\n", "OpenSSL EVP_DecodeBlock, 1 MB", sslBase / 1000);
    report("base64Decode, 1 MB", measure([&] { g_sink = g_sink + base64Decode(b64)->size(); }, 5), sslBase);
    return 0;
}
