// Prints, for this machine and this run, medians of 20 alternated rounds:
//  (a) AppState::sendTyped until the reply reaches the (recording) speaker: editor context,
//      screenshot from a fixed seam, the turn with one lookup round, one open_file, the pending
//      edit, the log line and two transcript entries;
//  (b) TurnLoop::ask alone with the same question, context, screenshot and session;
// both against the real nubo-backend and a fake provider that takes 50 ms per model step, with
// an editor window that answers at once. Then (a) / (b) and (a) - (b) in ms. Target: ratio <= 1.10.
#include "state/AppState.h"

#include <EditorPeer.h>
#include <RunTask.h>
#include <fake_provider.h>

#include <NuboCore/BackendClient.h>
#include <NuboCore/BridgeLookups.h>
#include <NuboCore/EditorBridge.h>
#include <NuboCore/KeyStore.h>
#include <NuboCore/TurnLoop.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
namespace provider = nubo::testing;
using namespace std::chrono_literals;

// An even count, so the median is sorted index 10, the upper of the two middle rounds.
constexpr int kRounds = 20;
const QString kKey = QStringLiteral("sk-bench-abcdefghijklmnopqrstuvwxyz");
// The same 60,004 bytes go into the state's capture and into the bare question, so both sides
// carry an equal upload.
const QByteArray kJpeg = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray(60'000, 'j');
// Used both as the editor's answer and as the context of the bare question. If the two differed,
// the sides would no longer send the same turn.
const std::string kContent = "import util\ntotal = total + util.price()\nprint(total)\n";

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double since(Clock::time_point begin)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// Waits inside an event loop, so sockets and timers on this thread keep working. A plain sleep
// would hold back the very events being waited for.
void spin(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// One question's model steps: a read of src/util.py, then the answer with an open_file.
void enqueueQuestion(provider::FakeProvider &fake)
{
    const std::chrono::milliseconds step { 50 };
    provider::ScriptedReply lookup { 200,
        provider::replies::response(Json::array({ provider::replies::reasoningItem("rs_a"),
            provider::replies::functionCall("call_read", "read_file", R"({"path":"src/util.py"})") })) };
    lookup.delay = step;
    fake.enqueue(provider::Route::Responses, lookup);
    const Json actions = Json::array({ { { "kind", "open_file" }, { "file_path", "src/util.py" }, { "start_line", 1 },
        { "end_line", 1 }, { "message", "" }, { "new_text", "" } } });
    provider::ScriptedReply answer { 200,
        provider::replies::completed(provider::replies::replyObject("Start the total at zero.", "n", actions)) };
    answer.delay = step;
    fake.enqueue(provider::Route::Responses, answer);
}

// Answers by request type and returns the request's own id, which ties the reply to what was
// asked. Tools other than list_files get the text of src/util.py, and an unknown request type gets
// a default Answer.
nubo::fake::EditorPeer::Script editor()
{
    return [](const Json &request) {
        const std::string type = request.value("type", "");
        Json reply = { { "type", nubo::fake::replyTypeFor(type) }, { "request_id", request["request_id"] } };
        if (type == "get_editor_context") {
            reply["context"] = { { "file_path", "src/main.py" }, { "language_id", "python" }, { "content", kContent } };
        } else if (type == "workspace_request") {
            const std::string name = request["tool"].value("name", "");
            reply["content"] = name == "list_files" ? "src/main.py\nsrc/util.py" : "def price():\n    return 3\n";
            reply["is_error"] = false;
        } else if (type == "open_file") {
            reply["opened"] = true;
        } else {
            return nubo::fake::EditorPeer::Answer {};
        }
        return nubo::fake::EditorPeer::Answer { reply, 0ms, std::nullopt };
    };
}

// Takes the place of a real screen capture, so the result does not depend on a display or on the
// time a grab takes.
QCoro::Task<ScreenCapture::Result> fixedShot()
{
    ScreenCapture::Result result;
    result.shot = ScreenCapture::Shot { kJpeg, QRect(0, 0, 1280, 800) };
    co_return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    provider::FakeProvider fake;
    // Set before boot() starts the backend, so that the child inherits the fake provider's
    // address.
    qputenv("NUBO_OPENAI_BASE_URL", QByteArray::fromStdString(fake.baseUrl() + "/"));
    // The rounds come faster than a learner asks; the request limit is not what is measured.
    qputenv("NUBO_API_RATE_PER_MINUTE", "100000");
    QTemporaryDir dir;
    const QString support = dir.path() + QStringLiteral("/Vantle");
    nubo::KeyStore keys(nullptr, dir.path() + QStringLiteral("/api-keys.json"), false);
    if (!runTask(keys.save(nubo::APIKeys { kKey }))) {
        std::fprintf(stderr, "could not store the key\n");
        return 1;
    }

    int spoken = 0;
    vantle::AppState::Options options;
    options.supportDirectory = support;
    options.keyStore = &keys;
    // The port is chosen here and not left to the state, because the editor peer below has to
    // connect to the same one.
    options.bridgePort = nubo::BackendProcess::freeLoopbackPort();
    options.locateProgram = [] { return QStringLiteral(NUBO_REAL_BACKEND); };
    options.capture = [](double, double) { return fixedShot(); };
    // The function passed as third argument is dropped without being called. The measured loop
    // expects the phase to be Speaking once sendTyped returns.
    options.speak = [&spoken](const QString &, const QString &, std::function<void()>) { ++spoken; };
    options.stopSpeaking = [] {};
    vantle::AppState state(options);
    // Both switches add work to the state's side: the screenshot that the bare question also
    // carries, and the transcript entries that count as the state's own overhead.
    state.setShareScreen(true);
    state.setSaveTranscript(true);
    runTask(state.boot());
    if (state.phaseKind() != vantle::PhaseKind::Idle) {
        std::fprintf(stderr, "the state did not come up: %s\n", qPrintable(state.phaseMessage()));
        return 1;
    }
    // Read after boot, when the state has its device token. The editor peer and the bare client
    // both present this same token.
    QFile tokenFile(support + QStringLiteral("/device-token"));
    tokenFile.open(QIODevice::ReadOnly);
    const QString token = QString::fromLatin1(tokenFile.readAll().trimmed());
    nubo::fake::EditorPeer peer(token.toStdString());
    peer.setScript(editor());
    if (!peer.connectAndAuthenticate(options.bridgePort)) {
        std::fprintf(stderr, "the editor window could not connect\n");
        return 1;
    }
    peer.reportWorkspace(true, "demo");
    // connectAndAuthenticate returning does not mean that the state has taken in the window and
    // its workspace report. A question sent too early could go without project access and take
    // other steps than the scripted ones.
    while (!state.projectAccess() || state.editorWindows() != 1)
        spin(10ms);

    // A first question makes the session and takes the file list, so every round has the same steps.
    enqueueQuestion(fake);
    runTask(state.sendTyped(QStringLiteral("warm up")));
    // Both are needed further on: one spoken reply shows that the whole path worked, and the
    // session is dereferenced to fill in the bare question.
    if (spoken != 1 || !state.sessionForTesting()) {
        std::fprintf(stderr, "the first question failed: %s\n", qPrintable(state.phaseMessage()));
        return 1;
    }

    // The bare client talks to the backend process the state started, and uses the state's
    // session, so the two sides differ only in the code in front of the backend.
    nubo::BackendClient client(state.backendForTesting()->port(), token);
    client.expectListenerOwnedBy(state.backendForTesting()->pid());
    nubo::WeakBridgeLookups lookups(state.bridge());
    // Built once outside the timed rounds from the values that the editor script and fixedShot
    // supply, so its preparation is not charged to the bare side.
    nubo::TurnLoop::Question question;
    question.sessionId = state.sessionForTesting()->id;
    question.utterance = "why is the total wrong?";
    question.screenshot = nubo::wire::Screenshot { "image/jpeg", nubo::wire::Bytes(kJpeg.begin(), kJpeg.end()) };
    question.editorContext = nubo::wire::EditorContext { "src/main.py", "python", kContent, std::nullopt, std::nullopt };
    question.workspaceAccess = true;
    question.editorConnected = true;

    std::vector<double> viaState, bare;
    for (int round = 0; round < kRounds; ++round) {
        enqueueQuestion(fake);
        // The replies are queued before the clock starts, so building their JSON is not measured.
        auto begin = Clock::now();
        runTask(state.sendTyped(QStringLiteral("why is the total wrong?")));
        viaState.push_back(since(begin));
        // Checked in every round, since a question that failed early would look fast and lower the
        // median.
        if (state.phaseKind() != vantle::PhaseKind::Speaking) {
            std::fprintf(stderr, "a question failed: %s\n", qPrintable(state.phaseMessage()));
            return 1;
        }

        enqueueQuestion(fake);
        begin = Clock::now();
        // ask() is given its question by move, so each round needs its own copy. The copy is made
        // after the clock starts and its cost, mostly the screenshot, counts for the bare side.
        nubo::TurnLoop::Question asked = question;
        const nubo::wire::Turn turn = runTask(nubo::TurnLoop::ask(client, std::move(asked), lookups));
        bare.push_back(since(begin));
        if (turn.status != "completed") {
            std::fprintf(stderr, "the bare turn did not complete\n");
            return 1;
        }
    }

    const double a = median(viaState);
    const double b = median(bare);
    std::printf("sendTyped to the speaker: median %.1f ms\n", a);
    std::printf("TurnLoop::ask alone:      median %.1f ms\n", b);
    // With medians of 112 ms and 106 ms this prints a ratio of 1.057 and an overhead of 6.0 ms. As
    // the provider's delay is in both, the ratio moves little and the difference shows the state's
    // cost more directly.
    std::printf("ratio %.3f (target <= 1.10), overhead %.1f ms\n", b > 0 ? a / b : 0.0, a - b);
    state.shutdown();
    return 0;
}
