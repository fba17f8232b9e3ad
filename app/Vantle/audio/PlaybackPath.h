#pragma once

#include "audio/Resampler.h"
#include "audio/VoiceProcessor.h"

#include <QString>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// Wire audio (24 kHz 16-bit mono) to the speaker: queued by any thread, rendered at the device
// rate by the audio thread in 10 ms steps at 48 kHz. Each 48 kHz step is handed to the voice
// processor as the far-end reference at the moment the device takes it, silence included.
class PlaybackPath
{
public:
    // `processor` (may be null) is not owned and must outlive the path.
    static std::unique_ptr<PlaybackPath> create(
        double deviceRate, VoiceProcessor *processor, QString *error = nullptr);

    // Any thread. Queues the whole 16-bit samples of `bytes`; returns how many were queued.
    size_t enqueue(const char *bytes, size_t size);

    // Audio thread. Writes `frames` mono samples at the device rate, silence where nothing is
    // queued.
    void render(float *out, size_t frames);
    // Audio thread. Drops everything queued and in the converters.
    void flush();

    // Device-rate frames rendered ahead of the device (held here, not yet taken).
    size_t bufferedFrames() const { return m_device.size() - m_deviceRead; }
    // Audio thread. Wire samples taken from the queue into rendering so far.
    qint64 takenSamples() const { return m_taken; }

private:
    PlaybackPath() = default;
    void renderStep();

    VoiceProcessor *m_processor = nullptr;
    std::unique_ptr<Resampler> m_fromWire; // 24 kHz -> 48 kHz
    std::unique_ptr<Resampler> m_toDevice; // 48 kHz -> device rate, when it differs

    std::mutex m_queueLock;
    std::deque<int16_t> m_queue;

    qint64 m_taken = 0;
    std::vector<float> m_wireStep;
    std::vector<float> m_step48;
    size_t m_step48Read = 0;
    std::vector<float> m_device;
    size_t m_deviceRead = 0;
};
