// The live voice client against the fake realtime server on loopback:
//  (a) barge-in latency: from the arrival of speech_started to the speaker being flushed, as a
//      ratio to one 10 ms audio frame;
//  (b) start to the first microphone chunk on the wire, as a ratio to a bare WebSocket handshake
//      measured in the same run;
//  (c) CPU time per second of a full-duplex conversation (24 kHz each way), as a real-time factor.

#include "voice/RealtimeVoice.h"

#include <FakeRealtimeServer.h>
#include <FakeVoiceAudio.h>
#include <RunTask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kRuns = 20;

double steadyMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

nubo::wire::RealtimeCredentials credentials(const FakeRealtimeServer &server)
{
    return { "ek_bench", 0, "gpt-realtime", server.url().toStdString() };
}

// Runs the event loop until `done` holds, checking after every event the loop handles, so the
// figures are not rounded up to a polling interval.
template<class Pred> void spinUntil(Pred done, int timeoutMs = 2000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

QByteArray speech(double ms)
{
    return QByteArray(int(ms * 24) * 2, '\x10');
}

// The real devices, noting when a barge-in has flushed the speaker.
class TimedDeviceAudio final : public VoiceAudio
{
public:
    explicit TimedDeviceAudio(std::function<void()> onRestarted)
        : m_device(makeDeviceVoiceAudio())
        , m_onRestarted(std::move(onRestarted))
    { }
    void start(PcmHandler onPCM) override { m_device->start(std::move(onPCM)); }
    void stop() override { m_device->stop(); }
    double play(const QByteArray &chunk) override { return m_device->play(chunk); }
    void restartPlayback() override
    {
        m_device->restartPlayback(); // returns once the audio thread has dropped the queue
        m_onRestarted();
    }
    bool isRunning() const override { return m_device->isRunning(); }
    bool echoCancelled() const override { return m_device->echoCancelled(); }
    double playedMs() const override { return m_device->playedMs(); }

private:
    std::unique_ptr<VoiceAudio> m_device;
    std::function<void()> m_onRestarted;
};

// With `devices` false, a fake speaker: only the client's own share is measured.
double bargeInMs(bool devices)
{
    FakeRealtimeServer server;
    server.listen();
    double flushedAt = 0;
    std::unique_ptr<VoiceAudio> audio;
    if (devices) {
        audio = std::make_unique<TimedDeviceAudio>([&] { flushedAt = steadyMs(); });
    } else {
        auto fake = std::make_unique<FakeVoiceAudio>(steadyMs);
        fake->onRestarted = [&] { flushedAt = steadyMs(); };
        audio = std::move(fake);
    }
    RealtimeVoice voice(std::move(audio), {});
    std::vector<double> samples;
    try {
        runTask(voice.start(credentials(server)));
    } catch (const std::exception &) {
        return -1; // no sound devices here
    }
    spinUntil([&] { return server.connectionCount() == 1 && server.current().socket; });
    QTest::qWait(devices ? 2000 : 20); // the first device start of a sound server can be slow
    for (int i = 0; i < kRuns; ++i) {
        server.sendEvent(FakeRealtimeServer::audioDelta(QString("item_%1").arg(i), 0, speech(2000)));
        QTest::qWait(20);
        flushedAt = 0;
        const double sentAt = steadyMs();
        server.sendEvent(FakeRealtimeServer::speechStarted());
        spinUntil([&] { return flushedAt > 0; }, 2000);
        samples.push_back(flushedAt - sentAt);
    }
    voice.stop();
    return median(samples);
}

double handshakeMs()
{
    FakeRealtimeServer server;
    server.listen();
    std::vector<double> samples;
    for (int i = 0; i < kRuns; ++i) {
        QWebSocket socket;
        bool connected = false;
        QObject::connect(&socket, &QWebSocket::connected, [&] { connected = true; });
        const double start = steadyMs();
        socket.open(QUrl(server.url()));
        spinUntil([&] { return connected; }, 2000);
        samples.push_back(steadyMs() - start);
        socket.close();
        QTest::qWait(5);
    }
    return median(samples);
}

double startToFirstChunkMs()
{
    FakeRealtimeServer server;
    server.listen();
    std::vector<double> samples;
    for (int i = 0; i < kRuns; ++i) {
        auto audio = std::make_unique<FakeVoiceAudio>(steadyMs);
        FakeVoiceAudio *fake = audio.get();
        // A device that has its first chunk ready as soon as capture starts.
        fake->onStarted = [fake] { fake->handler(speech(42.7)); };
        RealtimeVoice voice(std::move(audio), {});
        const int before = server.connectionCount();
        const double start = steadyMs();
        QCoro::waitFor(voice.start(credentials(server)));
        spinUntil(
            [&] { return server.connectionCount() > before && !server.current().events.isEmpty(); }, 2000);
        samples.push_back(steadyMs() - start);
        voice.stop();
        QTest::qWait(5);
    }
    return median(samples);
}

double fullDuplexRealTimeFactor()
{
    FakeRealtimeServer server;
    server.listen();
    auto audio = std::make_unique<FakeVoiceAudio>(steadyMs);
    FakeVoiceAudio *fake = audio.get();
    RealtimeVoice voice(std::move(audio), {});
    QCoro::waitFor(voice.start(credentials(server)));
    spinUntil([&] { return server.connectionCount() == 1 && server.current().socket; });

    constexpr double kChunkMs = 1024.0 / 24.0;
    constexpr int kSeconds = 4;
    std::atomic<bool> capturing { true };
    // The capture side runs on a thread of its own, as the audio engine's does.
    QThread *capture = QThread::create([&] {
        const QByteArray chunk = speech(kChunkMs);
        double next = steadyMs();
        while (capturing) {
            fake->handler(chunk);
            next += kChunkMs;
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(next - steadyMs()));
        }
    });
    QTimer downlink;
    int item = 0;
    const QByteArray reply = speech(kChunkMs);
    QObject::connect(&downlink, &QTimer::timeout, [&] {
        server.sendEvent(FakeRealtimeServer::audioDelta(QString("item_%1").arg(item / 50), 0, reply));
        ++item;
    });

    const double cpuStart = cpuSeconds();
    const double wallStart = steadyMs();
    capture->start();
    downlink.start(int(kChunkMs));
    QTest::qWait(kSeconds * 1000);
    capturing = false;
    capture->wait();
    downlink.stop();
    const double cpu = cpuSeconds() - cpuStart;
    const double wall = (steadyMs() - wallStart) / 1000;
    delete capture;
    voice.stop();
    return cpu / wall;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);

    const double bargeIn = bargeInMs(false);
    std::printf("barge-in, speech_started to speaker flushed   %8.3f ms   ratio to a 10 ms frame %.2f\n",
        bargeIn, bargeIn / 10.0);
    const double deviceBargeIn = bargeInMs(true);
    if (deviceBargeIn >= 0)
        std::printf("  the same through the real sound devices     %8.3f ms   ratio to a 10 ms frame %.2f\n",
            deviceBargeIn, deviceBargeIn / 10.0);
    else
        std::printf("  (no sound devices here: the real-device figure is left out)\n");

    const double handshake = handshakeMs();
    const double firstChunk = startToFirstChunkMs();
    std::printf("bare WebSocket handshake                      %8.3f ms   (baseline)\n", handshake);
    std::printf("start to first microphone chunk on the wire   %8.3f ms   ratio %.2f\n", firstChunk,
        firstChunk / handshake);

    const double rtf = fullDuplexRealTimeFactor();
    std::printf("full-duplex conversation, CPU per second      %8.4f      real-time factor %.4f\n", rtf, rtf);
    return 0;
}
