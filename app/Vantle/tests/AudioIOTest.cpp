// test-label: audio
// AudioIO on the test PulseAudio: a null sink and a virtual microphone over its monitor, so what
// is played comes back as captured sound.
#include "audio/AudioIO.h"

#include <QAudioSource>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <utility>

namespace {

QByteArray tone(double hz, int samples, double amplitude)
{
    QByteArray bytes(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<int16_t>(
            int16_t(std::sin(2 * M_PI * hz * i / 24000) * amplitude), bytes.data() + 2 * i);
    return bytes;
}

void waitMs(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

struct Captured
{
    std::mutex lock;
    QByteArray bytes;
    int chunks = 0;
    bool oddChunk = false;
    Qt::HANDLE thread = nullptr;

    AudioIO::PcmHandler handler()
    {
        return [this](const QByteArray &chunk) {
            std::lock_guard guard(lock);
            bytes += chunk;
            ++chunks;
            oddChunk = oddChunk || chunk.size() % 2 != 0;
            thread = QThread::currentThreadId();
        };
    }
    qsizetype size()
    {
        std::lock_guard guard(lock);
        return bytes.size();
    }
};

TEST(AudioIOTest, CapturesInRealTimeWithEchoCancellation)
{
    ASSERT_FALSE(QMediaDevices::defaultAudioInput().isNull()) << "the test PulseAudio is not running";
    AudioIO audio;
    EXPECT_FALSE(audio.isRunning());
    Captured captured;
    audio.start(captured.handler());
    EXPECT_TRUE(audio.isRunning());
    EXPECT_TRUE(audio.echoCancelled());
    const QStringList report = audio.report();
    ASSERT_EQ(report.size(), 1);
    EXPECT_TRUE(report[0].startsWith("voiceProcessing=true input=48000.0Hz/1ch output=48000.0Hz/"))
        << report[0].toStdString();

    waitMs(1000);
    const qsizetype bytes = captured.size();
    audio.stop();
    EXPECT_FALSE(audio.isRunning());
    // One second is 48000 bytes; start-up and the last partial chunk take a little.
    EXPECT_GT(bytes, 36000);
    EXPECT_LT(bytes, 56000);
    std::lock_guard guard(captured.lock);
    EXPECT_FALSE(captured.oddChunk);
    EXPECT_EQ(captured.bytes.size() % 2048, 0); // whole chunks of 1024 samples at 48 kHz
    EXPECT_NE(captured.thread, QThread::currentThreadId());
}

TEST(AudioIOTest, PlayArithmetic)
{
    AudioIO audio;
    // Not running: nothing is queued.
    EXPECT_EQ(audio.play(QByteArray(48000, 0)), 0.0);
    Captured captured;
    audio.start(captured.handler());
    EXPECT_EQ(audio.play(QByteArray()), 0.0);
    EXPECT_EQ(audio.play(QByteArray(1, 0)), 0.0);
    EXPECT_EQ(audio.play(QByteArray(48000, 0)), 1000.0);
    EXPECT_EQ(audio.play(QByteArray(4801, 0)), 100.0);
    audio.stop();
    EXPECT_EQ(audio.play(QByteArray(4800, 0)), 0.0);
}

// A plain recorder on the virtual microphone: it hears what AudioIO plays.
class Recorder
{
public:
    Recorder()
    {
        QAudioFormat format;
        format.setSampleRate(24000);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        m_source = std::make_unique<QAudioSource>(QMediaDevices::defaultAudioInput(), format);
        m_input = m_source->start();
    }
    bool ok() const { return m_input != nullptr; }
    void discard()
    {
        waitMs(20);
        m_input->readAll();
    }
    QByteArray record(int ms)
    {
        QByteArray heard;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            waitMs(20);
            heard += m_input->readAll();
        }
        return heard;
    }

private:
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_input = nullptr;
};

// Amplitude of a 440 Hz tone that lasts `toneSamples` somewhere in `heard`, and the energy of all.
std::pair<double, double> toneIn(const QByteArray &heard, int toneSamples)
{
    double re = 0, im = 0, energy = 0;
    const qsizetype n = heard.size() / 2;
    for (qsizetype i = 0; i < n; ++i) {
        const double x = qFromLittleEndian<int16_t>(heard.constData() + 2 * i) / 32768.0;
        re += x * std::cos(2 * M_PI * 440 * double(i) / 24000);
        im += x * std::sin(2 * M_PI * 440 * double(i) / 24000);
        energy += x * x;
    }
    return { 2 * std::hypot(re, im) / toneSamples, energy };
}

TEST(AudioIOTest, PlayedSoundReachesTheSpeaker)
{
    Recorder recorder;
    ASSERT_TRUE(recorder.ok());
    AudioIO audio;
    audio.start([](const QByteArray &) {});
    recorder.discard();
    audio.play(tone(440, 24000, 8000));
    const QByteArray heard = recorder.record(1300);
    audio.stop();
    ASSERT_GT(heard.size(), 24000);
    // The one-second tone at its played amplitude (sink and monitor are at unity gain), and
    // little else.
    const auto [amplitude, energy] = toneIn(heard, 24000);
    EXPECT_NEAR(amplitude, 8000 / 32768.0, 0.05);
    EXPECT_LT(energy, 1.2 * 24000 * 0.5 * amplitude * amplitude);
}

// The speaker's sound comes back through the monitor as echo; the canceller, fed with what the
// sink consumed, takes it out once it has converged. Noise suppression is off, so what goes is
// the canceller's work alone.
TEST(AudioIOTest, EchoOfThePlayedSpeechIsCancelled)
{
    constexpr int kSeconds = 6;
    std::mt19937 random(3);
    std::normal_distribution<float> gauss(0, 1);
    QByteArray far(kSeconds * 24000 * 2, Qt::Uninitialized);
    float lowPass = 0;
    double farEnergy = 0;
    for (int i = 0; i < kSeconds * 24000; ++i) {
        lowPass += 0.3f * (gauss(random) - lowPass);
        const float syllable = 0.55f + 0.45f * float(std::sin(2 * M_PI * 4 * i / 24000.0));
        const int16_t v = int16_t(std::clamp(0.25f * syllable * lowPass, -1.0f, 1.0f) * 32767);
        qToLittleEndian<int16_t>(v, far.data() + 2 * i);
        if (i >= (kSeconds - 2) * 24000)
            farEnergy += double(v) * v;
    }
    Recorder recorder;
    ASSERT_TRUE(recorder.ok());
    AudioIO audio({ .echoCancellation = true, .noiseSuppression = false, .highPassFilter = true });
    Captured captured;
    audio.start(captured.handler());
    ASSERT_TRUE(audio.echoCancelled());
    recorder.discard();
    audio.play(far);
    const QByteArray heard = recorder.record(kSeconds * 1000 + 100);
    audio.stop();
    // The echo is really there: a plain recorder on the microphone hears the far end whole.
    double heardEnergy = 0;
    for (qsizetype i = heard.size() / 2 - 3 * 24000; i < heard.size() / 2 - 24000; ++i) {
        const double v = qFromLittleEndian<int16_t>(heard.constData() + 2 * i);
        heardEnergy += v * v;
    }
    EXPECT_GT(heardEnergy, 0.5 * farEnergy);
    std::lock_guard guard(captured.lock);
    // The last two seconds of the far end, against what the microphone delivered meanwhile
    // (the chunks are about 0.2 s behind the speaker).
    const qsizetype end = captured.bytes.size() / 2;
    ASSERT_GT(end, 2 * 24000);
    double echoEnergy = 0;
    for (qsizetype i = end - 2 * 24000; i < end; ++i) {
        const double v = qFromLittleEndian<int16_t>(captured.bytes.constData() + 2 * i);
        echoEnergy += v * v;
    }
    const double reductionDb = 10 * std::log10(farEnergy / std::max(echoEnergy, 1.0));
    std::printf("echo through the devices reduced by %.1f dB\n", reductionDb);
    EXPECT_GE(reductionDb, 20.0);
}

TEST(AudioIOTest, RestartPlaybackDropsQueuedSpeech)
{
    Recorder recorder;
    ASSERT_TRUE(recorder.ok());
    AudioIO audio;
    audio.start([](const QByteArray &) {});
    EXPECT_EQ(audio.play(tone(440, 24000 * 5, 8000)), 5000.0);
    waitMs(300);
    audio.restartPlayback();
    EXPECT_TRUE(audio.isRunning());
    recorder.discard();
    waitMs(200);
    recorder.discard();
    // The rest of the five seconds is gone.
    const auto [dropped, quiet] = toneIn(recorder.record(500), 12000);
    EXPECT_LT(dropped, 0.01);
    // New speech plays at once.
    EXPECT_EQ(audio.play(tone(440, 12000, 8000)), 500.0);
    const auto [played, energy] = toneIn(recorder.record(800), 12000);
    EXPECT_NEAR(played, 8000 / 32768.0, 0.05);
    audio.stop();
}

TEST(AudioIOTest, PlayedSamplesFollowWhatTheSpeakerPlayed)
{
    AudioIO audio;
    audio.start([](const QByteArray &) {});
    audio.play(tone(440, 12000, 8000));
    EXPECT_EQ(audio.queuedSamples(), 12000);
    waitMs(200);
    const qint64 early = audio.playedSamples();
    EXPECT_GT(early, 0);
    EXPECT_LT(early, 12000);
    // 0.5 s of sound; a loaded machine may start the sink late, so wait for the end with a bound.
    for (int waited = 0; audio.playedSamples() < 12000 && waited < 3000; waited += 20)
        waitMs(20);
    EXPECT_EQ(audio.playedSamples(), 12000);
    // After a pause the next item's count starts where the last one ended.
    waitMs(200);
    audio.play(tone(440, 24000, 8000));
    waitMs(100);
    EXPECT_LT(audio.playedSamples(), 12000 + 2400);
    audio.restartPlayback();
    EXPECT_EQ(audio.playedSamples(), audio.queuedSamples());
    audio.stop();
}

TEST(AudioIOTest, SecondStartRestartsCleanlyAndStopEndsCallbacks)
{
    AudioIO audio;
    Captured first;
    audio.start(first.handler());
    waitMs(200);
    Captured second;
    audio.start(second.handler());
    EXPECT_EQ(audio.report().size(), 1);
    const qsizetype firstAfterRestart = first.size();
    waitMs(300);
    EXPECT_EQ(first.size(), firstAfterRestart);
    EXPECT_GT(second.size(), 0);
    audio.stop();
    const qsizetype afterStop = second.size();
    waitMs(200);
    EXPECT_EQ(second.size(), afterStop);
    audio.stop(); // twice is fine
}

TEST(AudioIOTest, StopFromInsideTheCallback)
{
    AudioIO audio;
    std::atomic<int> calls = 0;
    audio.start([&](const QByteArray &) {
        ++calls;
        audio.stop();
    });
    waitMs(300);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(audio.isRunning());
}

TEST(AudioIOTest, EchoCancellingSources)
{
    EXPECT_TRUE(AudioIO::isEchoCancellingSource(
        "alsa_input.pci-0000_00_1f.3.analog-stereo.echo-cancel", "Built-in Audio"));
    EXPECT_TRUE(AudioIO::isEchoCancellingSource("echo-cancel-source", "Echo-Cancel Source"));
    EXPECT_TRUE(AudioIO::isEchoCancellingSource("mic_ec", "Echo Cancelled Mic (echo cancel)"));
    EXPECT_FALSE(
        AudioIO::isEchoCancellingSource("nubo_mic", "Virtual Source nubo_mic on Monitor of Null Output"));
    EXPECT_FALSE(AudioIO::isEchoCancellingSource("alsa_input.usb-Blue_Yeti", "Yeti Stereo Microphone"));
}

TEST(AudioIOTest, RateText)
{
    EXPECT_EQ(AudioIO::rateText(48000), "48000.0");
    EXPECT_EQ(AudioIO::rateText(44100), "44100.0");
    EXPECT_EQ(AudioIO::rateText(0), "0.0");
    EXPECT_EQ(AudioIO::rateText(44100.5), "44100.5");
    EXPECT_EQ(AudioIO::rateText(1.0 / 3), "0.3333333333333333");
}

} // namespace
