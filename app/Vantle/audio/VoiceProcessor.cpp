/*
 * Sets up a WebRTC audio processing module and feeds it 480-sample mono frames from two sides.
 * create applies the options and hands out an object only if each step succeeded. After that
 * processFarEnd gives the module the played signal as reference, and processNearEnd cleans a
 * microphone frame against it, with the delay set just before.
 */
#include "audio/VoiceProcessor.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>

namespace {
// The module refuses delays outside this range for its reported-delay path.
constexpr int kMaxDelayMs = 500;

QString apmError(const char *what, int code)
{
    return QStringLiteral("AudioProcessing %1 error %2").arg(QLatin1String(what)).arg(code);
}
} // namespace

std::unique_ptr<VoiceProcessor> VoiceProcessor::create(const Options &options, QString *error)
{
    webrtc::Config config;
    // Desktop devices report their latencies loosely: let the canceller find the echo path
    // delay itself, and give it the longer filter that covers room echo on laptop speakers.
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
    if (!apm) {
        if (error)
            *error = apmError("create", webrtc::AudioProcessing::kCreationFailedError);
        return nullptr;
    }
    // Input and output of the microphone stream, then input and output of the far-end stream; with
    // equal formats the caller's frames match on both sides.
    webrtc::ProcessingConfig processing = { {
        webrtc::StreamConfig(kRate, 1),
        webrtc::StreamConfig(kRate, 1),
        webrtc::StreamConfig(kRate, 1),
        webrtc::StreamConfig(kRate, 1),
    } };
    int rc = apm->Initialize(processing);
    // From here each step runs only while rc is still kNoError, so the first failing code is the
    // one reported.
    if (rc == webrtc::AudioProcessing::kNoError)
        rc = apm->high_pass_filter()->Enable(options.highPassFilter);
    if (rc == webrtc::AudioProcessing::kNoError && options.noiseSuppression) {
        rc = apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
        if (rc == webrtc::AudioProcessing::kNoError)
            rc = apm->noise_suppression()->Enable(true);
    }
    if (rc == webrtc::AudioProcessing::kNoError && options.echoCancellation) {
        auto *aec = apm->echo_cancellation();
        rc = aec->enable_drift_compensation(false);
        if (rc == webrtc::AudioProcessing::kNoError)
            rc = aec->set_suppression_level(webrtc::EchoCancellation::kModerateSuppression);
        if (rc == webrtc::AudioProcessing::kNoError)
            rc = aec->Enable(true);
    }
    if (rc != webrtc::AudioProcessing::kNoError) {
        if (error)
            *error = apmError("configure", rc);
        return nullptr;
    }
    return std::unique_ptr<VoiceProcessor>(new VoiceProcessor(std::move(apm)));
}

VoiceProcessor::VoiceProcessor(std::unique_ptr<webrtc::AudioProcessing> apm)
    : m_apm(std::move(apm))
{ }

// Defined here because the header only forward-declares the module, and unique_ptr needs the
// complete type to delete it.
VoiceProcessor::~VoiceProcessor() = default;

void VoiceProcessor::processFarEnd(const float *frame)
{
    const webrtc::StreamConfig mono(kRate, 1);
    // The module writes an output for the far-end stream too. It lands here and is discarded, so
    // the caller's frame stays as it was; PlaybackPath sends that same frame on to the device.
    float scratch[kFrameSamples];
    float *out[] = { scratch };
    const float *in[] = { frame };
    m_apm->ProcessReverseStream(in, mono, mono, out);
}

void VoiceProcessor::processNearEnd(float *frame, int delayMs)
{
    const webrtc::StreamConfig mono(kRate, 1);
    // The delay belongs to the next ProcessStream call, so it is set for every frame. Out-of-range
    // values are clamped: 620 becomes 500 and -5 becomes 0.
    m_apm->set_stream_delay_ms(std::clamp(delayMs, 0, kMaxDelayMs));
    float *channels[] = { frame };
    m_apm->ProcessStream(channels, mono, mono, channels);
}
