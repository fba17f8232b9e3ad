// The cost of the live voice path's processing per second of audio, as a real-time factor
// (processing time / audio time), on one core:
//   capture:  48 kHz device samples -> voice processor (echo, noise, high-pass) -> 24 kHz -> 16-bit
//   playback: 16-bit 24 kHz -> 48 kHz -> far-end reference into the processor -> device samples
// Baseline, measured in the same run: the same audio only converted between float and 16-bit.
#include "audio/CapturePath.h"
#include "audio/Pcm.h"
#include "audio/PlaybackPath.h"
#include "audio/VoiceProcessor.h"

#include <QAudioFormat>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kDeviceRate = 48000;
constexpr int kSeconds = 20;
constexpr int kRepeats = 5;
// At 48 kHz, 480 samples are 10 ms. The 960,000 samples of a run divide into exactly 2,000
// buffers, so loops that step by this size and pass it as the count never read past the end of the
// input.
constexpr size_t kDeviceBuffer = 480;

// The fixed seed makes the generator repeat the same noise, so repeated runs process equal input.
std::vector<float> speechLike(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0, 1);
    std::vector<float> out(count);
    float lowPass = 0;
    for (size_t i = 0; i < count; ++i) {
        // One-pole low-pass: the state moves 30% of the way to each new draw. From 0, two draws of
        // 1 give 0.3 and then 0.51.
        lowPass += 0.3f * (gauss(random) - lowPass);
        // The sine swings the gain between 0.10 and 1.00, so the level rises and falls without
        // reaching silence.
        out[i] = 0.2f * lowPass * float(0.55 + 0.45 * std::sin(2 * M_PI * 4 * double(i) / kDeviceRate));
    }
    return out;
}

// Sorts the five times and takes index 2, so up to two disturbed runs cannot become the result.
// The callable runs once per repeat and must build its own state each time.
template<typename F> double medianSeconds(F &&run)
{
    std::vector<double> times;
    for (int r = 0; r < kRepeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main()
{
    const size_t deviceSamples = size_t(kDeviceRate) * kSeconds;
    const std::vector<float> mic = speechLike(deviceSamples, 1);
    const std::vector<float> far24 = speechLike(size_t(24000) * kSeconds, 2);
    // Encoded once, outside the timed lambdas, so that this conversion is not charged to playback.
    const QByteArray wire = Pcm::encodeWire(far24.data(), far24.size());
    QAudioFormat device;
    device.setSampleRate(kDeviceRate);
    device.setChannelCount(2);
    device.setSampleFormat(QAudioFormat::Int16);
    // Each timed loop adds something from its output here and the total is printed, which keeps
    // the compiler from discarding the work as unused.
    size_t sink = 0;

    const double capture = medianSeconds([&] {
        auto processor = VoiceProcessor::create({});
        auto path = CapturePath::create(kDeviceRate, processor.get());
        for (size_t at = 0; at < deviceSamples; at += kDeviceBuffer)
            path->push(mic.data() + at, kDeviceBuffer, 40,
                [&](const QByteArray &chunk) { sink += size_t(chunk.size()); });
    });
    const double playback = medianSeconds([&] {
        auto processor = VoiceProcessor::create({});
        auto path = PlaybackPath::create(kDeviceRate, processor.get());
        std::vector<float> mono(kDeviceBuffer);
        std::vector<char> out(kDeviceBuffer * size_t(device.bytesPerFrame()));
        // The whole stream is queued before the first render, in pieces of 2,048 bytes; the min
        // shortens the last piece to what is left. This queueing is part of the measured time.
        for (qsizetype at = 0; at < wire.size(); at += 2048)
            path->enqueue(wire.constData() + at, size_t(std::min<qsizetype>(2048, wire.size() - at)));
        for (size_t at = 0; at < deviceSamples; at += kDeviceBuffer) {
            path->render(mono.data(), kDeviceBuffer);
            Pcm::writeAllChannels(mono.data(), kDeviceBuffer, device, out.data());
            sink += size_t(out[0]);
        }
    });
    const double baseline = medianSeconds([&] {
        std::vector<float> back;
        for (size_t at = 0; at < deviceSamples; at += kDeviceBuffer) {
            const QByteArray bytes = Pcm::encodeWire(mic.data() + at, kDeviceBuffer);
            // The decoder appends, so without this the vector would grow through the run. Clearing
            // keeps the capacity for the next buffer.
            back.clear();
            Pcm::appendDecodedWire(bytes.constData(), size_t(bytes.size()), back);
            sink += size_t(back.size());
        }
    });

    std::printf("audio_bench: %d s of audio at %d Hz, median of %d runs (checksum %zu)\n", kSeconds,
        kDeviceRate, kRepeats, sink % 10);
    // Dividing by the audio length gives the factor: 0.2 s of processing for 20 s of audio prints
    // 0.01000.
    std::printf("  %-10s real-time factor %.5f  (%.1fx baseline)\n", "capture", capture / kSeconds,
        capture / baseline);
    std::printf("  %-10s real-time factor %.5f  (%.1fx baseline)\n", "playback", playback / kSeconds,
        playback / baseline);
    std::printf("  %-10s real-time factor %.5f\n", "baseline", baseline / kSeconds);
    std::printf("  target: capture and playback below 0.02\n");
    return 0;
}
