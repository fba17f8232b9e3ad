// Prints, for this machine and this run, medians of 20 rounds after a warm-up:
//  (a) the fake realtime service sends a response.done holding one consult_tutor call with a
//      5000-character question, until it receives the call's output, as a ratio to
//      AppState::consultTutor of the cut question awaited directly;
//  (b) a talk action with no session held, until the phase is live, as a ratio to the same two
//      backend requests and RealtimeVoice::start made directly.
// The real nubo-backend, the fake provider answering each turn after 300 ms and relaying realtime
// upgrades, an editor peer answering at once, screen sharing off. The voice uses the desktop's
// audio devices when they start (warmed up once), otherwise fake audio, and says which.
#include "state/AppState.h"

#include <EditorPeer.h>
#include <FakeRealtimeServer.h>
#include <FakeVoiceAudio.h>
#include <ProcessTesting.h>
#include <RunTask.h>
#include <fake_provider.h>

#include <NuboCore/BackendClient.h>
#include <NuboCore/BackendProcess.h>
#include <NuboCore/KeyStore.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace provider = nubo::testing;
constexpr int kRounds = 20;
const QString kKey = QStringLiteral("sk-bench-abcdefghijklmnopqrstuvwxyz");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double since(Clock::time_point begin)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limit.count())
            return false;
        QEventLoop loop;
        QTimer::singleShot(1ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

void report(const char *name, double value, double baseline)
{
    std::printf("%-60s %8.1f ms   baseline %8.1f ms   ratio %5.3f\n", name, value, baseline, value / baseline);
}

int fail(const char *what)
{
    std::fprintf(stderr, "live_voice_bench: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    FakeRealtimeServer server;
    if (!server.listen())
        return fail("the realtime stand-in does not listen");
    provider::FakeProvider fake;
    provider::ScriptedReply turn { 200, provider::replies::completed(provider::replies::replyObject("Look at line 2.")) };
    turn.delay = 300ms;
    fake.setDefault(provider::Route::Responses, turn);
    fake.relayRealtimeTo(server.port());
    // The backend's rate limit would otherwise be what is measured.
    testsupport::ScopedEnvironment env { { "NUBO_OPENAI_BASE_URL", QByteArray::fromStdString(fake.baseUrl() + "/") },
        { "NUBO_API_RATE_PER_MINUTE", "600000" } };

    QTemporaryDir dir;
    nubo::KeyStore store(nullptr, dir.path() + QStringLiteral("/api-keys.json"), false);
    runTask(store.save(nubo::APIKeys { kKey }));
    const QString support = dir.path() + QStringLiteral("/Vantle");

    // The desktop's devices when they start here; otherwise fake ones.
    bool deviceAudio = true;
    {
        auto probe = makeDeviceVoiceAudio();
        try {
            probe->start([](const QByteArray &) { });
            probe->stop();
        } catch (...) {
            deviceAudio = false;
        }
    }

    vantle::AppState::Options options;
    options.settings = std::make_shared<vantle::MemorySettingsStore>();
    options.supportDirectory = support;
    options.keyStore = &store;
    options.bridgePort = nubo::BackendProcess::freeLoopbackPort();
    options.locateProgram = [] { return QStringLiteral(NUBO_REAL_BACKEND); };
    options.healthPause = 20ms;
    if (!deviceAudio)
        options.voiceAudio = [] { return std::make_unique<FakeVoiceAudio>(); };
    vantle::AppState state(options);
    state.setShareScreen(false);
    runTask(state.boot());
    if (state.phaseKind() != vantle::PhaseKind::Idle)
        return fail("the state did not reach idle");

    const QString token = QString::fromLatin1([&] {
        QFile file(support + QStringLiteral("/device-token"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }());
    nubo::fake::EditorPeer peer(token.toStdString());
    peer.setScript(nubo::fake::EditorPeer::replyWith({ { "context",
        { { "file_path", "src/a.py" }, { "language_id", "python" }, { "content", "total = 0\nprint(total)\n" } } } }));
    if (!peer.connectAndAuthenticate(options.bridgePort))
        return fail("the editor peer did not connect");
    waitUntil([&] { return state.editorWindows() == 1; });

    const auto talk = [&] {
        state.toggleListening();
        return waitUntil([&] { return state.phaseKind() == vantle::PhaseKind::Live; });
    };
    // Warm-up: the first device start and the first upgrade through the relay.
    if (!talk())
        return fail("no live conversation");
    state.toggleListening();

    nubo::BackendClient client(state.backendForTesting()->port(), token);
    client.expectListenerOwnedBy(state.backendForTesting()->pid());
    RealtimeVoice &voice = *state.voiceForTesting();

    // (b) a talk action with no session held, against the two requests and the voice start.
    std::vector<double> talkMs, directStartMs;
    for (int round = 0; round < kRounds; ++round) {
        state.setSessionForTesting(std::nullopt);
        auto begin = Clock::now();
        if (!talk())
            return fail("a talk action did not go live");
        talkMs.push_back(since(begin));
        state.toggleListening();

        begin = Clock::now();
        auto making = client.createSession(nubo::wire::LearnerLevel::Beginner, "en-US");
        const nubo::wire::Session session = runTask(std::move(making));
        auto minting = client.createRealtimeCredentials(session.id);
        const nubo::wire::RealtimeCredentials credentials = runTask(std::move(minting));
        auto opening = voice.start(credentials);
        if (runTask(std::move(opening)) != RealtimeVoice::StartOutcome::Live)
            return fail("a direct voice start did not go live");
        directStartMs.push_back(since(begin));
        voice.stop();
    }

    // (a) a function call's answer, against the consultation of the cut question.
    const int before = server.connectionCount();
    if (!talk())
        return fail("no live conversation for the calls");
    if (!waitUntil([&] { return server.connectionCount() > before && server.current().socket; }))
        return fail("the conversation did not reach the realtime stand-in");
    const QString question(5000, QLatin1Char('q'));
    const QString cut(4000, QLatin1Char('q'));
    const QString arguments = QString::fromUtf8(
        QJsonDocument(QJsonObject { { QStringLiteral("question"), question } }).toJson(QJsonDocument::Compact));
    std::vector<double> callMs, consultMs;
    for (int round = 0; round < kRounds + 1; ++round) {
        int outputs = 0;
        const auto connection = QObject::connect(&server, &FakeRealtimeServer::eventReceived, [&](const QJsonObject &event) {
            if (event.value("item").toObject().value("type").toString() == QLatin1String("function_call_output"))
                ++outputs;
        });
        const QString callID = QStringLiteral("call_%1").arg(round);
        auto begin = Clock::now();
        server.sendEvent(FakeRealtimeServer::responseDone({ QJsonObject {
            { "call_id", callID }, { "name", "consult_tutor" }, { "arguments", arguments } } }));
        const bool answered = waitUntil([&] { return outputs > 0; }, 20s);
        const double call = since(begin);
        QObject::disconnect(connection);
        if (!answered)
            return fail("no function output arrived");

        begin = Clock::now();
        auto consulting = state.consultTutor(cut);
        runTask(std::move(consulting));
        const double consult = since(begin);
        if (round == 0)
            continue; // warm-up
        callMs.push_back(call);
        consultMs.push_back(consult);
    }
    state.shutdown();

    std::printf("live_voice_bench: medians of %d rounds, provider turn 300 ms, %s audio\n", kRounds,
        deviceAudio ? "device" : "fake");
    report("(a) response.done with consult_tutor -> its output", median(callMs), median(consultMs));
    report("(b) talk action, no session held -> live", median(talkMs), median(directStartMs));
    return 0;
}
