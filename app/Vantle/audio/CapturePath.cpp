/*
 * Turns microphone samples of varying block size into wire chunks of one fixed size. create()
 * picks the converters that the rates call for, and push() runs samples through them and the
 * optional voice processor. What doesn't fill a processor frame or a chunk waits in member buffers
 * for the next push(), so calls must come in stream order.
 */
#include "audio/CapturePath.h"

#include "audio/Pcm.h"

#include <algorithm>
#include <cmath>

std::unique_ptr<CapturePath> CapturePath::create(double deviceRate, VoiceProcessor *processor, QString *error)
{
    std::unique_ptr<CapturePath> path(new CapturePath);
    path->m_processor = processor;
    double wireInputRate = deviceRate;
    if (processor) {
        // With a processor, the wire stage is fed at the processor's rate, whatever the device
        // runs at.
        wireInputRate = VoiceProcessor::kRate;
        if (deviceRate != VoiceProcessor::kRate) {
            path->m_toProcessor = Resampler::create(deviceRate, VoiceProcessor::kRate, error);
            if (!path->m_toProcessor)
                return nullptr;
        }
    }
    if (wireInputRate != Pcm::kWireRate) {
        path->m_toWire = Resampler::create(wireInputRate, Pcm::kWireRate, error);
        if (!path->m_toWire)
            return nullptr;
    }
    // A 44100 Hz device gives 2048 * 24000 / 44100 = 1114.6, rounded to 1115 samples. The minimum
    // of 1 matters: with a chunk size of 0 the loop in push() would never end.
    path->m_chunkSamples = std::max<size_t>(
        1, static_cast<size_t>(std::lround(kDeviceBufferFrames * double(Pcm::kWireRate) / deviceRate)));
    return path;
}

void CapturePath::push(const float *samples, size_t count, int delayMs, const ChunkHandler &onChunk)
{
    const float *wireInput = samples;
    size_t wireCount = count;
    if (m_processor) {
        if (m_toProcessor)
            m_toProcessor->process(samples, count, m_processorInput);
        else
            m_processorInput.insert(m_processorInput.end(), samples, samples + count);
        // Only whole frames are processed. With 480-sample frames, 1024 waiting samples make two
        // frames and leave 64 for the next call.
        const size_t frames = m_processorInput.size() / VoiceProcessor::kFrameSamples;
        for (size_t f = 0; f < frames; ++f)
            m_processor->processNearEnd(m_processorInput.data() + f * VoiceProcessor::kFrameSamples, delayMs);
        wireCount = frames * VoiceProcessor::kFrameSamples;
        // The processed samples are read back from the buffer the processor was given, and must be
        // copied out before the erase shifts the remainder to the front.
        m_wireInput.assign(m_processorInput.begin(), m_processorInput.begin() + wireCount);
        m_processorInput.erase(m_processorInput.begin(), m_processorInput.begin() + wireCount);
        wireInput = m_wireInput.data();
    }
    if (m_toWire)
        m_toWire->process(wireInput, wireCount, m_wire);
    else
        m_wire.insert(m_wire.end(), wireInput, wireInput + wireCount);

    // m_wireRead marks how much of m_wire has been sent, which saves moving the buffer after each
    // chunk.
    while (m_wire.size() - m_wireRead >= m_chunkSamples) {
        onChunk(Pcm::encodeWire(m_wire.data() + m_wireRead, m_chunkSamples));
        m_wireRead += m_chunkSamples;
    }
    // Compact once the consumed head outgrows the rest, keeping the copy amortised.
    if (m_wireRead > 0 && m_wireRead >= m_wire.size() - m_wireRead) {
        m_wire.erase(m_wire.begin(), m_wire.begin() + static_cast<std::ptrdiff_t>(m_wireRead));
        m_wireRead = 0;
    }
}
