/*
 * Tries out the machine's sound devices and logs what came of it: first the default output and
 * input are opened one after the other, then AudioIO plays a tone while captured bytes are counted
 * for two seconds. runFromCommandLine() looks for the flag, makes a core application and calls
 * run(), which gathers the text lines. Both ways out of run(), failed start or finished capture,
 * stop the audio and pass the lines to writeLog(). The capture callback and the waiting code share
 * one byte counter under a mutex.
 */
#include "audio/AudioSelfTest.h"

#include "audio/AudioIO.h"
#include "audio/QtAudioError.h"

#include <NuboCore/AppPaths.h>
#include <NuboCore/PrivateFiles.h>

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMediaDevices>
#include <QSysInfo>
#include <QTimer>
#include <QtEndian>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace AudioSelfTest {

namespace {

constexpr int kToneSamples = 12000;
constexpr double kToneHz = 440;
constexpr double kToneAmplitude = 3000;
constexpr int kCaptureWaitMs = 2000;
// Two seconds of 16-bit mono at 24 kHz: 2 * 24000 * 2 = 96000. It is only printed beside the real
// count, never compared with it.
constexpr int kExpectedBytes = 96000;

QString probeLine(const QString &name, QAudio::Error error, bool started)
{
    if (started && error == QAudio::NoError)
        return QStringLiteral("probe %1: OK").arg(name);
    // A device that stopped without reporting an error would read as "no error", so that case is
    // described as an open error instead.
    return QStringLiteral("probe %1: FAILED %2")
        .arg(name, describeAudioError(error == QAudio::NoError ? QAudio::OpenError : error));
}

QStringList probe()
{
    // Each device lives in its own block, so the output is closed before the input opens, and both
    // are gone before run() starts AudioIO.
    QStringList lines;
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        QAudioSink sink(device, device.preferredFormat());
        sink.start();
        lines << probeLine(QStringLiteral("output only"), sink.error(), sink.state() != QAudio::StoppedState);
        sink.stop();
    }
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        QAudioSource source(device, device.preferredFormat());
        source.start();
        lines << probeLine(
            QStringLiteral("input only"), source.error(), source.state() != QAudio::StoppedState);
        source.stop();
    }
    return lines;
}

QByteArray testTone()
{
    // Can start uninitialized because the loop writes both bytes of each of the 12000 samples.
    QByteArray tone(kToneSamples * 2, Qt::Uninitialized);
    for (int i = 0; i < kToneSamples; ++i) {
        const double x = std::sin(2 * M_PI * kToneHz * i / AudioIO::kWireRate) * kToneAmplitude;
        qToLittleEndian<int16_t>(static_cast<int16_t>(x), tone.data() + 2 * i);
    }
    return tone;
}

void writeLog(const QStringList &lines)
{
    const QString folder = nubo::AppPaths::supportDirectory();
    // Without the folder no log is written and nothing is reported; run() still returns its lines.
    if (!nubo::PrivateFiles::ensureDirectory(folder))
        return;
    nubo::PrivateFiles::writeFileAtomically(
        logPath(), (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

// The test reports only through its log; whatever Qt or the sound server would print stays off
// the console.
void silence(QtMsgType, const QMessageLogContext &, const QString &) { }

} // namespace

QString logPath()
{
    return nubo::AppPaths::supportDirectory() + QLatin1String("/audio-selftest.log");
}

QStringList run()
{
    QStringList lines;
    lines << QSysInfo::prettyProductName();
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    // No per-application microphone permission here: having a microphone is the permission.
    lines << QStringLiteral("microphone permission: %1")
                 .arg(input.isNull() ? QLatin1String("false") : QLatin1String("true"));
    lines << (input.isNull() ? QStringLiteral("default input: none")
                             : QStringLiteral("default input: ") + input.description());
    lines << probe();

    // Declared before the AudioIO object, so it is destroyed after it and the callback's reference
    // stays valid for as long as audio exists.
    struct Counter
    {
        std::mutex lock;
        qint64 bytes = 0;
    } counter;
    AudioIO audio;
    try {
        audio.start([&counter](const QByteArray &chunk) {
            std::lock_guard lock(counter.lock);
            counter.bytes += chunk.size();
        });
    } catch (const AudioIO::Failure &failure) {
        lines << QStringLiteral("result: FAILED ") + failure.localizedDescription();
        lines << audio.report();
        audio.stop();
        writeLog(lines);
        return lines;
    }
    audio.play(testTone());

    QEventLoop wait;
    // An event loop rather than a sleep, so that Qt events on this thread are still handled during
    // the wait.
    QTimer::singleShot(kCaptureWaitMs, &wait, &QEventLoop::quit);
    wait.exec();

    qint64 bytes = 0;
    {
        // Capture is still running here, so the count is copied out under the lock.
        std::lock_guard lock(counter.lock);
        bytes = counter.bytes;
    }
    lines << QStringLiteral("result: OK echoCancelled=%1 capturedBytes=%2 (expected about %3)")
                 .arg(audio.echoCancelled() ? QLatin1String("true") : QLatin1String("false"))
                 .arg(bytes)
                 .arg(kExpectedBytes);
    lines << audio.report();
    audio.stop();
    writeLog(lines);
    return lines;
}

std::optional<int> runFromCommandLine(int &argc, char **argv)
{
    bool requested = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--audio-selftest") == 0)
            requested = true;
    }
    // An empty result tells the caller that the flag was absent and no test ran.
    if (!requested)
        return std::nullopt;
    // Installed before the application object, so messages from its construction are dropped too.
    qInstallMessageHandler(silence);
    QCoreApplication app(argc, argv);
    run();
    return 0;
}

} // namespace AudioSelfTest
