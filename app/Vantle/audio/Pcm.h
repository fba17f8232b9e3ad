#pragma once

#include <QAudioFormat>
#include <QByteArray>

#include <cstddef>
#include <vector>

// Conversions between device sample layouts, the float signal the processing works on, and the
// wire format of the live voice path (16-bit signed little-endian mono).
namespace Pcm {

constexpr int kWireRate = 24000;

// Appends channel 0 of `frames` interleaved device frames as floats in [-1, 1].
void appendChannel0(const char *data, size_t frames, const QAudioFormat &format, std::vector<float> &out);
// Writes `frames` mono samples to every channel of interleaved device frames.
void writeAllChannels(const float *mono, size_t frames, const QAudioFormat &format, char *out);

// Float samples to 16-bit little-endian bytes, rounded and clamped to the 16-bit range.
QByteArray encodeWire(const float *samples, size_t count);
// 16-bit little-endian bytes to floats (x / 32768); a trailing odd byte is ignored.
void appendDecodedWire(const char *bytes, size_t size, std::vector<float> &out);

} // namespace Pcm
