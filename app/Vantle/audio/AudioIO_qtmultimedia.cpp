// AudioIO over Qt Multimedia (PulseAudio or PipeWire underneath), the WebRTC audio processing
// module for echo cancellation and soxr for the rate conversions.
#include "audio/AudioIO.h"

#include "audio/CapturePath.h"
#include "audio/Pcm.h"
#include "audio/PlaybackPath.h"
#include "audio/QtAudioError.h"
#include "audio/VoiceProcessor.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// Runs the microphone and the speaker from one audio thread, driven by a 10 ms pump and by the
// source's readyRead. Captured bytes go from the source through CapturePath to the onPCM handler;
// speech given to play() waits in PlaybackPath until the pump renders it into whatever room the
// sink has. Both paths share one VoiceProcessor when echo cancellation runs in this process. The
// public methods forward to Engine, which moves start, stop and restartPlayback onto the audio
// thread and waits for them, while play and the getters work from the calling thread through locks
// and atomics. Any lost device ends in the same full stop.
constexpr int kPreferredRate = 48000;
// Device buffers: short enough that barge-in and the echo path stay tight, long enough that a
// busy desktop does not underrun.
constexpr int kSinkBufferMs = 100;
constexpr int kSourceBufferMs = 60;
// How often the audio thread moves captured audio on and tops up the speaker.
constexpr int kPumpMs = 10;
// A device that has given or taken nothing for this long is gone. Well above any scheduling hiccup
// and the two seconds a sleeping null sink takes to pick up a new stream.
constexpr qint64 kStalledMs = 3000;

// 48 kHz mono when the device takes it, else what the device prefers.
QAudioFormat chooseFormat(const QAudioDevice &device)
{
    // A null device yields a default format with rate 0 and no channels. For the input, configure
    // turns that into a failure; for the output, the playback path falls back to kPreferredRate.
    if (device.isNull())
        return QAudioFormat();
    for (const auto sampleFormat : { QAudioFormat::Float, QAudioFormat::Int16 }) {
        QAudioFormat format;
        format.setSampleRate(kPreferredRate);
        format.setChannelCount(1);
        format.setSampleFormat(sampleFormat);
        if (device.isFormatSupported(format))
            return format;
    }
    return device.preferredFormat();
}

// For 48 kHz mono float, 100 ms is 4 * 48000 * 100 / 1000 = 19200 bytes. The cast comes first so
// that the product is computed in 64 bits.
qint64 bytesForMs(const QAudioFormat &format, int ms)
{
    return qint64(format.bytesPerFrame()) * format.sampleRate() * ms / 1000;
}

// The inverse of bytesForMs: 9600 bytes of 48 kHz mono float are 50 ms. A negative byte count or a
// format without a rate gives 0, so the delay estimate never goes below zero or divides by zero.
int msForBytes(const QAudioFormat &format, qint64 bytes)
{
    const qint64 perSecond = qint64(format.bytesPerFrame()) * format.sampleRate();
    return perSecond > 0 ? int(std::max<qint64>(0, bytes) * 1000 / perSecond) : 0;
}

} // namespace

// The base class is built first, from the still intact parameters; only then are they moved into
// the members.
AudioIO::Failure::Failure(QString step_, QString underlying_)
    : std::runtime_error((step_ + QLatin1String(": ") + underlying_).toStdString())
    , step(std::move(step_))
    , underlying(std::move(underlying_))
{ }

QString AudioIO::Failure::localizedDescription() const
{
    return step + QLatin1String(": ") + underlying;
}

bool AudioIO::isEchoCancellingSource(const QString &id, const QString &description)
{
    // Either text is enough, in any letter case, and with a hyphen, an underscore or a space
    // between the words.
    for (const QString &text : { id, description }) {
        const QString t = text.toLower();
        if (t.contains(QLatin1String("echo-cancel")) || t.contains(QLatin1String("echo_cancel"))
            || t.contains(QLatin1String("echo cancel")))
            return true;
    }
    return false;
}

