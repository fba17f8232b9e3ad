/*
 * Turns queued 16-bit wire samples into float samples at the device rate, on demand. render copies
 * out of a device-rate buffer and calls renderStep when that buffer is used up; renderStep takes
 * up to 240 samples from the queue, converts them to 48 kHz and passes whole frames first to the
 * voice processor, then to the device side. enqueue touches nothing but the queue, which the lock
 * guards; the buffers and converters behind it belong to the audio thread.
 */
#include "audio/PlaybackPath.h"

#include "audio/Pcm.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kWireStepSamples = Pcm::kWireRate / 100;
}

std::unique_ptr<PlaybackPath> PlaybackPath::create(
    double deviceRate, VoiceProcessor *processor, QString *error)
{
    std::unique_ptr<PlaybackPath> path(new PlaybackPath);
    path->m_processor = processor;
    path->m_fromWire = Resampler::create(Pcm::kWireRate, VoiceProcessor::kRate, error);
    if (!path->m_fromWire)
        return nullptr;
    // At a device rate of exactly 48000 the second converter stays null, and renderStep copies
    // frames straight across.
    if (deviceRate != VoiceProcessor::kRate) {
        path->m_toDevice = Resampler::create(VoiceProcessor::kRate, deviceRate, error);
        if (!path->m_toDevice)
            return nullptr;
    }
    return path;
}

size_t PlaybackPath::enqueue(const char *bytes, size_t size)
{
    // An odd last byte is dropped, not kept for the next call: 5 bytes queue 2 samples.
    const size_t count = size / 2;
    std::lock_guard lock(m_queueLock);
    for (size_t i = 0; i < count; ++i)
        m_queue.push_back(qFromLittleEndian<int16_t>(bytes + 2 * i));
    return count;
}

void PlaybackPath::renderStep()
{
    // Ten milliseconds of wire audio, padded with silence when the queue runs dry. Padding goes
    // through the converter too, so the tail it holds back comes out instead of sticking there.
    m_wireStep.assign(kWireStepSamples, 0.0f);
    {
        std::lock_guard lock(m_queueLock);
        const size_t take = std::min(kWireStepSamples, m_queue.size());
        for (size_t i = 0; i < take; ++i)
            m_wireStep[i] = m_queue[i] / 32768.0f;
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(take));
        m_taken += qint64(take);
    }
    m_fromWire->process(m_wireStep.data(), m_wireStep.size(), m_step48);

    // The converter's output need not fall on frame borders: with 700 samples waiting, one frame
    // of 480 goes out and 220 stay for the next step.
    while (m_step48.size() - m_step48Read >= VoiceProcessor::kFrameSamples) {
        const float *frame = m_step48.data() + m_step48Read;
        if (m_processor)
            m_processor->processFarEnd(frame);
        if (m_toDevice)
            m_toDevice->process(frame, VoiceProcessor::kFrameSamples, m_device);
        else
            m_device.insert(m_device.end(), frame, frame + VoiceProcessor::kFrameSamples);
        m_step48Read += VoiceProcessor::kFrameSamples;
    }
    m_step48.erase(m_step48.begin(), m_step48.begin() + static_cast<std::ptrdiff_t>(m_step48Read));
    m_step48Read = 0;
}

void PlaybackPath::render(float *out, size_t frames)
{
    while (frames > 0) {
        // A step can yield nothing while the converters fill up, so the loop comes back here until
        // there is output to copy.
        if (m_deviceRead == m_device.size()) {
            m_device.clear();
            m_deviceRead = 0;
            renderStep();
            continue;
        }
        const size_t take = std::min(frames, m_device.size() - m_deviceRead);
        std::memcpy(out, m_device.data() + m_deviceRead, take * sizeof(float));
        m_deviceRead += take;
        out += take;
        frames -= take;
    }
}

void PlaybackPath::flush()
{
    {
        std::lock_guard lock(m_queueLock);
        m_queue.clear();
    }
    m_fromWire->clear();
    if (m_toDevice)
        m_toDevice->clear();
    m_step48.clear();
    m_step48Read = 0;
    m_device.clear();
    m_deviceRead = 0;
}
