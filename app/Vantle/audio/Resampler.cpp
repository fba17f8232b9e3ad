/*
 * Wraps one single-channel soxr stream behind a factory that checks the rates and reports failures
 * as text. process feeds input in passes until all is consumed, appending to the caller's vector;
 * the soxr handle keeps the filter state between calls until clear, and the destructor frees it.
 */
#include "audio/Resampler.h"

#include <soxr.h>

#include <cmath>

namespace {
constexpr size_t kOutputHeadroom = 64;
}

std::unique_ptr<Resampler> Resampler::create(double inputRate, double outputRate, QString *error)
{
    if (!(inputRate > 0) || !(outputRate > 0) || !std::isfinite(inputRate) || !std::isfinite(outputRate)) {
        if (error)
            *error = QStringLiteral("invalid sample rate");
        return nullptr;
    }
    soxr_error_t err = nullptr;
    // 16-bit precision is all the wire format carries. The minimum-phase filter holds back about
    // 5 ms where the linear-phase one holds 25 ms, and a live conversation feels every one.
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, SOXR_MINIMUM_PHASE);
    soxr_t soxr = soxr_create(inputRate, outputRate, 1, &err, nullptr, &quality, nullptr);
    if (!soxr || err) {
        if (error)
            *error = QString::fromUtf8(err ? err : "soxr_create failed");
        if (soxr)
            soxr_delete(soxr);
        return nullptr;
    }
    return std::unique_ptr<Resampler>(new Resampler(soxr, inputRate, outputRate));
}

Resampler::Resampler(void *soxr, double inputRate, double outputRate)
    : m_soxr(soxr)
    , m_inputRate(inputRate)
    , m_outputRate(outputRate)
{ }

Resampler::~Resampler()
{
    soxr_delete(static_cast<soxr_t>(m_soxr));
}

void Resampler::process(const float *in, size_t count, std::vector<float> &out)
{
    auto *soxr = static_cast<soxr_t>(m_soxr);
    const double ratio = m_outputRate / m_inputRate;
    while (count > 0) {
        // Expected output rounded up, plus spare room for samples held back earlier: 240 samples
        // at ratio 2 make room for 544.
        const size_t room
            = static_cast<size_t>(std::ceil(static_cast<double>(count) * ratio)) + kOutputHeadroom;
        const size_t start = out.size();
        out.resize(start + room);
        size_t consumed = 0;
        size_t produced = 0;
        // A non-null result is soxr's error: this pass's room is cut off again and the remaining
        // input is dropped, while output from earlier passes stays.
        if (soxr_process(soxr, in, count, &consumed, out.data() + start, room, &produced)) {
            out.resize(start);
            return;
        }
        out.resize(start + produced);
        // Without progress on either side the loop would never end.
        if (consumed == 0 && produced == 0)
            return;
        in += consumed;
        count -= consumed;
    }
}

void Resampler::clear()
{
    soxr_clear(static_cast<soxr_t>(m_soxr));
}
