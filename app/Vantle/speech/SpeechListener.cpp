/*
 * Feeds microphone audio to a recognizer on a worker thread and collects its text on the
 * listener's own thread. start opens the device and queues begin, readAudio queues feed for each
 * block that arrives, and stop queues end and waits a fixed time for the last text. A generation
 * number travels with each queued call and comes back with the results, which is how late results
 * are told from current ones. The audio members are touched only on the listener's thread; the
 * recognizer is reached through queued calls.
 */
#include "speech/SpeechListener.h"

#include "audio/AudioIO.h"
#include "audio/QtAudioError.h"
#include "audio/Resampler.h"
#include "speech/SpeechFallbackError.h"

#include <QAudioSource>
#include <QMediaDevices>

#include <qcoro/qcorotimer.h>

#include <cmath>
#include <vector>

namespace {
const QString kEnglish = QStringLiteral("en-US");
}

SpeechListener::SpeechListener(QObject *parent)
    : SpeechListener(Options {}, parent)
{ }

SpeechListener::SpeechListener(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_worker.setObjectName(QStringLiteral("speech-recognizer"));
    m_recognizer = new SphinxRecognizer(m_options.model);
    m_recognizer->moveToThread(&m_worker);
    // The recognizer has no parent and lives on the worker, so its deletion is tied to that
    // thread's end.
    connect(&m_worker, &QThread::finished, m_recognizer, &QObject::deleteLater);
    connect(
        m_recognizer, &SphinxRecognizer::hypothesis, this, [this](quint64 generation, const QString &text) {
            // A finishing recognition keeps receiving its text here even after a new start has
            // moved m_generation on.
            if (const auto finishing = m_finishing.find(generation); finishing != m_finishing.end())
                finishing->second = text;
            if (generation == m_generation) // late results of an old recognition are dropped
                setPartial(text);
        });
    connect(m_recognizer, &SphinxRecognizer::failed, this, [this](quint64 generation) {
        // The flag blocks later starts for good, while the generation lets stop report the failure
        // for the listening it hit.
        m_modelFailed = true;
        m_failedGeneration = generation;
    });
    m_worker.start();
}

SpeechListener::~SpeechListener()
{
    closeAudio();
    // The thread must have ended before the member QThread is destroyed.
    m_worker.quit();
    m_worker.wait();
}

QCoro::Task<bool> SpeechListener::requestPermissions(MicrophoneAccess::Check microphone)
{
    co_return microphone ? microphone() : MicrophoneAccess::granted();
}

QCoro::Task<void> SpeechListener::start(QString languageTag)
{
    if (!SphinxRecognizer::isInstalled(m_options.model))
        throw SpeechFallbackError(SpeechFallbackError::Kind::NotBundled);
    // The listener may be destroyed while the coroutine is suspended, so self is tested before a
    // member is touched again.
    QPointer<SpeechListener> self(this);
    const bool allowed = co_await requestPermissions(m_options.microphone);
    if (!self)
        co_return;
    if (!allowed)
        throw SpeechFallbackError(SpeechFallbackError::Kind::Denied);
    // The tag must match exactly: "en-GB" is refused as well. A refusal up to this point leaves a
    // running recognition untouched.
    if (languageTag != kEnglish || m_modelFailed)
        throw SpeechFallbackError(SpeechFallbackError::Kind::Unavailable);

    // Also clears the old resampler, whose absence tells readAudio that the device already
    // delivers the recognizer's format.
    closeAudio();
    const quint64 generation = ++m_generation; // cancels any recognition still under way

    const QAudioDevice device
        = m_options.device.isNull() ? QMediaDevices::defaultAudioInput() : m_options.device;
    if (device.isNull())
        throw AudioIO::Failure(QStringLiteral("microphone"), QStringLiteral("no input device"));

    QAudioFormat format;
    format.setSampleRate(SphinxRecognizer::kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        // The device's preferred rate and channels are kept, with 16-bit samples if it can give
        // them and its own sample type otherwise. The resampler is created even when only the
        // channel count or sample type differs, since it also selects the mixing path.
        format = device.preferredFormat();
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            format = device.preferredFormat();
        QString error;
        m_resampler = Resampler::create(format.sampleRate(), SphinxRecognizer::kSampleRate, &error);
        if (!m_resampler)
            throw AudioIO::Failure(QStringLiteral("resampler"), error);
    }
    m_format = format;

    m_source = new QAudioSource(device, format, this);
    m_input = m_source->start();
    if (!m_input || m_source->error() != QAudio::NoError) {
        // The error text has to be taken before closeAudio deletes the source.
        const QString detail = describeAudioError(m_source->error());
        closeAudio();
        throw AudioIO::Failure(QStringLiteral("microphone"), detail);
    }
    connect(m_input, &QIODevice::readyRead, this, &SpeechListener::readAudio);

    setPartial(QString());
    // Queued calls from one thread to one receiver run in order, so begin reaches the recognizer
    // before the first feed, and end after the last.
    QMetaObject::invokeMethod(
        m_recognizer, [r = m_recognizer, generation] { r->begin(generation); }, Qt::QueuedConnection);
}

