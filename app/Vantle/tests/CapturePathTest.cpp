// The capture and playback conversions without devices: rates, chunk sizes, continuity.
#include "audio/CapturePath.h"
#include "audio/Pcm.h"
#include "audio/PlaybackPath.h"
#include "audio/Resampler.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The phase is computed from the index instead of being summed up, so rounding does not build up
// over long signals.
std::vector<float> sine(double hz, double rate, size_t count, double amplitude = 0.5)
{
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = float(amplitude * std::sin(2 * M_PI * hz * double(i) / rate));
    return out;
}

// Turns wire bytes back into floats, so that tests can compare samples instead of bytes.
std::vector<float> decode(const QByteArray &bytes)
{
    std::vector<float> out;
    Pcm::appendDecodedWire(bytes.constData(), size_t(bytes.size()), out);
    return out;
}

// Frequency from the count of upward zero crossings over a stretch past the filter's start-up.
double frequency(const std::vector<float> &x, double rate, size_t skip)
{
    // Between the first and the last crossing lie crossings - 1 whole periods. At 24000 Hz, 441
    // crossings spread over 24000 samples give 440 * 24000 / 24000 = 440 Hz. Fewer than two
    // crossings span no period and give 0.
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = skip + 1; i < x.size(); ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / double(last - first) : 0;
}

TEST(CapturePathTest, SineKeepsFrequencyAndJoinsWithoutJumps)
{
    auto path = CapturePath::create(48000, nullptr);
    ASSERT_TRUE(path);
    const std::vector<float> in = sine(440, 48000, 48000);
    // Uneven pieces, as a device delivers them.
    std::vector<float> out;
    std::vector<size_t> joins;
    // The sizes add up to 7934, so 48000 samples take six full rounds and then pieces of 1 and
    // 395, the last one cut by std::min.
    const size_t pieces[] = { 1, 479, 2048, 333, 960, 4096, 17 };
    size_t at = 0;
    for (size_t k = 0; at < in.size(); ++k) {
        const size_t n = std::min(pieces[k % std::size(pieces)], in.size() - at);
        path->push(in.data() + at, n, 0, [&](const QByteArray &chunk) {
            // 2048 bytes are 1024 samples of two bytes, the 24 kHz equivalent of 2048 samples at
            // 48 kHz.
            EXPECT_EQ(chunk.size(), 2048);
            const auto samples = decode(chunk);
            if (!out.empty())
                joins.push_back(out.size());
            out.insert(out.end(), samples.begin(), samples.end());
        });
        at += n;
    }
    // Enough output must exist for the checks below, which skip the first 2000 samples; with too
    // few they would pass without comparing anything.
    ASSERT_GT(out.size(), 20000u);
    EXPECT_NEAR(frequency(out, 24000, 2000), 440.0, 0.5);
    // A 440 Hz sine of amplitude 0.5 moves at most 2*pi*440/24000*0.5 = 0.0576 per sample.
    const float maxStep = float(2 * M_PI * 440 / 24000 * 0.5) * 1.02f + 2.0f / 32768;
    for (size_t i = 2000; i < out.size(); ++i)
        ASSERT_LE(std::fabs(out[i] - out[i - 1]), maxStep) << "at " << i;
    // And the chunked result is the one-piece result.
    auto whole = CapturePath::create(48000, nullptr);
    // A second path is needed because the first still holds filter history and a partial chunk
    // from its own input.
    std::vector<float> reference;
    whole->push(in.data(), in.size(), 0, [&](const QByteArray &chunk) {
        const auto samples = decode(chunk);
        reference.insert(reference.end(), samples.begin(), samples.end());
    });
    // Equal sizes are asserted first, since the loop indexes both vectors by the length of one.
    ASSERT_EQ(reference.size(), out.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(reference[i], out[i]) << "at " << i;
}

TEST(CapturePathTest, DeviceRatesGiveTheWireSampleCount)
{
    struct Row
    {
        double rate;
        bool processor;
    } rows[] = { { 44100, false }, { 44100, true }, { 48000, true }, { 16000, false }, { 24000, false } };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.rate << (row.processor ? " with processor" : ""));
        // Declared before the path, which receives a raw pointer to it, so the processor is
        // destroyed after the path.
        std::unique_ptr<VoiceProcessor> processor;
        if (row.processor)
            processor = VoiceProcessor::create({});
        auto path = CapturePath::create(row.rate, processor.get());
        ASSERT_TRUE(path);
        // For 44100 Hz this is 1114.56, rounded to 1115; 48000 gives 1024, 16000 gives 3072 and
        // 24000 gives 2048.
        const size_t expectedChunk = size_t(std::lround(2048 * 24000.0 / row.rate));
        EXPECT_EQ(path->chunkSamples(), expectedChunk);
        const std::vector<float> in = sine(300, row.rate, size_t(row.rate * 2));
        size_t total = 0;
        for (size_t at = 0; at < in.size(); at += 2048) {
            path->push(
                in.data() + at, std::min<size_t>(2048, in.size() - at), 0, [&](const QByteArray &chunk) {
                    EXPECT_EQ(size_t(chunk.size()), expectedChunk * 2);
                    total += size_t(chunk.size() / 2);
                });
        }
        // Two seconds are 48000 samples; the converters and the last partial chunk hold back
        // less than one chunk plus a few milliseconds.
        EXPECT_LE(total, 48000u);
        // The allowance of 480 samples is 20 ms at 24 kHz. At 44100 Hz the total must therefore
        // reach 48000 - 1115 - 480 = 46405.
        EXPECT_GE(total, 48000u - expectedChunk - 480);
    }
}

