// Echo cancellation on synthetic signals, in process: the far end is speech-like noise, the near
// end its delayed, attenuated echo plus a small tone in stretches of its own.
#include "audio/VoiceProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kRate = VoiceProcessor::kRate;
constexpr int kFrame = VoiceProcessor::kFrameSamples;

TEST(VoiceProcessorTest, Speed)
{
    auto p = VoiceProcessor::create({ true, false, true });
    ASSERT_TRUE(p);
    std::vector<float> f(kFrame, 0.01f);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 500; ++i) {
        p->processFarEnd(f.data());
        p->processNearEnd(f.data(), 20);
    }
    auto t1 = std::chrono::steady_clock::now();
    printf("5 s in %f s\n", std::chrono::duration<double>(t1 - t0).count());
}

} // namespace
