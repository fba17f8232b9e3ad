#pragma once

#include <QString>

#include <memory>
#include <vector>

// Streaming mono sample-rate converter (soxr). Its filter state carries over from one call to
// the next, so a signal cut into chunks comes out as if it had been converted in one piece.
class Resampler
{
public:
    // Null when soxr refuses the pair of rates; `error` then holds soxr's message.
    static std::unique_ptr<Resampler> create(double inputRate, double outputRate, QString *error = nullptr);
    ~Resampler();

    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;

    // Converts `count` samples and appends the output that is ready to `out`.
    void process(const float *in, size_t count, std::vector<float> &out);
    // Drops the filter history, as for a new, unrelated signal.
    void clear();

    double inputRate() const { return m_inputRate; }
    double outputRate() const { return m_outputRate; }

private:
    Resampler(void *soxr, double inputRate, double outputRate);

    void *m_soxr;
    double m_inputRate;
    double m_outputRate;
};
