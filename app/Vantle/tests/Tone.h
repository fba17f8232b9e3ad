#pragma once
// Speech stand-in for the voice tests: `ms` of a 440 Hz tone as 24 kHz 16-bit mono PCM.

#include <QByteArray>
#include <QtGlobal>

#include <cmath>

inline QByteArray tone(double ms)
{
    const int samples = int(ms * 24);
    QByteArray pcm(samples * 2, '\0');
    auto *out = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < samples; ++i)
        out[i] = qint16(8000 * std::sin(2 * M_PI * 440 * i / 24000.0));
    return pcm;
}
