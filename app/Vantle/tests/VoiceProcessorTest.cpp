// Echo cancellation on synthetic signals, in process: the far end is speech-like noise with
// pauses, the near end its delayed, attenuated echo plus a small tone spoken into the pauses.
#include "audio/VoiceProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kRate = VoiceProcessor::kRate;
constexpr int kFrame = VoiceProcessor::kFrameSamples;
constexpr int kSeconds = 16;
constexpr int kEchoDelay = kRate * 40 / 1000;
constexpr float kEchoGain = 0.5f;
constexpr double kToneHz = 1000;
constexpr float kToneAmplitude = 0.02f;

// Far end talks for 1.5 s, then pauses 0.5 s; the near-end tone fills every pause.
bool farTalking(size_t i)
{
    return (i % (2 * kRate)) < size_t(kRate * 3 / 2);
}

// Noise through a gentle low-pass with a syllable-rate envelope: loosely the spectrum and
// rhythm of speech.
std::vector<float> speechLikeNoise(size_t count)
{
    std::mt19937 random(7);
    std::normal_distribution<float> gauss(0, 1);
    std::vector<float> out(count);
    float lowPass = 0;
    for (size_t i = 0; i < count; ++i) {
        lowPass += 0.3f * (gauss(random) - lowPass);
        const float syllable = 0.55f + 0.45f * float(std::sin(2 * M_PI * 4 * double(i) / kRate));
        out[i] = farTalking(i) ? 0.25f * syllable * lowPass : 0.0f;
    }
    return out;
}

double energy(const std::vector<float> &x, size_t from, size_t to)
{
    double e = 0;
    for (size_t i = from; i < to; ++i)
        e += double(x[i]) * x[i];
    return e;
}

// Amplitude of the tone's frequency over a stretch (a single-bin correlation).
double toneAmplitude(const std::vector<float> &x, size_t from, size_t to)
{
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
        const double phase = 2 * M_PI * kToneHz * double(i) / kRate;
        re += x[i] * std::cos(phase);
        im += x[i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / double(to - from);
}

TEST(VoiceProcessorTest, CancelsTheEchoAndKeepsTheNearEnd)
{
    auto processor = VoiceProcessor::create(
        { .echoCancellation = true, .noiseSuppression = false, .highPassFilter = true });
    ASSERT_TRUE(processor);

    const size_t total = size_t(kSeconds) * kRate;
    const std::vector<float> far = speechLikeNoise(total);
    std::vector<float> near(total);
    for (size_t i = 0; i < total; ++i) {
        const float echo = i >= size_t(kEchoDelay) ? kEchoGain * far[i - kEchoDelay] : 0.0f;
        const float tone
            = farTalking(i) ? 0.0f : kToneAmplitude * float(std::sin(2 * M_PI * kToneHz * double(i) / kRate));
        near[i] = echo + tone;
    }

    std::vector<float> out = near;
    for (size_t at = 0; at + kFrame <= total; at += kFrame) {
        processor->processFarEnd(far.data() + at);
        processor->processNearEnd(out.data() + at, 40);
    }

    // Measured after 8 s of convergence, on the middle of each stretch (clear of echo tails).
    const size_t period = 2 * kRate;
    double echoIn = 0, echoOut = 0, toneIn = 0, toneOut = 0;
    int pauses = 0;
    for (size_t start = 4 * period; start + period <= total; start += period) {
        const size_t talkFrom = start + kRate / 4, talkTo = start + kRate * 5 / 4;
        echoIn += energy(near, talkFrom, talkTo);
        echoOut += energy(out, talkFrom, talkTo);
        const size_t pauseFrom = start + kRate * 3 / 2 + kRate / 10, pauseTo = start + 2 * kRate - kRate / 20;
        toneIn += toneAmplitude(near, pauseFrom, pauseTo);
        toneOut += toneAmplitude(out, pauseFrom, pauseTo);
        ++pauses;
    }
    const double echoReductionDb = 10 * std::log10(echoIn / echoOut);
    const double toneLossDb = 20 * std::log10(toneIn / toneOut);
    RecordProperty("echo_reduction_db", std::to_string(echoReductionDb));
    RecordProperty("tone_loss_db", std::to_string(toneLossDb));
    std::printf("echo reduced by %.1f dB, tone lost %.1f dB over %d stretches\n", echoReductionDb, toneLossDb,
        pauses);
    EXPECT_GE(echoReductionDb, 20.0);
    EXPECT_LE(toneLossDb, 6.0);
}

TEST(VoiceProcessorTest, WithoutFarEndTheNearEndPassesThrough)
{
    auto processor = VoiceProcessor::create(
        { .echoCancellation = true, .noiseSuppression = false, .highPassFilter = true });
    ASSERT_TRUE(processor);
    const size_t total = size_t(2) * kRate;
    std::vector<float> x(total);
    for (size_t i = 0; i < total; ++i)
        x[i] = 0.1f * float(std::sin(2 * M_PI * kToneHz * double(i) / kRate));
    const std::vector<float> silence(kFrame, 0.0f);
    for (size_t at = 0; at + kFrame <= total; at += kFrame) {
        processor->processFarEnd(silence.data());
        processor->processNearEnd(x.data() + at, 0);
    }
    EXPECT_NEAR(toneAmplitude(x, kRate, total), 0.1, 0.01);
}

} // namespace