QString AudioIO::rateText(double rate)
{
    char buffer[64];
    // to_chars writes no terminating zero, so the length comes from result.ptr. 48000 becomes
    // "48000" and then "48000.0"; 44100.5 stays as it is, and so does a result in exponent form
    // such as "1e+05".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, rate);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (std::isfinite(rate) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}

// Device objects, the pump, the handlers and the checkpoints belong to the audio thread and are
// used without a lock. What other threads touch is either atomic, or guarded by m_playLock
// (m_playback) or m_stateLock (m_report, m_echoCancelled). Code that reaches for anything else
// from outside has to go through onAudioThread.
class AudioIO::Engine
{
public:
    explicit Engine(VoiceProcessor::Options processing)
        : m_processing(processing)
    {
        // The multimedia backend's device list is made on first use; make it on the owner's
        // thread rather than on the audio thread, which may end first.
        QMediaDevices::audioInputs();
        // m_context is the address for work on the audio thread: calls invoked on it and slots
        // connected with it run there, and the devices and the pump are its children.
        m_context.moveToThread(&m_thread);
        m_thread.setObjectName(QStringLiteral("vantle-audio"));
        m_thread.start();
    }

    ~Engine()
    {
        // The devices have to be stopped while the thread's event loop still runs, since stop()
        // waits for a call queued to it. Quitting first would leave that call unanswered.
        stop();
        m_thread.quit();
        m_thread.wait();
    }

    template<typename F> void onAudioThread(F &&f)
    {
        // A handler may call back into the engine from the audio thread. A blocking queued call to
        // one's own thread would deadlock, so it runs directly there. Other callers wait until f
        // has finished, which is why their lambdas may capture locals by reference.
        if (QThread::currentThread() == &m_thread)
            f();
        else
            QMetaObject::invokeMethod(&m_context, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

    // Makes up to two attempts, with and without voice processing, and returns the second failure
    // if both fail. configure only copies onPCM, so the handler is still there for the second try.
    // onLost is stored after success, because stopHere clears it. When the source is already
    // echo-cancelled, the first attempt succeeds without a processor and still counts as
    // echo-cancelled.
    std::optional<Failure> start(PcmHandler onPCM, LostHandler onLost)
    {
        stopHere();
        {
            std::lock_guard lock(m_stateLock);
            m_report.clear();
        }
        auto failure = configure(true, onPCM);
        if (!failure) {
            setEchoCancelled(true);
            m_onLost = std::move(onLost);
            return std::nullopt;
        }
        appendReport(QLatin1String("with echo cancellation -> ") + failure->localizedDescription());
        // A failed configure returns midway and may leave a processor, a path or an open
        // microphone behind; they must be gone before the next attempt.
        stopHere();
        failure = configure(false, onPCM);
        if (!failure) {
            setEchoCancelled(false);
            m_onLost = std::move(onLost);
            return std::nullopt;
        }
        appendReport(QLatin1String("without echo cancellation -> ") + failure->localizedDescription());
        stopHere();
        return failure;
    }

    // Returns the engine to the stopped state from any point, including a half-finished configure
    // or a second call in a row: each device is checked for null first. The counters, the report
    // and the pump object survive.
    void stopHere()
    {
        // Cleared first, so that play() turns new chunks away and a state change signalled during
        // the stop makes lose() return at once.
        m_running = false;
        if (m_pump)
            m_pump->stop();
        {
            std::lock_guard lock(m_playLock);
            m_playback.reset();
        }
        // Deleted later: stop may come from inside onPCM, with the pump still on the stack.
        if (m_source) {
            m_source->stop();
            m_source->deleteLater();
            // With the pointer cleared, a late stateChanged from the old object no longer matches
            // m_source and is ignored.
            m_source = nullptr;
            m_sourceIO = nullptr;
        }
        if (m_sink) {
            m_sink->stop();
            m_sink->deleteLater();
            m_sink = nullptr;
            m_sinkIO = nullptr;
        }
        m_capture.reset();
        m_processor.reset();
        m_onPCM = nullptr;
        m_onLost = nullptr;
    }

    // A device that went away mid-conversation: everything stops and the owner hears of it once.
    void lose(const QString &step, QAudio::Error error)
    {
        if (!m_running)
            return;
        // Taken out before stopHere, which would clear it, and called last, so the handler finds
        // an engine that is already stopped. The exchange and the m_running check above keep a
        // second report of the same loss from reaching the owner.
        const LostHandler onLost = std::exchange(m_onLost, nullptr);
        stopHere();
        if (onLost)
            onLost(Failure(step, describeAudioError(error)));
    }

    void stop()
    {
        onAudioThread([this] { stopHere(); });
    }

    void restartPlayback()
    {
        onAudioThread([this] {
            if (!m_running || !m_sink)
                return;
            std::shared_ptr<PlaybackPath> playback;
            {
                std::lock_guard lock(m_playLock);
                playback = m_playback;
            }
            if (playback) {
                playback->flush();
                // What was dropped will never play: count it as passed.
                m_takenOffset = m_queued - playback->takenSamples();
                m_played = m_queued.load();
                m_handed = m_queued.load();
            }
            // What the device already holds goes too: the sink starts again, empty.
            m_sink->stop();
            // The sink was stopped and starts with an empty buffer, so written frames count from
            // zero again. Old checkpoints hold positions of the previous stream and would be
            // matched wrongly against the new count.
            m_checkpoints.clear();
            m_written = 0;
            m_sinkIO = m_sink->start();
            // No processed time is negative, so the next watchDevices sees a change and restarts
            // the stall clock for the speaker.
            m_lastProcessedUs = -1;
            if (!m_sinkIO || m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
                lose(QStringLiteral("restart speaker"), m_sink->error());
                return;
            }
            // Fills the empty sink now instead of waiting for the next tick.
            pumpPlayback();
        });
    }

    double play(const QByteArray &chunk)
    {
        // One wire sample has two bytes and an odd last byte is dropped: 481 bytes give 240
        // samples, which is 10 ms.
        const size_t frames = size_t(chunk.size()) / 2;
        if (frames == 0 || !m_running)
            return 0;
        // m_running was read without the lock, so a stop may have come in between; the pointer
        // checked under the lock decides. Enqueueing and counting stay under one lock so that
        // configure cannot swap the path between them.
        std::lock_guard lock(m_playLock);
        if (!m_playback)
            return 0;
        m_playback->enqueue(chunk.constData(), frames * 2);
        m_queued += qint64(frames);
        return double(frames) * 1000.0 / kWireRate;
    }

    std::atomic<bool> m_running { false };
    // The three counters run on across restarts of the engine; configure and restartPlayback raise
    // the other two to m_queued instead of resetting any to zero.
    std::atomic<qint64> m_queued { 0 };
    std::atomic<qint64> m_played { 0 };
    std::atomic<qint64> m_handed { 0 };
    mutable std::mutex m_stateLock;
    QStringList m_report;
    bool m_echoCancelled = false;

private:
    void appendReport(const QString &line)
    {
        std::lock_guard lock(m_stateLock);
        m_report.append(line);
    }

    void setEchoCancelled(bool value)
    {
        std::lock_guard lock(m_stateLock);
        m_echoCancelled = value;
    }

    // Expects a stopped engine and builds it in order: processor, converters, microphone, speaker,
    // pump. Returns nullopt once everything runs. On a failure it cleans up nothing itself; start
    // calls stopHere for that.
    std::optional<Failure> configure(bool voiceProcessing, const PcmHandler &onPCM)
    {
        const QAudioDevice input = QMediaDevices::defaultAudioInput();
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        QString error;
        // If the source is already echo-cancelled, m_processor stays null and both paths are
        // created without one.
        if (voiceProcessing
            && !AudioIO::isEchoCancellingSource(QString::fromUtf8(input.id()), input.description())) {
            m_processor = VoiceProcessor::create(m_processing, &error);
            if (!m_processor)
                return Failure(QStringLiteral("enable voice processing"), error);
        }
        const QAudioFormat outFormat = chooseFormat(output);
        const QAudioFormat inFormat = chooseFormat(input);
        appendReport(QStringLiteral("voiceProcessing=%1 input=%2Hz/%3ch output=%4Hz/%5ch")
                         .arg(voiceProcessing ? QLatin1String("true") : QLatin1String("false"))
                         .arg(rateText(inFormat.sampleRate()))
                         .arg(inFormat.channelCount())
                         .arg(rateText(outFormat.sampleRate()))
                         .arg(outFormat.channelCount()));
        // Comes after the report line, so the report also shows the formats of an attempt that
        // fails here. Only the input is checked; a missing speaker shows when the sink is started.
        if (inFormat.sampleRate() <= 0 || inFormat.channelCount() <= 0)
            return Failure(QStringLiteral("read microphone format"),
                QStringLiteral("no input device (%1Hz, %2ch)")
                    .arg(rateText(inFormat.sampleRate()))
                    .arg(inFormat.channelCount()));

        auto capture = CapturePath::create(inFormat.sampleRate(), m_processor.get(), &error);
        if (!capture)
            return Failure(QStringLiteral("create converter"),
                QStringLiteral("unsupported sample rate ") + rateText(inFormat.sampleRate()));
        m_capture = std::move(capture);
        const int outRate = outFormat.sampleRate() > 0 ? outFormat.sampleRate() : kPreferredRate;
        // Shared ownership lets the pump copy the pointer under m_playLock and render after
        // releasing it, so play() is not held up by rendering.
        auto playback
            = std::shared_ptr<PlaybackPath>(PlaybackPath::create(outRate, m_processor.get(), &error));
        if (!playback)
            return Failure(QStringLiteral("create converter"),
                QStringLiteral("unsupported sample rate ") + rateText(outRate));
        {
            std::lock_guard lock(m_playLock);
            m_playback = playback;
            // A new path starts its own count, so the offset carries the earlier total. If 48000
            // samples were queued before this start and the new path has taken 2400, the total
            // handed on is 50400. Speech left over from the last run counts as played.
            m_takenOffset = m_queued;
            m_played = m_queued.load();
            m_handed = m_queued.load();
        }
        m_checkpoints.clear();
        m_written = 0;

        m_inFormat = inFormat;
        m_outFormat = outFormat;
        m_onPCM = onPCM;
        m_source = new QAudioSource(input, inFormat, &m_context);
        // Has to precede start(), which is when the device buffer is set up.
        m_source->setBufferSize(bytesForMs(inFormat, kSourceBufferMs));
        m_captureRest.clear();
        m_sourceIO = m_source->start();
        if (!m_sourceIO || m_source->error() != QAudio::NoError || m_source->state() == QAudio::StoppedState)
            return Failure(QStringLiteral("start audio engine"), describeAudioError(m_source->error()));
        // The pump calls pumpCapture as well; whichever comes second finds no data and returns.
        QObject::connect(m_sourceIO, &QIODevice::readyRead, &m_context, [this] { pumpCapture(); });
        QObject::connect(m_source, &QAudioSource::stateChanged, &m_context, [this, source = m_source](QAudio::State state) {
            if (source == m_source && state == QAudio::StoppedState && source->error() != QAudio::NoError)
                lose(QStringLiteral("microphone"), source->error());
        });

        m_sink = new QAudioSink(output, outFormat, &m_context);
        m_sink->setBufferSize(bytesForMs(outFormat, kSinkBufferMs));
        m_sinkIO = m_sink->start();
        if (!m_sinkIO || m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState)
            return Failure(QStringLiteral("start audio engine"), describeAudioError(m_sink->error()));
        // Stopped on purpose (stop, a barge-in's restart) leaves no error behind; only a lost
        // device does.
        QObject::connect(m_sink, &QAudioSink::stateChanged, &m_context, [this, sink = m_sink](QAudio::State state) {
            // An underrun only means that the sink ran out of data for a moment, so it is not
            // treated as a lost speaker.
            if (sink == m_sink && state == QAudio::StoppedState && sink->error() != QAudio::NoError
                && sink->error() != QAudio::UnderrunError)
                lose(QStringLiteral("speaker"), sink->error());
        });

        // Made once, on the audio thread, and reused by later starts; stopHere only stops it.
        if (!m_pump) {
            m_pump = new QTimer(&m_context);
            m_pump->setTimerType(Qt::PreciseTimer);
            QObject::connect(m_pump, &QTimer::timeout, &m_context, [this] {
                pumpCapture();
                pumpPlayback();
                watchDevices();
            });
        }
        // Must be set before pumpPlayback, which does nothing while the engine is stopped. The
        // clock and the zeroed marks give both devices the full kStalledMs from here to show a
        // first movement.
        m_running = true;
        m_sinceStart.start();
        m_lastInputMs = m_lastOutputMs = 0;
        m_lastProcessedUs = -1;
        pumpPlayback();
        m_pump->start(kPumpMs);
        return std::nullopt;
    }

    // The sound server may end a stream without Qt changing its state (the device was unplugged,
    // its module unloaded, the stream killed): the sink then reports no room at all or stops
    // moving, the source stops delivering. Both run continuously while all is well (the speaker
    // is fed silence), so a long stall is a lost device.
    void watchDevices()
    {
        if (!m_running || !m_source || !m_sink)
            return;
        const qint64 now = m_sinceStart.elapsed();
        const qint64 processed = m_sink->processedUSecs();
        // Any change in processed time counts as movement. If it last changed at 1000 ms, the
        // speaker is given up at the first tick after 4000 ms.
        if (processed != m_lastProcessedUs) {
            m_lastProcessedUs = processed;
            m_lastOutputMs = now;
        }
        if (m_sink->bytesFree() < 0 || now - m_lastOutputMs > kStalledMs) {
            lose(QStringLiteral("speaker"), m_sink->error() != QAudio::NoError ? m_sink->error() : QAudio::IOError);
            // lose has stopped the engine and cleared m_source, which the microphone check below
            // would use.
            return;
        }
        if (now - m_lastInputMs > kStalledMs)
            lose(QStringLiteral("microphone"),
                m_source->error() != QAudio::NoError ? m_source->error() : QAudio::IOError);
    }

    void pumpCapture()
    {
        if (!m_running || !m_sourceIO)
            return;
        const QByteArray data = m_sourceIO->readAll();
        if (data.isEmpty())
            return;
        // Any bytes prove that the microphone is alive, even if they do not make up a whole frame.
        m_lastInputMs = m_sinceStart.elapsed();
        // Held here: onPCM may stop the engine, which drops the engine's own references.
        const std::shared_ptr<CapturePath> capture = m_capture;
        const std::shared_ptr<VoiceProcessor> processor = m_processor;
        const PcmHandler onPCM = m_onPCM;
        const qint64 stride = m_inFormat.bytesPerFrame();
        // A read may end inside a frame. With 4-byte frames, 10 bytes give 2 frames, and the 2
        // bytes left over go in front of the next read.
        m_captureRest.append(data);
        const qint64 frames = stride > 0 ? m_captureRest.size() / stride : 0;
        if (frames == 0)
            return;
        m_mono.clear();
        Pcm::appendChannel0(m_captureRest.constData(), size_t(frames), m_inFormat, m_mono);
        // Removed before push, because onPCM may stop or restart the engine from inside it, and a
        // restart clears this buffer.
        m_captureRest.remove(0, frames * stride);
        capture->push(m_mono.data(), m_mono.size(), delayMs(), [&](const QByteArray &chunk) {
            // One push may deliver several chunks. If the handler stops the engine on the first,
            // the rest are dropped. The local copy is called because m_onPCM is empty by then.
            if (m_running)
                onPCM(chunk);
        });
    }

    void pumpPlayback()
    {
        if (!m_running || !m_sinkIO)
            return;
        const qint64 stride = m_outFormat.bytesPerFrame();
        // Room is counted in whole frames; a full sink, or one that reports negative room, ends
        // the call here.
        const qint64 frames = stride > 0 ? m_sink->bytesFree() / stride : 0;
        if (frames <= 0)
            return;
        std::shared_ptr<PlaybackPath> playback;
        {
            std::lock_guard lock(m_playLock);
            playback = m_playback;
        }
        if (!playback)
            return;
        m_renderBuffer.resize(size_t(frames));
        playback->render(m_renderBuffer.data(), size_t(frames));
        // The maximum keeps the published count from ever going backwards.
        m_handed = std::max(m_handed.load(), m_takenOffset + playback->takenSamples());
        m_deviceBytes.resize(frames * stride);
        Pcm::writeAllChannels(m_renderBuffer.data(), size_t(frames), m_outFormat, m_deviceBytes.data());
        m_sinkIO->write(m_deviceBytes);

        // A checkpoint per write: once the device has played up to its end, the speech taken
        // before it has been heard. Silence padding counts as neither.
        m_written += frames;
        // Frames the path still buffers are at the device rate and must be converted before
        // subtracting: 480 frames at 48 kHz are 240 wire samples.
        const qint64 pathHeld
            = qint64(playback->bufferedFrames()) * kWireRate / std::max(1, m_outFormat.sampleRate());
        // With an offset of 0, 2400 samples taken and 240 still held in the path, this write ends
        // at wire sample 2160.
        m_checkpoints.push_back({ m_written, m_takenOffset + playback->takenSamples() - pathHeld });
        // Total written minus what the sink still holds is what has been played. With a 19200-byte
        // buffer, 9600 bytes free and 4-byte frames, 2400 frames are held; of 12000 written, 9600
        // are out. Every checkpoint up to 9600 is then passed, and the last one sets m_played.
        const qint64 deviceHeld = (m_sink->bufferSize() - m_sink->bytesFree()) / stride;
        const qint64 playedFrames = m_written - deviceHeld;
        while (!m_checkpoints.empty() && m_checkpoints.front().deviceFrames <= playedFrames) {
            // The clamp keeps the count from falling and from passing what was queued.
            m_played = std::clamp(m_checkpoints.front().wireSamples, m_played.load(), m_queued.load());
            m_checkpoints.pop_front();
        }
    }

    // The echo path's delay as the devices report it: what the sink holds ahead of playout
    // plus what the source has captured but not yet delivered.
    int delayMs() const
    {
        // Example in 48 kHz mono float: 9600 bytes waiting in the sink are 50 ms and 1920 bytes
        // waiting in the source are 10 ms, together 60 ms.
        int ms = 0;
        if (m_sink) {
            const QAudioFormat f = m_sink->format();
            ms += msForBytes(f, m_sink->bufferSize() - m_sink->bytesFree());
        }
        if (m_source)
            ms += msForBytes(m_source->format(), m_source->bytesAvailable());
        return ms;
    }

    const VoiceProcessor::Options m_processing;
    QThread m_thread;
    // Declared after m_thread and so destroyed before it, but only once ~Engine has waited for the
    // thread to end. Its child m_pump goes with it.
    QObject m_context;
    std::mutex m_playLock;
    std::shared_ptr<PlaybackPath> m_playback;
    std::shared_ptr<CapturePath> m_capture;
    std::shared_ptr<VoiceProcessor> m_processor;
    QAudioSink *m_sink = nullptr;
    QAudioSource *m_source = nullptr;
    // Pairs a position in the device stream with the wire samples heard once the device has played
    // that far.
    struct Checkpoint
    {
        qint64 deviceFrames;
        qint64 wireSamples;
    };
    // Added to the current path's takenSamples() to get a total over the life of the instance.
    qint64 m_takenOffset = 0;
    qint64 m_written = 0;
    std::deque<Checkpoint> m_checkpoints;
    QIODevice *m_sinkIO = nullptr;
    QIODevice *m_sourceIO = nullptr;
    QTimer *m_pump = nullptr;
    QElapsedTimer m_sinceStart;
    qint64 m_lastInputMs = 0;
    qint64 m_lastOutputMs = 0;
    qint64 m_lastProcessedUs = -1;
    PcmHandler m_onPCM;
    LostHandler m_onLost;
    QAudioFormat m_inFormat;
    QAudioFormat m_outFormat;
    QByteArray m_captureRest;
    QByteArray m_deviceBytes;
    std::vector<float> m_mono;
    std::vector<float> m_renderBuffer;
};

AudioIO::AudioIO(VoiceProcessor::Options processing)
    : d(std::make_unique<Engine>(processing))
{ }

// Defined here because unique_ptr needs the complete Engine to delete it, and the header only
// declares that class.
AudioIO::~AudioIO() = default;

void AudioIO::start(PcmHandler onPCM, LostHandler onLost)
{
    // The failure is carried back as a value and thrown on the caller's thread, so that no
    // exception passes through the audio thread's event loop. Capturing by reference works because
    // onAudioThread returns only after the lambda has run.
    std::optional<Failure> failure;
    d->onAudioThread([&] { failure = d->start(std::move(onPCM), std::move(onLost)); });
    if (failure)
        throw *failure;
}

void AudioIO::stop()
{
    d->stop();
}

double AudioIO::play(const QByteArray &chunk)
{
    return d->play(chunk);
}

void AudioIO::restartPlayback()
{
    d->restartPlayback();
}

bool AudioIO::isRunning() const
{
    return d->m_running;
}

qint64 AudioIO::queuedSamples() const
{
    return d->m_queued;
}

qint64 AudioIO::playedSamples() const
{
    return d->m_played;
}

qint64 AudioIO::handedSamples() const
{
    return d->m_handed;
}

bool AudioIO::echoCancelled() const
{
    std::lock_guard lock(d->m_stateLock);
    // A failed start does not touch this value, so it still describes the last one that succeeded.
    return d->m_echoCancelled;
}

QStringList AudioIO::report() const
{
    // The list is copied under the lock, so the caller's copy is not affected by a start that
    // clears or extends the report.
    std::lock_guard lock(d->m_stateLock);
    return d->m_report;
}
