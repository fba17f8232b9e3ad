/*
 * Consult ties the pieces together: boot() prepares the environment, key and settings, makes the
 * AppState from options(), runs it to Idle and then connects the editor peer. The callbacks in the
 * options write to a shared Seams object, where a test reads what was captured or spoken. Backend
 * traffic takes another way: it is read back from a record file through requests(). The free
 * functions build and unpack the JSON for both sides.
 */
#pragma once
// A booted state for the consultation's tests: the fake (or real) backend, an editor window that
// answers by script, a screenshot seam with a fixed picture, a speaker that records, and a
// transcript clock that stands still.

#include "StateRig.h"

#include <EditorPeer.h>

#include <NuboCore/BackendClient.h>

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <qcoro/qcorotimer.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace consultrig {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using staterig::eventually;
using staterig::spin;

struct Spoken
{
    QString text;
    QString languageTag;
};

// What the seams saw, shared with the state's options.
struct Seams
{
    QByteArray jpeg = QByteArrayLiteral("\xff\xd8\xff\xe0 a picture of the screen \xff\xd9");
    QRect frame { 0, 0, 1280, 800 };
    int captures = 0;
    bool captureFails = false;
    std::chrono::milliseconds captureDelay { 0 };
    std::vector<Spoken> spoken;
    int stops = 0;
    std::function<void()> onFinish; // the latest reply's callback
};

// The shared pointer is taken by value, so the coroutine keeps the seams alive while it sleeps. A
// capture is counted before the delay, whereas captureFails is read after it and can still be
// changed during the wait. A failed capture returns a result without a shot.
inline QCoro::Task<ScreenCapture::Result> fixedCapture(std::shared_ptr<Seams> seams)
{
    ++seams->captures;
    if (seams->captureDelay.count() > 0)
        co_await QCoro::sleepFor(seams->captureDelay);
    ScreenCapture::Result result;
    if (!seams->captureFails)
        result.shot = ScreenCapture::Shot { seams->jpeg, seams->frame };
    co_return result;
}

// The fake backend's recorded requests of one route, in order.
inline std::vector<Json> recorded(const QString &path, const std::string &route)
{
    std::vector<Json> out;
    for (const QByteArray &line : staterig::fileContents(path).split('\n')) {
        if (line.isEmpty())
            continue;
        // With exceptions off, a line that does not parse, such as one still being written, gives
        // a discarded value that is_object() then skips.
        Json entry = Json::parse(line.toStdString(), nullptr, false);
        if (entry.is_object() && entry.value("event", "") == "request" && entry.value("route", "") == route)
            out.push_back(entry);
    }
    return out;
}

// The body is JSON stored as a string inside the recorded JSON, hence the second parse. Without a
// body the result is a discarded value, not an exception.
inline Json bodyOf(const Json &request)
{
    return Json::parse(request.value("body", std::string()), nullptr, false);
}

// A completed turn as the backend answers it.
inline Json turnBody(Json actions = Json::array(), Json annotations = Json::array(), std::string reply = "Look here.",
    std::string notes = "n")
{
    return Json { { "id", "00000000-0000-4000-8000-0000000000aa" }, { "session_id", "s" }, { "status", "completed" },
        { "tool_requests", Json::array() }, { "reply", reply }, { "notes", notes }, { "actions", actions },
        { "annotations", annotations }, { "created_at", "2026-01-01T00:00:00Z" } };
}

inline Json action(std::string kind, std::string path, std::optional<std::string> newText = std::nullopt)
{
    Json a { { "kind", kind }, { "file_path", path }, { "range", { { "start_line", 1 }, { "end_line", 2 } } },
        { "message", "m " + path } };
    // The key is left out when no text is given, which keeps "no new text" distinct from an empty
    // one.
    if (newText)
        a["new_text"] = *newText;
    return a;
}

inline Json box(int x)
{
    return Json { { "shape", "box" }, { "x", x }, { "y", 10 }, { "width", 100 }, { "height", 50 }, { "text", "" } };
}

// Member order matters: the peer is destroyed before the state, and the state before the
// environment and the rig. The options capture this, so a Consult must stay where it is while its
// state lives.
struct Consult
{
    staterig::Rig rig;
    std::shared_ptr<Seams> seams = std::make_shared<Seams>();
    QString recordPath = rig.dir.path() + QStringLiteral("/record.jsonl");
    std::unique_ptr<staterig::ScopedEnv> env;
    std::unique_ptr<vantle::AppState> state;
    std::unique_ptr<nubo::fake::EditorPeer> peer;

    // Changes to the options before the state is made.
    std::function<void(vantle::AppState::Options &)> adjust;

    // 20:00 on 14 March 2025 at UTC-5.
    QDateTime now = QDateTime(QDate(2025, 3, 14), QTime(20, 0), QTimeZone(-5 * 3600));

    vantle::AppState::Options options()
    {
        auto options = rig.options();
        // Kept for connectPeer(), which has to reach the port this state was given.
        portUsed = options.bridgePort;
        std::shared_ptr<Seams> s = seams;
        options.capture = [s](double, double) { return fixedCapture(s); };
        options.speak = [s](const QString &text, const QString &tag, std::function<void()> onFinish) {
            s->spoken.push_back({ text, tag });
            // A newer reply replaces the callback and stopping clears it, so a test must check
            // onFinish before calling it.
            s->onFinish = std::move(onFinish);
        };
        options.stopSpeaking = [s] {
            ++s->stops;
            s->onFinish = nullptr;
        };
        // The clock reads the member at each call, so a test can move time by assigning now.
        options.transcriptClock = [this] { return now; };
        options.transcriptZone = QTimeZone(-5 * 3600);
        options.transcriptLocale = QLocale(QLocale::English, QLocale::UnitedStates);
        // Short limits keep tests with a silent editor quick.
        options.editorTimeouts.context = 300ms;
        options.editorTimeouts.lookup = 300ms;
        options.editorTimeouts.openFile = 300ms;
        options.editorTimeouts.applyEdit = 300ms;
        // Runs last, so a test's changes win over everything set above.
        if (adjust)
            adjust(options);
        return options;
    }

    // Boots with `script` for the fake backend (an empty object: its default answers).
    bool boot(Json script = Json::object(), bool withPeer = true)
    {
        env = std::make_unique<staterig::ScopedEnv>();
        // Set before the state boots, so that a backend process started by it inherits both
        // variables.
        env->set("FAKE_BACKEND_RECORD", recordPath.toUtf8());
        env->set("FAKE_BACKEND_SCRIPT", QByteArray::fromStdString(script.dump()));
        if (!rig.storeKey(staterig::kKey))
            return false;
        rig.settings->setValue(vantle::SettingKeys::shareScreen, true);
        state = std::make_unique<vantle::AppState>(options());
        runTask(state->boot());
        if (state->phaseKind() != vantle::PhaseKind::Idle)
            return false;
        return !withPeer || connectPeer();
    }

    QString token() const
    {
        return QString::fromLatin1(staterig::fileContents(rig.support + "/device-token").trimmed());
    }

    // Needs a booted state: the token is read from the support directory and the port from
    // options().
    bool connectPeer()
    {
        peer = std::make_unique<nubo::fake::EditorPeer>(token().toStdString());
        // The script is in place before connecting, so even the first request gets an answer.
        peer->setScript(nubo::fake::EditorPeer::replyWith(Json::object()));
        if (!peer->connectAndAuthenticate(portUsed))
            return false;
        // The peer can finish authenticating before the state has counted its window, so this
        // waits for the state's side.
        return eventually([&] { return state->editorWindows() == 1; });
    }

    quint16 portUsed = 0;

    std::vector<Json> requests(const std::string &route) const { return recorded(recordPath, route); }

    // The file is named by the UTC day: 20:00 on 14 March at UTC-5 is 01:00 on 15 March.
    QString dayFile() const { return rig.support + QStringLiteral("/transcripts/2025-03-15.md"); }
};

} // namespace consultrig
