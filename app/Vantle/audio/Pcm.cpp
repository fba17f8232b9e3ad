/*
 * Converts between floats in [-1, 1] and two byte layouts: the device's own sample format and the
 * little-endian 16-bit wire format. On the device side, appendChannel0() reduces frames to mono
 * and writeAllChannels() spreads mono over the channels, both through per-sample helpers. The wire
 * pair does its own conversion. Nothing is kept between calls, and the append functions add to the
 * caller's vector without touching what it holds.
 */
#include "audio/Pcm.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Pcm {

namespace {
constexpr float kInt16Scale = 32768.0f;

template<typename T> T readSample(const char *p)
{
    T value;
    // Copied bytewise because p comes from a raw byte buffer and need not be aligned for T.
    std::memcpy(&value, p, sizeof value);
    return value;
}

template<typename T> void writeSample(char *p, T value)
{
    std::memcpy(p, &value, sizeof value);
}

float toFloat(const char *p, QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        // Unsigned 8-bit audio has its silence at 128, so 0 becomes -1 and 255 becomes about
        // 0.992.
        return (static_cast<int>(static_cast<uint8_t>(*p)) - 128) / 128.0f;
    case QAudioFormat::Int16:
        return readSample<int16_t>(p) / kInt16Scale;
    case QAudioFormat::Int32:
        return static_cast<float>(readSample<int32_t>(p) / 2147483648.0);
    case QAudioFormat::Float:
        return readSample<float>(p);
    // An unknown format reads as silence.
    default:
        return 0.0f;
    }
}

void fromFloat(float x, QAudioFormat::SampleFormat format, char *p)
{
    x = std::clamp(x, -1.0f, 1.0f);
    switch (format) {
    // The integer cases clamp again after scaling, since 1.0 lands one past the top: here 1.0 *
    // 128 + 128 = 256 is held to 255.
    case QAudioFormat::UInt8:
        *p = static_cast<char>(static_cast<uint8_t>(std::clamp(std::lrint(x * 128.0f) + 128, 0L, 255L)));
        break;
    case QAudioFormat::Int16:
        writeSample<int16_t>(
            p, static_cast<int16_t>(std::clamp(std::lrint(x * kInt16Scale), -32768L, 32767L)));
        break;
    case QAudioFormat::Int32:
        writeSample<int32_t>(
            p, static_cast<int32_t>(std::clamp(std::llrint(x * 2147483648.0), -2147483648LL, 2147483647LL)));
        break;
    case QAudioFormat::Float:
        writeSample<float>(p, x);
        break;
    // Leaves the output bytes as they were.
    default:
        break;
    }
}
} // namespace

void appendChannel0(const char *data, size_t frames, const QAudioFormat &format, std::vector<float> &out)
{
    // Stepping by whole frames lands on the first channel's sample each time. A zero stride means
    // the format is unusable, and out stays unchanged.
    const size_t stride = static_cast<size_t>(format.bytesPerFrame());
    if (stride == 0)
        return;
    const size_t start = out.size();
    out.resize(start + frames);
    const auto sampleFormat = format.sampleFormat();
    // One float per frame is already the wanted layout, so the block is copied whole.
    if (sampleFormat == QAudioFormat::Float && stride == sizeof(float)) {
        std::memcpy(out.data() + start, data, frames * sizeof(float));
        return;
    }
    for (size_t i = 0; i < frames; ++i)
        out[start + i] = toFloat(data + i * stride, sampleFormat);
}

void writeAllChannels(const float *mono, size_t frames, const QAudioFormat &format, char *out)
{
    // The caller's buffer must hold frames * channels * bytesPerSample bytes; nothing here checks
    // its size.
    const size_t bytesPerSample = static_cast<size_t>(format.bytesPerSample());
    const int channels = std::max(1, format.channelCount());
    const auto sampleFormat = format.sampleFormat();
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            fromFloat(mono[i], sampleFormat, out);
            out += bytesPerSample;
        }
    }
}

QByteArray encodeWire(const float *samples, size_t count)
{
    QByteArray bytes(static_cast<qsizetype>(count * 2), Qt::Uninitialized);
    char *p = bytes.data();
    for (size_t i = 0; i < count; ++i) {
        // Samples beyond full scale are held at the limits instead of wrapping: 1.5 scales to
        // 49152 and is sent as 32767.
        const long v = std::clamp(std::lrint(samples[i] * kInt16Scale), -32768L, 32767L);
        qToLittleEndian<int16_t>(static_cast<int16_t>(v), p + 2 * i);
    }
    return bytes;
}

void appendDecodedWire(const char *bytes, size_t size, std::vector<float> &out)
{
    // An odd last byte is dropped, so a sample split between two calls is not joined up.
    const size_t count = size / 2;
    const size_t start = out.size();
    out.resize(start + count);
    for (size_t i = 0; i < count; ++i)
        out[start + i] = qFromLittleEndian<int16_t>(bytes + 2 * i) / kInt16Scale;
}

} // namespace Pcm