void SpeechListener::readAudio()
{
    if (!m_input)
        return;
    const QByteArray raw = m_input->readAll();
    if (raw.isEmpty())
        return;
    QByteArray pcm;
    if (!m_resampler) {
        pcm = raw;
    } else {
        // Mix the device's frames down to mono floats, resample to 16 kHz, back to 16-bit.
        const int channels = std::max(1, m_format.channelCount());
        // For 16-bit stereo a frame is 4 bytes, so 1920 bytes make 480 frames; at 48 kHz that is
        // 10 ms, or about 160 samples after resampling.
        const int bytesPerFrame = m_format.bytesPerFrame();
        const qsizetype frames = bytesPerFrame > 0 ? raw.size() / bytesPerFrame : 0;
        std::vector<float> mono(size_t(frames), 0.0f);
        for (qsizetype f = 0; f < frames; ++f) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += m_format.normalizedSampleValue(
                    raw.constData() + f * bytesPerFrame + c * m_format.bytesPerSample());
            mono[size_t(f)] = sum / float(channels);
        }
        std::vector<float> out;
        m_resampler->process(mono.data(), mono.size(), out);
        pcm.resize(qsizetype(out.size() * 2));
        auto *samples = reinterpret_cast<qint16 *>(pcm.data());
        // Without the clamp, a sample beyond full scale would not fit into 16 bits; 1.0 becomes
        // 32767 and -1.0 becomes -32767.
        for (size_t i = 0; i < out.size(); ++i)
            samples[i] = qint16(std::lround(std::clamp(out[i], -1.0f, 1.0f) * 32767.0f));
    }
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        m_recognizer, [r = m_recognizer, generation, pcm] { r->feed(generation, pcm); },
        Qt::QueuedConnection);
}

QCoro::Task<QString> SpeechListener::stop()
{
    // With no source open there is nothing to wait for, so the text known so far is the answer.
    if (!m_source) {
        if (m_failedGeneration && *m_failedGeneration == m_generation)
            throw SpeechFallbackError(SpeechFallbackError::Kind::Unavailable);
        co_return m_partial.trimmed();
    }
    readAudio(); // what the device has already given still counts
    closeAudio();
    const quint64 generation = m_generation;
    // A start during the wait begins a new recognition; this one's final result is still its own.
    m_finishing[generation] = m_partial;
    QMetaObject::invokeMethod(
        m_recognizer, [r = m_recognizer, generation] { r->end(generation); }, Qt::QueuedConnection);
    QPointer<SpeechListener> self(this);
    co_await QCoro::sleepFor(m_options.finalWait);
    if (!self)
        co_return QString();
    // The entry holds the partial text from the moment of stopping unless a later hypothesis
    // replaced it during the wait.
    const QString text = m_finishing[generation];
    m_finishing.erase(generation);
    // If a new start came during the wait, the number is already higher, and raising it again
    // would cut off that new recognition.
    if (m_generation == generation)
        ++m_generation; // results after the wait do not count
    if (m_failedGeneration && *m_failedGeneration == generation)
        throw SpeechFallbackError(SpeechFallbackError::Kind::Unavailable);
    co_return text.trimmed();
}

void SpeechListener::closeAudio()
{
    // Disconnecting first keeps readAudio from being called while the source is stopped. The
    // source owns the input device, so only the source is deleted.
    if (m_input)
        disconnect(m_input, nullptr, this, nullptr);
    if (m_source) {
        m_source->stop();
        delete m_source;
        m_source = nullptr;
    }
    m_input = nullptr;
    m_resampler.reset();
}

void SpeechListener::setPartial(const QString &text)
{
    // Repeated hypotheses with the same text cause no change signal.
    if (text == m_partial)
        return;
    m_partial = text;
    emit partialChanged();
}
