#pragma once

#include "audio/Resampler.h"
#include "audio/VoiceProcessor.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Microphone signal at the device rate to wire chunks: to 48 kHz for the voice processor when
// there is one, 10 ms frames through it, then to 24 kHz 16-bit mono. Chunks carry what one
// 2048-frame device buffer holds (1024 samples at a 48 kHz device).
class CapturePath
{
public:
    static constexpr size_t kDeviceBufferFrames = 2048;

    using ChunkHandler = std::function<void(const QByteArray &)>;

    // `processor` (may be null) is not owned and must outlive the path. Null when no converter
    // can be made for `deviceRate`; `error` then holds the converter's message.
    static std::unique_ptr<CapturePath> create(
        double deviceRate, VoiceProcessor *processor, QString *error = nullptr);

    // Feeds mono samples at the device rate; calls `onChunk` for every whole chunk that is ready.
    void push(const float *samples, size_t count, int delayMs, const ChunkHandler &onChunk);

    size_t chunkSamples() const { return m_chunkSamples; }

private:
    CapturePath() = default;

    VoiceProcessor *m_processor = nullptr;
    std::unique_ptr<Resampler> m_toProcessor; // device rate -> 48 kHz, when they differ
    std::unique_ptr<Resampler> m_toWire; // 48 kHz (or the device rate) -> 24 kHz
    size_t m_chunkSamples = 0;
    std::vector<float> m_processorInput;
    std::vector<float> m_wireInput;
    std::vector<float> m_wire;
    size_t m_wireRead = 0;
};