TEST(CapturePathTest, ChannelZeroOfInterleavedFrames)
{
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    // The second channel holds 7 throughout, so mixing the channels or reading the wrong one would
    // show in the result.
    const int16_t frames[] = { -32768, 7, 0, 7, 32767, 7 };
    std::vector<float> out;
    // The count is 3 frames, not the 6 samples in the array.
    Pcm::appendChannel0(reinterpret_cast<const char *>(frames), 3, format, out);
    EXPECT_EQ(out, (std::vector<float> { -1.0f, 0.0f, 32767 / 32768.0f }));
}

TEST(CapturePathTest, WireCodingRoundsAndClamps)
{
    // -1.5 and 2.0 lie outside the range and clamp to -32768 and 32767. The fourth value is
    // exactly half a step and must round to 0, not 1.
    const float in[] = { -1.5f, -1.0f, 0.0f, 0.5f / 32768, 32767 / 32768.0f, 2.0f };
    const QByteArray bytes = Pcm::encodeWire(in, std::size(in));
    ASSERT_EQ(bytes.size(), 12);
    std::vector<int> values;
    for (int i = 0; i < 6; ++i)
        values.push_back(qFromLittleEndian<int16_t>(bytes.constData() + 2 * i));
    EXPECT_EQ(values, (std::vector<int> { -32768, -32768, 0, 0, 32767, 32767 }));
}

TEST(PlaybackPathTest, RendersQueuedSpeechThenSilence)
{
    auto path = PlaybackPath::create(48000, nullptr);
    ASSERT_TRUE(path);
    const std::vector<float> tone = sine(440, 24000, 2400);
    const QByteArray bytes = Pcm::encodeWire(tone.data(), tone.size());
    // The extra byte in the count is the terminator QByteArray keeps behind its data, so reading
    // it stays inside the buffer.
    EXPECT_EQ(path->enqueue(bytes.constData(), size_t(bytes.size()) + 1), 2400u); // odd byte dropped
    // 14400 samples are 300 ms, three times the length of the tone, which leaves a long stretch of
    // silence to check.
    std::vector<float> out(48000 * 3 / 10);
    for (size_t at = 0; at < out.size(); at += 441)
        path->render(out.data() + at, std::min<size_t>(441, out.size() - at));
    double energy = 0;
    // The sum runs 480 samples past the tone's 4800 to include the converter's late tail, but is
    // divided by the nominal 4800. The mean square of a 0.5 sine is 0.25 / 2 = 0.125.
    for (size_t i = 0; i < 4800 + 480; ++i)
        energy += out[i] * out[i];
    EXPECT_NEAR(energy / 4800, 0.125, 0.01); // 0.5-amplitude sine, 100 ms at 48 kHz
    // From 20 ms after the nominal end the output must be exactly zero, not just quiet.
    for (size_t i = 4800 + 960; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << "at " << i;
    EXPECT_NEAR(frequency(std::vector<float>(out.begin(), out.begin() + 4800), 48000, 200), 440, 2);
}

TEST(PlaybackPathTest, FlushDropsWhatIsQueued)
{
    auto path = PlaybackPath::create(44100, nullptr);
    ASSERT_TRUE(path);
    const std::vector<float> tone = sine(440, 24000, 24000);
    const QByteArray bytes = Pcm::encodeWire(tone.data(), tone.size());
    path->enqueue(bytes.constData(), size_t(bytes.size()));
    // One second is queued and this renders 100 ms of it, so about 900 ms still wait when flush()
    // is called. The same buffer is used again, so render() has to overwrite the old tone with
    // zeros.
    std::vector<float> out(4410);
    path->render(out.data(), out.size());
    path->flush();
    path->render(out.data(), out.size());
    for (float x : out)
        ASSERT_EQ(x, 0.0f);
}

TEST(ResamplerTest, RefusesRatesItCannotUse)
{
    QString error;
    EXPECT_FALSE(Resampler::create(0, 24000, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(Resampler::create(48000, std::nan(""), &error));
    // A fractional rate is valid; zero and not-a-number are refused.
    EXPECT_TRUE(Resampler::create(44100.5, 24000, &error));
}

} // namespace
