#pragma once

#include <QString>

#include <memory>

namespace webrtc {
class AudioProcessing;
}

// The WebRTC audio processing module on 10 ms mono frames at 48 kHz: echo cancellation against
// the far-end (played) signal, noise suppression and a high-pass filter.
class VoiceProcessor
{
public:
    static constexpr int kRate = 48000;
    static constexpr int kFrameSamples = kRate / 100;

    struct Options
    {
        bool echoCancellation = true;
        bool noiseSuppression = true;
        bool highPassFilter = true;
    };

    // Null when the module cannot be created or configured; `error` then says why.
    static std::unique_ptr<VoiceProcessor> create(const Options &options, QString *error = nullptr);
    ~VoiceProcessor();

    VoiceProcessor(const VoiceProcessor &) = delete;
    VoiceProcessor &operator=(const VoiceProcessor &) = delete;

    // One frame of what the speaker actually played, in [-1, 1].
    void processFarEnd(const float *frame);
    // One microphone frame, processed in place. `delayMs` is the time from the far-end frame's
    // hand-over to its playout plus the time from capture to this call.
    void processNearEnd(float *frame, int delayMs);

private:
    explicit VoiceProcessor(std::unique_ptr<webrtc::AudioProcessing> apm);

    std::unique_ptr<webrtc::AudioProcessing> m_apm;
};
