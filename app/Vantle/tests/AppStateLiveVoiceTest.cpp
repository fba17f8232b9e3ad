// test-label: qt
// The talk action and the live start against the fake backend program, with the real voice
// client over fake audio and a fake realtime service; the answers to the voice model's calls.
#include "LiveVoiceRig.h"

#include "audio/AudioIO.h"
#include "state/VoiceToolAnswer.h"
#include "text/Strings.h"
#include "voice/RealtimeVoiceError.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using vantle::AppLanguage;
using vantle::AppState;
using vantle::Phase;
using vantle::PhaseKind;
using vantle::Strings;
using nlohmann::json;
using namespace staterig;

namespace {

// Expected notices are read from the app's own string tables, so rewording a text does not break
// these tests. The two languages are kept apart to tell a text in the learner's language from one
// that stays English.
const Strings &en = Strings::english();
const Strings &es = Strings::spanish();

// A finished turn as the backend would answer it: no tool requests are left open, so one request
// is enough to end it. It names the held session, so the tests using it set heldSession() first.
// Actions are empty unless an edit is passed in.
json turnAnswer(const std::string &reply, const std::string &notes, json actions = json::array())
{
    return { { "status", 200 },
        { "body",
            { { "id", "22222222-2222-4222-8222-222222222222" }, { "session_id", kHeldSessionId },
                { "status", "completed" }, { "tool_requests", json::array() }, { "reply", reply }, { "notes", notes },
                { "actions", actions }, { "annotations", json::array() }, { "created_at", "2026-01-01T00:00:00Z" } } } };
}

// An edit that can be set as pending without a backend turn. learnerSpokeAfter is left at its
// default, and the apply test depends on that: it expects a refusal until the learner has spoken.
AppState::PendingEdit sampleEdit()
{
    AppState::PendingEdit edit;
    edit.action.kind = "propose_edit";
    edit.action.filePath = "src/a.py";
    edit.action.range = { 1, 2 };
    edit.action.message = "Return the total.";
    edit.action.newText = std::string("return total");
    return edit;
}

// The session id in a recorded realtime request's path.
std::string sessionInPath(const json &request)
{
    const std::string path = request.value("path", "");
    const std::string prefix = "/api/v1/sessions/";
    // The prefix is 17 characters long, so for "/api/v1/sessions/abc/x" the next slash is found at
    // 20 and 20 - 17 = 3 characters are taken: "abc". With no later slash the rest of the path is
    // returned. A path shorter than the prefix makes substr throw, so pass only requests made on a
    // session.
    return path.substr(prefix.size(), path.find('/', prefix.size()) - prefix.size());
}

// The state comes straight from the rig, with no boot and so no client. The start must return
// false before it touches anything: no phase change even for a moment, the old notice still there,
// no session made.
TEST(AppStateLiveStart, WithoutABackendClientNothingHappens)
{
    Rig rig;
    auto state = rig.make();
    state->setNotice(QStringLiteral("kept"));
    QSignalSpy phases(state.get(), &AppState::phaseChanged);
    EXPECT_FALSE(runTask(state->startLiveConversationForTesting()));
    EXPECT_EQ(phases.count(), 0);
    EXPECT_EQ(state->noticeText(), QStringLiteral("kept"));
    EXPECT_FALSE(state->sessionForTesting());
}

// Each row scripts the backend's answers, runs one start and compares all its traces: result,
// phase, notice, session held, requests in order, sockets opened. The rows together fix the order
// of a start: a session if none is held, then the credentials, then the microphone, then the
// socket.
TEST(AppStateLiveStart, OutcomesOfOneStart)
{
    // Given means the very id set before the start. Fresh means a different id in canonical UUID
    // form, since the backend picks it and the test cannot know it beforehand.
    enum class Held { None, Given, Fresh };
    struct Row
    {
        const char *name;
        json sessions; // empty: the backend's own answers
        // A function rather than a plain value, because the credentials must carry the address of
        // the fake server, which exists only once the row's rig has been made.
        std::function<json(const FakeRealtimeServer &)> realtime; // empty: credentials to the server
        bool holdSession;
        // In this table false goes with voice_not_configured alone, the case in which the talk
        // action may turn to the local recognizer. Other failures return true: they were dealt
        // with here, and their notice is already up.
        bool result;
        PhaseKind phase;
        // Empty means that no notice at all may stand after the start, not that the notice goes
        // unchecked.
        std::optional<QString> notice;
        Held heldAfter;
        // The whole list is compared, order included, so one retry too many fails the row as
        // surely as a missing request.
        std::vector<std::string> routes;
        int connections;
        // The last three fields have defaults so that only the rows about the microphone, the echo
        // or the language need to spell them out.
        bool grantMicrophone = true;
        bool echo = true;
        AppLanguage language = AppLanguage::english;
    };
    // This answer to a credentials request means that the held session is stale. It is the one
    // failure that makes the start replace the session and ask again.
    const auto notFound = errorAnswer(404, "session_not_found", "Session not found.");
    const auto notConfigured = errorAnswer(503, "voice_not_configured", "Voice is not configured.");
    // The inner lambda holds its own copy of the answer, because it is called long after this
    // helper's argument is gone. The first request gets that answer, the second one real
    // credentials.
    const auto withCredentials = [](json first) {
        return [first](const FakeRealtimeServer &server) { return json::array({ first, credentialsAnswer(server) }); };
    };
    const auto only = [](json answers) { return [answers](const FakeRealtimeServer &) { return answers; }; };
    // An empty url keeps the fake server's real address, so the row with the empty secret can fail
    // for the secret alone. In the same way the row with the https address has a usable secret.
    const auto credentialsWith = [](std::string url, std::string secret) {
        return [url, secret](const FakeRealtimeServer &server) {
            json answer = credentialsAnswer(server, secret);
            if (!url.empty())
                answer["body"]["url"] = url;
            return json::array({ answer });
        };
    };
    // A stale session, traced: the request for the held id gets 404, a session is made, the second
    // request gets credentials and one socket opens, hence "realtime", "sessions", "realtime" and
    // Fresh. The limit is one replacement: a second 404 is shown as it was sent. A 404 from making
    // the session itself does not count as stale and is not retried.
    const Row rows[] = {
        { "no session held: one is made, then live", {}, {}, false, true, PhaseKind::Live, std::nullopt, Held::Fresh,
            { "sessions", "realtime" }, 1 },
        { "a held session is reused", {}, {}, true, true, PhaseKind::Live, std::nullopt, Held::Given, { "realtime" }, 1 },
        { "voice not configured: false, no notice, the new session kept", {}, only(json::array({ notConfigured })),
            false, false, PhaseKind::Idle, std::nullopt, Held::Fresh, { "sessions", "realtime" }, 0 },
        { "stale session: one new session, one more request, live", {}, withCredentials(notFound), true, true,
            PhaseKind::Live, std::nullopt, Held::Fresh, { "realtime", "sessions", "realtime" }, 1 },
        { "stale twice: no third request, the message as sent", {}, only(json::array({ notFound, notFound })), true,
            true, PhaseKind::Idle, QStringLiteral("Session not found."), Held::Fresh,
            { "realtime", "sessions", "realtime" }, 0 },
        { "stale, then not configured", {}, only(json::array({ notFound, notConfigured })), true, false,
            PhaseKind::Idle, std::nullopt, Held::Fresh, { "realtime", "sessions", "realtime" }, 0 },
        { "stale, then the new session cannot be made", json::array({ errorAnswer(500, "internal", "boom") }),
            only(json::array({ notFound })), true, true, PhaseKind::Idle, QStringLiteral("boom"), Held::None,
            { "realtime", "sessions" }, 0 },
        { "a failed session is not retried", json::array({ errorAnswer(404, "not_found", "gone") }), {}, false, true,
            PhaseKind::Idle, QStringLiteral("gone"), Held::None, { "sessions" }, 0 },
        { "microphone refused", {}, {}, true, true, PhaseKind::Idle, en.micDenied, Held::Given, { "realtime" }, 0,
            false },
        { "an address that is not ws or wss", {}, credentialsWith("https://127.0.0.1:9/v1/realtime", "ek_test"),
            true, true, PhaseKind::Idle, en.badVoiceCredentials, Held::Given, { "realtime" }, 0 },
        { "an empty secret", {}, credentialsWith("", ""), true, true, PhaseKind::Idle, en.badVoiceCredentials,
            Held::Given, { "realtime" }, 0 },
        { "no echo cancellation: live with the voice's notice", {}, {}, true, true, PhaseKind::Live,
            en.noEchoCancellation, Held::Given, { "realtime" }, 1, true, false },
        { "the failure text of the language chosen", {},
            only(json::array({ errorAnswer(502, "voice_unavailable", "upstream") })), true, true, PhaseKind::Idle,
            es.errVoiceUnavailable, Held::Given, { "realtime" }, 0, true, true, AppLanguage::spanish },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LiveRig live;
        live.echo = row.echo;
        // grant lives in the lambda object and not in the coroutine's own frame, so the lambda has
        // to stay alive while the task runs. Keeping it in the rig sees to that.
        live.microphone = [grant = row.grantMicrophone]() -> QCoro::Task<bool> { co_return grant; };
        // Built after the rig, whose server the row's function reads. An empty array leaves the
        // backend to answer with credentials for that server.
        const json realtime = row.realtime ? row.realtime(live.server) : json::array();
        ASSERT_TRUE(live.boot(row.sessions, realtime));
        AppState &state = *live.state;
        state.setLanguage(row.language);
        if (row.holdSession)
            state.setSessionForTesting(heldSession());
        // Ends with no notice standing, so whatever the state shows afterwards was put there by
        // the start and is not left over from boot.
        state.setNotice(QStringLiteral("before"));
        state.setNotice(std::nullopt);

        EXPECT_EQ(runTask(state.startLiveConversationForTesting()), row.result);
        // Lets the event loop run on, so that a socket opened too many or a late change of phase
        // shows up before the checks.
        spin(50ms);
        EXPECT_EQ(state.phaseKind(), row.phase);
        EXPECT_EQ(state.notice(), row.notice);
        const auto requests = live.requests();
        EXPECT_EQ(routesOf(requests), row.routes);
        const auto &held = state.sessionForTesting();
        switch (row.heldAfter) {
        // After a stale answer the old session must be gone even if no new one could be made.
        // Otherwise the next start would ask with the dead id again.
        case Held::None:
            EXPECT_FALSE(held);
            break;
        case Held::Given:
            ASSERT_TRUE(held);
            EXPECT_EQ(held->id, kHeldSessionId);
            break;
        case Held::Fresh:
            ASSERT_TRUE(held);
            EXPECT_NE(held->id, kHeldSessionId);
            EXPECT_TRUE(nubo::BackendClient::isCanonicalUuid(held->id));
            break;
        }
        // Credentials are asked for the session held at that moment: the last one for the new session.
        if (!requests.empty() && requests.back().value("route", "") == "realtime" && held) {
            EXPECT_EQ(sessionInPath(requests.back()), held->id);
        }
        EXPECT_EQ(live.server.connectionCount(), row.connections);
        // The voice client and the phase have to agree: a client still live under an idle phase
        // would keep the microphone open with nothing on screen to show it.
        EXPECT_EQ(state.voiceForTesting()->isLive(), row.phase == PhaseKind::Live);
    }
}

// The devices fail after the session and the credentials were obtained. The start still returns
// true, the session stays for the next attempt, and the notice carries the device's own detail.
TEST(AppStateLiveStart, AudioThatDoesNotStartLeavesItsDetail)
{
    LiveRig live;
    live.failAudioStart = true;
    ASSERT_TRUE(live.boot({}, {}));
    live.state->setSessionForTesting(heldSession());
    EXPECT_TRUE(runTask(live.state->startLiveConversationForTesting()));
    EXPECT_EQ(live.state->phaseKind(), PhaseKind::Idle);
    // The expected detail goes through the same failure type the audio code uses, so the test does
    // not fix how the part's name and the error are joined.
    const AudioIO::Failure failure(QStringLiteral("microphone"), QStringLiteral("QAudio 1 OpenError"));
    EXPECT_EQ(live.state->noticeText(), en.audioUnavailable(failure.localizedDescription()));
    EXPECT_FALSE(live.state->voiceForTesting()->isLive());
    EXPECT_TRUE(live.state->sessionForTesting());
}

// What happens during the start's waits.
TEST(AppStateLiveStart, WhatHappensDuringTheWaits)
{
    struct Row
    {
        // More than a label: rows whose name contains "nothing opened" get the extra checks at the
        // end of the loop. Keep that phrase when renaming such a row, or those checks are silently
        // skipped.
        const char *name;
        // Picks the point at which the start is held for 600 ms. meanwhile runs during that wait,
        // so the start wakes up in a state that has changed under it and must notice this.
        bool credentialsWait; // else: the voice's microphone check waits
        std::function<void(LiveRig &)> meanwhile;
        std::function<void(LiveRig &)> check;
    };
    const Row rows[] = {
        { "a key saved: the backend start's phase, no notice, nothing opened", true,
            [](LiveRig &live) { runTask(live.state->saveAPIKey(QStringLiteral("sk-other-abcdefghijklmnopqrstu"))); },
            [](LiveRig &live) {
                // Saving a key starts the backend anew, and that start sets the phase. The older
                // live start, waking later, must neither overwrite this phase nor leave a notice
                // about its own end.
                EXPECT_EQ(live.state->phaseKind(), PhaseKind::Idle);
                EXPECT_TRUE(live.state->hasClientForTesting());
                EXPECT_FALSE(live.state->hasNotice());
            } },
        { "the language switched: not cancelled, live", true,
            [](LiveRig &live) { live.state->setLanguage(AppLanguage::spanish); },
            [](LiveRig &live) { EXPECT_EQ(live.state->phaseKind(), PhaseKind::Live); } },
        { "shutdown while the microphone check waits: nothing opened", false,
            [](LiveRig &live) { live.state->shutdown(); },
            [](LiveRig &live) {
                // After shutdown the interrupted start changes nothing more, so the phase stays
                // where the start had put it before the wait.
                EXPECT_EQ(live.state->phaseKind(), PhaseKind::Starting);
                EXPECT_FALSE(live.state->hasNotice());
            } },
        { "a key saved while the microphone check waits: nothing opened", false,
            [](LiveRig &live) { runTask(live.state->saveAPIKey(QStringLiteral("sk-other-abcdefghijklmnopqrstu"))); },
            [](LiveRig &live) {
                // As with the wait for credentials, the phase is the one the backend's new start
                // left, although here the old start already held valid credentials when the key
                // was saved.
                EXPECT_EQ(live.state->phaseKind(), PhaseKind::Idle);
                EXPECT_FALSE(live.state->hasNotice());
            } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LiveRig live;
        json realtime = json::array({ credentialsAnswer(live.server) });
        if (row.credentialsWait)
            realtime[0]["delay_ms"] = 600;
        bool asked = false;
        bool answer = false;
        live.microphone = [&]() -> QCoro::Task<bool> {
            // Tells the test that the start has got as far as the microphone check. The requests
            // alone could not show this, because the credentials have been answered by then.
            asked = true;
            if (!row.credentialsWait)
                co_await QCoro::sleepFor(600ms);
            answer = true;
            co_return true;
        };
        ASSERT_TRUE(live.boot({}, realtime));
        live.state->setSessionForTesting(heldSession());
        // A QCoro task runs at once up to its first wait, so the start is under way after this
        // line. The task is kept, not awaited yet, so that the test can act in the middle of it.
        auto starting = live.state->startLiveConversationForTesting();
        if (row.credentialsWait)
            ASSERT_TRUE(eventually([&] { return routesOf(live.requests()).size() == 1; }));
        else
            ASSERT_TRUE(eventually([&] { return asked; }));
        row.meanwhile(live);
        // Only now is the start run to its end. An interrupted start also returns true: false
        // would send the talk action on to the recognizer for a conversation that nobody wants any
        // more.
        EXPECT_TRUE(runTask(std::move(starting)));
        spin(100ms);
        row.check(live);
        // Chosen by the row's name. The short spin before this gives a socket opened by mistake
        // the time to reach the server and be counted.
        if (std::string(row.name).find("nothing opened") != std::string::npos) {
            EXPECT_EQ(live.server.connectionCount(), 0);
            EXPECT_FALSE(live.state->voiceForTesting()->isLive());
        }
        (void)answer;
    }
}

// The phase is forced by hand, then one talk action runs. Phases in which the app is busy or has
// no key ignore the action and keep the notice, even with a client there. From a failed or
// speaking phase it opens a live conversation.
TEST(AppStateTalk, OneActionInEachPhase)
{
    struct Row
    {
        const char *name;
        Phase before;
        bool withClient;
        PhaseKind after;
        // Tells an ignored action from one that acted: a new start clears the old notice, an
        // ignored action leaves it. Listening that heard nothing also keeps it, although the phase
        // changes.
        bool noticeKept;
        std::vector<std::string> routes;
    };
    // The rows that go live list "sessions" before "realtime" because no session is held here. The
    // listening row expects no request: with nothing heard there is no turn to ask for.
    const Row rows[] = {
        { "thinking: nothing", Phase::of(PhaseKind::Thinking), true, PhaseKind::Thinking, true, {} },
        { "starting: nothing", Phase::of(PhaseKind::Starting), true, PhaseKind::Starting, true, {} },
        { "needs a key: nothing", Phase::of(PhaseKind::NeedsAPIKey), true, PhaseKind::NeedsAPIKey, true, {} },
        { "idle without a client: nothing", Phase::of(PhaseKind::Idle), false, PhaseKind::Idle, true, {} },
        { "failed with a client: notice cleared, live", Phase::failed(QStringLiteral("x")), true, PhaseKind::Live,
            false, { "sessions", "realtime" } },
        { "speaking with a client: live", Phase::of(PhaseKind::Speaking), true, PhaseKind::Live, false,
            { "sessions", "realtime" } },
        { "listening with nothing heard: idle, nothing sent", Phase::of(PhaseKind::Listening), true, PhaseKind::Idle,
            true, {} },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LiveRig live;
        // bare owns the state made without a client, while the rig owns the booted one. state just
        // points at whichever is in use, so the steps below are the same for both.
        std::unique_ptr<AppState> bare;
        AppState *state = nullptr;
        if (row.withClient) {
            ASSERT_TRUE(live.boot({}, {}));
            state = live.state.get();
        } else {
            bare = live.rig.make();
            state = bare.get();
        }
        state->setPhase(row.before);
        state->setNotice(QStringLiteral("kept"));
        runTask(state->toggleListeningForTesting());
        spin(50ms);
        EXPECT_EQ(state->phaseKind(), row.after);
        EXPECT_EQ(state->hasNotice(), row.noticeKept);
        EXPECT_EQ(routesOf(live.requests()), row.routes);
    }
}

// A reply being read aloud is silenced by the talk action, and its finish never sets the phase.
TEST(AppStateTalk, ATalkActionSilencesTheReplyBeingRead)
{
    LiveRig live;
    int stops = 0;
    std::function<void()> finish;
    ASSERT_TRUE(live.boot({}, {}, [&](AppState::Options &options) {
        // The fake speaker stores the callback and never calls it, so the reply counts as being
        // read for as long as the test needs and the phase stays Speaking.
        options.speak = [&](const QString &, const QString &, std::function<void()> onFinish) { finish = std::move(onFinish); };
        options.stopSpeaking = [&] {
            ++stops;
            finish = nullptr;
        };
    }, json::array({ turnAnswer("Here.", "") })));
    AppState &state = *live.state;
    state.setSessionForTesting(heldSession());
    runTask(state.sendTyped(QStringLiteral("why?")));
    ASSERT_EQ(state.phaseKind(), PhaseKind::Speaking);
    // Without this check the later one, that the callback is gone, would also pass if the reply
    // had never been given to the speaker.
    ASSERT_TRUE(finish);
    // Sending the typed question may have stopped the speaker already. Counting from here makes
    // sure that the one stop expected below belongs to the talk action.
    const int before = stops;
    runTask(state.toggleListeningForTesting());
    EXPECT_EQ(stops, before + 1);
    EXPECT_FALSE(finish) << "the reply's finish was dropped";
    EXPECT_EQ(state.phaseKind(), PhaseKind::Live);
}

// The same action that opens the conversation ends it. Only the call itself may go: the session,
// the pending edit, the transcript and a standing notice all have to outlive it.
TEST(AppStateTalk, EndingALiveConversationKeepsEverythingElse)
{
    LiveRig live;
    ASSERT_TRUE(live.boot({}, {}));
    AppState &state = *live.state;
    runTask(state.toggleListeningForTesting());
    ASSERT_EQ(state.phaseKind(), PhaseKind::Live);
    // The phase can turn Live before the server has its side of the socket. Waiting for both makes
    // sure there is a connection whose close code can be read later.
    ASSERT_TRUE(eventually([&] { return live.server.connectionCount() == 1 && live.server.current().socket; }));
    const auto session = state.sessionForTesting();
    ASSERT_TRUE(session);
    state.setPendingEdit(sampleEdit());
    // Goes through the voice client's callback, the way a transcript from the service would, and
    // gives the conversation the single line counted at the end.
    state.voiceForTesting()->onUserTranscript(QStringLiteral("hello"));
    state.setNotice(QStringLiteral("kept"));
    EXPECT_TRUE(state.canTalk()) << "a live conversation can always be ended";

    runTask(state.toggleListeningForTesting());
    EXPECT_EQ(state.phaseKind(), PhaseKind::Idle);
    EXPECT_FALSE(state.voiceForTesting()->isLive());
    ASSERT_TRUE(eventually([&] { return live.server.current().closed; }));
    // 1000 is the WebSocket code for a normal closure: the app has to close the call properly and
    // not merely drop the connection.
    EXPECT_EQ(live.server.current().closeCode, 1000);
    // Time for the closing socket to report back. An end the learner asked for must not be taken
    // for a drop, which would replace the notice.
    spin(100ms);
    EXPECT_EQ(state.noticeText(), QStringLiteral("kept")) << "no notice about the end";
    EXPECT_TRUE(state.hasPendingEdit());
    EXPECT_EQ(state.lines()->count(), 1);
    EXPECT_EQ(state.sessionForTesting()->id, session->id);
}

// A conversation the network ends: the phase goes back to idle once, with the dropped text.
TEST(AppStateTalk, ACallThatDropsEndsInIdleOnceWithItsNotice)
{
    struct Row
    {
        const char *name;
        FakeRealtimeServer::Upgrade upgrade;
        bool resetMidCall;
    };
    const Row rows[] = {
        { "the upgrade refused with 401", FakeRealtimeServer::Upgrade::Refuse, false },
        { "the connection reset mid-call", FakeRealtimeServer::Upgrade::Accept, true },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LiveRig live(row.upgrade);
        ASSERT_TRUE(live.boot({}, {}));
        AppState &state = *live.state;
        int idles = 0;
        // Connected after boot, so that the idle phase boot itself leads to is not counted.
        // Changes to other phases are passed over.
        QObject::connect(&state, &AppState::phaseChanged, &state, [&] {
            if (state.phaseKind() == PhaseKind::Idle)
                ++idles;
        });
        runTask(state.toggleListeningForTesting());
        // Only this row has to be seen Live first, because the reset needs an open socket. In the
        // other row the server turns the connection down by itself.
        if (row.resetMidCall) {
            ASSERT_EQ(state.phaseKind(), PhaseKind::Live);
            ASSERT_TRUE(eventually([&] { return live.server.connectionCount() == 1 && live.server.current().socket; }));
            live.server.reset();
        }
        ASSERT_TRUE(eventually([&] { return state.phaseKind() == PhaseKind::Idle; }));
        // A broken socket can report both an error and a disconnect. The wait lets a second report
        // arrive, so that the count of one below means something.
        spin(200ms);
        EXPECT_EQ(idles, 1);
        EXPECT_EQ(state.noticeText(), en.callDropped);
        EXPECT_FALSE(state.voiceForTesting()->isLive());
    }
}

// A socket that fails inside its own opening (here a request line the URL's path would break):
// the start ends as a drop, never live, and nothing is captured for it.
// Also when a watcher of the drop's notice stops the voice client on the spot.
TEST(AppStateTalk, ASocketThatFailsWhileOpeningEndsAsADrop)
{
    for (const bool stopOnNotice : { false, true }) {
        SCOPED_TRACE(stopOnNotice ? "the notice's watcher stops the client" : "nobody else acts");
        LiveRig live;
        json answer = credentialsAnswer(live.server);
        // Only the path is changed, so the address still points at the running server. %0D%0A is
        // an encoded line break: decoded into the request line, it would end that line early and
        // begin a header of its own.
        const QString broken = live.server.url().replace(
            QStringLiteral("/v1/realtime"), QStringLiteral("/v1/realtime%0D%0AX-Extra:%20yes"));
        answer["body"]["url"] = broken.toStdString();
        ASSERT_TRUE(live.boot({}, json::array({ answer })));
        AppState &state = *live.state;
        // The full sequence is compared below, so even a passing Live between Starting and Idle
        // fails the test, which a look at the final phase alone would miss.
        std::vector<PhaseKind> phases;
        QObject::connect(
            &state, &AppState::phaseChanged, &state, [&] { phases.push_back(state.phaseKind()); });
        // The watcher calls stop() from inside the signal, while the client is still busy
        // reporting the drop. The client has to bear this re-entry and must not report the end a
        // second time.
        if (stopOnNotice)
            QObject::connect(
                &state, &AppState::noticeChanged, &state, [&] { state.voiceForTesting()->stop(); });

        runTask(state.toggleListeningForTesting());
        EXPECT_EQ(state.phaseKind(), PhaseKind::Idle);
        EXPECT_EQ(phases, (std::vector<PhaseKind> { PhaseKind::Starting, PhaseKind::Idle }));
        EXPECT_EQ(state.noticeText(), en.callDropped);
        EXPECT_FALSE(state.voiceForTesting()->isLive());
        // Passes both if the audio was never made and if it was made but is not running. Either
        // way nothing is being captured.
        EXPECT_TRUE(!live.rig.audio || !live.rig.audio->running) << "the microphone was opened";
        spin(200ms);
        EXPECT_EQ(live.server.connectionCount(), 0);
        EXPECT_EQ(state.phaseKind(), PhaseKind::Idle);
    }
}

// A microphone or speaker that goes away mid-conversation ends it once with the audio text; the
// next talk action opens a new one.
TEST(AppStateTalk, ALostDeviceEndsTheConversationOnceWithItsNotice)
{
    // Both directions are tried, since losing either one makes the conversation useless. The
    // detail has to reach the notice unchanged, so it is compared as a whole.
    const QString details[] = {
        QStringLiteral("microphone: QAudio 2 IOError"),
        QStringLiteral("speaker: QAudio 2 IOError"),
    };
    for (const QString &detail : details) {
        SCOPED_TRACE(detail.toStdString());
        LiveRig live;
        ASSERT_TRUE(live.boot({}, {}));
        AppState &state = *live.state;
        runTask(state.toggleListeningForTesting());
        ASSERT_EQ(state.phaseKind(), PhaseKind::Live);
        ASSERT_TRUE(
            eventually([&] { return live.server.connectionCount() == 1 && live.server.current().socket; }));
        // The spies start once the conversation is live, so the counts of one below cover just the
        // loss and not the changes made while starting.
        QSignalSpy phases(&state, &AppState::phaseChanged);
        QSignalSpy notices(&state, &AppState::noticeChanged);

        live.rig.audio->lose(detail);
        ASSERT_TRUE(eventually([&] { return state.phaseKind() == PhaseKind::Idle; })) << "live and deaf";
        EXPECT_EQ(state.noticeText(), en.audioUnavailable(detail));
        EXPECT_FALSE(state.voiceForTesting()->isLive());
        EXPECT_TRUE(eventually([&] { return live.server.current().closed; }));

        // The device reports once more, for the conversation already over.
        live.rig.audio->running = true;
        live.rig.audio->lose(detail);
        spin(100ms);
        // Still one each after the second report: a report for a conversation that has ended must
        // change neither the phase nor the notice.
        EXPECT_EQ(phases.count(), 1);
        EXPECT_EQ(notices.count(), 1);
        EXPECT_EQ(state.noticeText(), en.audioUnavailable(detail));

        // Shows that the loss left nothing behind that blocks a new start. The server counts
        // connections over its whole life, hence the two below.
        runTask(state.toggleListeningForTesting());
        EXPECT_EQ(state.phaseKind(), PhaseKind::Live);
        EXPECT_TRUE(
            eventually([&] { return live.server.connectionCount() == 2 && live.server.current().socket; }));
    }
}

// The learner speaks after an answer: one heard to the end stays whole, even though the speaker's
// played count stops a few milliseconds short of its end; one cut mid-play is cut where it was.
TEST(AppStateTalk, SpeakingAfterAnAnswerCutsOnlyWhatWasNotHeard)
{
    struct Row
    {
        const char *name;
        double answerMs;
        double speechAtMs; // after the answer's first chunk
        // The position in the answer, in whole milliseconds, that the service has to be told.
        // Empty means that no truncation may be sent at all.
        std::optional<int> truncatedAt;
    };
    // In the first row the learner speaks 2000 ms after the 300 ms answer has ended, so there is
    // nothing to cut. In the second, 1250.7 ms of 3000 have been played, and the fraction is
    // dropped: 1250.
    const Row rows[] = {
        { "heard to the end", 300, 2300, std::nullopt },
        { "cut mid-play", 3000, 1250.7, 1250 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LiveRig live;
        // Time moves only when the test moves it. The voice client and the fake audio read this
        // same variable: with separate clocks, the moment of speech and the played position would
        // not match.
        double clock = 0;
        ASSERT_TRUE(live.boot({}, {}, [&](AppState::Options &options) {
            options.voiceOptions.clock = [&] { return clock; };
            // Replaces the rig's own audio so that the tail can be set. The state gets the
            // ownership, while the rig keeps a plain pointer that is good only as long as the
            // voice client holds the audio.
            options.voiceAudio = [&] {
                auto made = std::make_unique<FakeVoiceAudio>([&] { return clock; });
                // The fake's played count stops 7 ms before the end, so the 300 ms answer never
                // reports more than 293. Comparing that count with the length alone would cut an
                // answer that was heard in full.
                made->stuckTailMs = 7;
                live.rig.audio = made.get();
                return made;
            };
        }));
        AppState &state = *live.state;
        runTask(state.toggleListeningForTesting());
        ASSERT_EQ(state.phaseKind(), PhaseKind::Live);
        ASSERT_TRUE(
            eventually([&] { return live.server.connectionCount() == 1 && live.server.current().socket; }));
        FakeVoiceAudio &audio = *live.rig.audio;

        clock += 1000;
        const double began = clock;
        // 24 samples per millisecond at two bytes each: half of 300 ms is 150 * 24 = 3600 samples,
        // or 7200 bytes. Doubling after the conversion to int keeps the byte count even, so no
        // sample is split.
        const QByteArray half(int(row.answerMs / 2 * 24) * 2, '\x10');
        live.server.sendEvent(FakeRealtimeServer::audioDelta(QStringLiteral("item_1"), 0, half));
        live.server.sendEvent(FakeRealtimeServer::audioDelta(QStringLiteral("item_1"), 0, half));
        // Both halves must be queued before the clock jumps. A half arriving later would begin to
        // play at the new time and shift the position that was heard.
        ASSERT_TRUE(eventually([&] { return audio.queuedMs() >= row.answerMs; }));
        clock = began + row.speechAtMs;
        live.server.sendEvent(FakeRealtimeServer::speechStarted());
        // Events are handled in order: once the transcript after it is in, the speech was handled,
        // and the text sent afterwards reaches the service behind any truncation.
        live.server.sendEvent(FakeRealtimeServer::userTranscript(QStringLiteral("wait")));
        ASSERT_TRUE(eventually([&] { return state.lines()->count() == 1; }));
        // Sent over the same socket as a truncation would be. Once the server has seen its
        // response.create, a missing truncation is really missing and not just late.
        state.voiceForTesting()->sendText(QStringLiteral("fence"));
        ASSERT_TRUE(eventually([&] { return !live.server.eventsOfType("response.create").isEmpty(); }));

        const auto truncations = live.server.eventsOfType("conversation.item.truncate");
        if (row.truncatedAt) {
            // Exactly one: the answer came in two chunks of the same item, and the cut applies to
            // the item, not to each chunk.
            ASSERT_EQ(truncations.size(), 1);
            EXPECT_EQ(truncations[0]["item_id"], QStringLiteral("item_1"));
            EXPECT_EQ(truncations[0]["audio_end_ms"].toInt(), *row.truncatedAt);
        } else {
            // The message is put together only when the check fails, that is when there is at
            // least one truncation to read, so taking the first one is fine.
            EXPECT_TRUE(truncations.isEmpty()) << "cut at " << truncations[0]["audio_end_ms"].toInt();
        }
        EXPECT_EQ(state.phaseKind(), PhaseKind::Live);
    }
}

// The call drops while the tutor is consulted: the consultation finishes and keeps what it left,
// and its answer does not reach the conversation the learner opens meanwhile.
TEST(AppStateTalk, ADropDuringAConsultationKeepsItsEditAndSendsNothingToTheNextCall)
{
    const json edit = { { "kind", "propose_edit" }, { "file_path", "src/a.py" },
        { "range", { { "start_line", 3 }, { "end_line", 3 } } }, { "message", "Return the total." },
        { "new_text", "return total" } };
    // The delay of 800 ms keeps the consultation open while the call drops and the next one is
    // opened. It carries an edit because that is what must survive the drop.
    json slowTurn = { { "status", 200 },
        { "body",
            { { "id", "22222222-2222-4222-8222-222222222222" }, { "session_id", kHeldSessionId },
                { "status", "completed" }, { "tool_requests", json::array() }, { "reply", "May I?" },
                { "notes", "" }, { "actions", json::array({ edit }) }, { "annotations", json::array() },
                { "created_at", "2026-01-01T00:00:00Z" } } },
        { "delay_ms", 800 } };
    LiveRig live;
    json realtime = json::array({ credentialsAnswer(live.server) });
    ASSERT_TRUE(live.boot({}, realtime, {}, json::array({ slowTurn })));
    AppState &state = *live.state;
    state.setSessionForTesting(heldSession());
    runTask(state.toggleListeningForTesting());
    ASSERT_EQ(state.phaseKind(), PhaseKind::Live);
    ASSERT_TRUE(eventually([&] { return live.server.connectionCount() == 1 && live.server.current().socket; }));

    // The service asks for the tool through a finished response. The call id c1 belongs to this
    // connection alone, so an answer to it would mean nothing to the next one.
    live.server.sendEvent(FakeRealtimeServer::responseDone(
        { { { "call_id", "c1" }, { "name", "consult_tutor" }, { "arguments", R"({"question":"why?"})" } } }));
    ASSERT_TRUE(eventually([&] { return state.consulting(); }));
    // 1011 is the WebSocket code for an error on the server's side, so this end counts as a drop,
    // unlike the learner's own end with 1000.
    live.server.close(1011);
    ASSERT_TRUE(eventually([&] { return state.phaseKind() == PhaseKind::Idle; }));
    EXPECT_EQ(state.noticeText(), en.callDropped);

    // A new conversation while the consultation still runs.
    runTask(state.toggleListeningForTesting());
    ASSERT_EQ(state.phaseKind(), PhaseKind::Live);
    ASSERT_TRUE(eventually([&] { return live.server.connectionCount() == 2 && live.server.current().socket; }));
    // The limit is well above the turn's 800 ms. The short spin after it leaves time for a wrongly
    // sent answer to reach the server before the events are read.
    ASSERT_TRUE(eventually([&] { return !state.consulting(); }, 5s));
    spin(200ms);

    // The edit comes from the consultation of the dropped call: its result is kept in the state
    // although there is no longer a conversation to tell.
    ASSERT_TRUE(state.hasPendingEdit());
    EXPECT_EQ(state.pendingEdit()->action.filePath, "src/a.py");
    EXPECT_EQ(state.phaseKind(), PhaseKind::Live);
    // Both connections are searched. Answering a tool call takes a function_call_output item and a
    // response.create to make the model speak, and neither may appear on the old call or the new
    // one.
    for (int i = 0; i < live.server.connectionCount(); ++i) {
        SCOPED_TRACE(i);
        for (const QJsonObject &event : live.server.connection(i).events) {
            EXPECT_NE(event.value("type").toString(), QStringLiteral("response.create"));
            EXPECT_NE(event.value("item").toObject().value("type").toString(), QStringLiteral("function_call_output"));
        }
    }
}

// With voice_not_configured the talk action goes on to the local recognizer. Both rows end idle
// with the fallback's own notice, never with the backend's "no voice" text.
TEST(AppStateTalk, FallbackWhenVoiceIsNotConfigured)
{
    struct Row
    {
        const char *name;
        AppLanguage language;
        bool microphone;
        QString notice;
    };
    const Row rows[] = {
        { "microphone refused: the denied text", AppLanguage::english, false, en.fallbackDenied },
        { "Spanish: the recognizer is English only", AppLanguage::spanish, true, es.fallbackUnavailable },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LiveRig live;
        int checks = 0;
        // Null while boot runs, because the callback is set up before the state exists. From then
        // on it lets the callback press the talk button again at the worst moment.
        AppState *seen = nullptr;
        ASSERT_TRUE(live.boot({}, json::array({ errorAnswer(503, "voice_not_configured", "no voice") }),
            [&](AppState::Options &options) {
                // In the Spanish row the microphone would be granted, so a refusal cannot be the
                // reason for its notice: the language alone rules the recognizer out.
                options.listenerOptions.microphone = [&, grant = row.microphone] {
                    ++checks;
                    // A talk action while the recognizer starts is ignored.
                    if (seen)
                        seen->toggleListening();
                    return grant;
                };
            }));
        AppState &state = *live.state;
        seen = &state;
        state.setLanguage(row.language);
        runTask(state.toggleListeningForTesting());
        spin(100ms);
        EXPECT_EQ(state.phaseKind(), PhaseKind::Idle);
        EXPECT_EQ(state.noticeText(), row.notice);
        // A single "realtime" shows that the talk action made from inside the microphone check did
        // not begin another start.
        EXPECT_EQ(routesOf(live.requests()), (std::vector<std::string> { "sessions", "realtime" }));
        // At most one, not exactly one: a language the recognizer cannot handle may be turned away
        // before the microphone is asked. Two would mean that the nested action got through.
        EXPECT_LE(checks, 1);
    }
}

// A state showing a preview scene has no client here, yet canTalk() holds in each phase tried,
// including those in which a real talk action does nothing.
TEST(AppStateTalk, ASampleStateMayAlwaysTalk)
{
    Rig rig;
    auto state = rig.make();
    state->applyPreview(AppState::PreviewScene::noEditor, false);
    for (const PhaseKind kind : { PhaseKind::Starting, PhaseKind::NeedsAPIKey, PhaseKind::Listening,
             PhaseKind::Thinking, PhaseKind::Idle }) {
        state->setPhase(Phase::of(kind));
        EXPECT_TRUE(state->canTalk()) << int(kind);
    }
}

// --- the voice model's calls --------------------------------------------------------------------

RealtimeProtocol::FunctionCall call(const QString &name, const QString &arguments = QStringLiteral("{}"))
{
    // The tests hand this call straight to the voice client's callback, so the answer comes back
    // as the task's result and no socket is needed. The fixed id plays no part in the answers
    // checked here.
    RealtimeProtocol::FunctionCall made;
    made.callID = QStringLiteral("call_1");
    made.name = name;
    made.arguments = arguments;
    return made;
}

// The session and the client are there, so a turn could be asked. That no request goes out is
// therefore due to the check of the call alone.
TEST(AppStateVoiceTools, UnusableQuestionsAndNamesAskNobody)
{
    LiveRig live;
    ASSERT_TRUE(live.boot({}, {}));
    AppState &state = *live.state;
    state.setSessionForTesting(heldSession());
    RealtimeVoice &voice = *state.voiceForTesting();
    const QString missing = vantle::VoiceToolAnswer::questionMissingAnswer();
    const QString unknown = QStringLiteral(R"({"error":"Unknown tool."})");
    // The arguments must be a JSON object whose question is a string with something other than
    // white space in it. The seventh row decodes to a space, a line break and the wide space
    // U+3000, and still counts as missing. Names are matched exactly: a capital letter or a
    // trailing space makes the tool unknown, even with a good question.
    const std::pair<RealtimeProtocol::FunctionCall, QString> rows[] = {
        { call("consult_tutor", "not json"), missing },
        { call("consult_tutor", "[]"), missing },
        { call("consult_tutor", "\"q\""), missing },
        { call("consult_tutor", "{}"), missing },
        { call("consult_tutor", R"({"question":5})"), missing },
        { call("consult_tutor", R"({"question":null})"), missing },
        { call("consult_tutor", "{\"question\":\" \\n\\u3000\"}"), missing },
        { call("Consult_tutor", R"({"question":"why?"})"), unknown },
        { call("consult_tutor ", R"({"question":"why?"})"), unknown },
        { call("", R"({"question":"why?"})"), unknown },
    };
    for (const auto &[made, answer] : rows) {
        SCOPED_TRACE((made.name + QLatin1Char(' ') + made.arguments).toStdString());
        EXPECT_EQ(runTask(voice.onToolCall(made)), answer);
    }
    EXPECT_EQ(routesOf(live.requests()), std::vector<std::string> {}) << "no turn was asked";
    EXPECT_EQ(state.lines()->count(), 0);
    EXPECT_FALSE(state.hasNotice());
}

// Checks the full text handed back to the voice model. A consultation must not show itself in the
// app: the phase stays Live, and neither a transcript line nor a notice appears, not even when the
// turn fails.
TEST(AppStateVoiceTools, AConsultationIsAnsweredFromItsTurnAndTheStateOfNow)
{
    const json edit = { { "kind", "propose_edit" }, { "file_path", "src/a.py" },
        { "range", { { "start_line", 3 }, { "end_line", 3 } } }, { "message", "Return the total." },
        { "new_text", "return total" } };
    struct Row
    {
        const char *name;
        json turns;
        QString question; // the arguments' question
        AppLanguage language;
        QString answer;
        std::string utterance; // what the backend was asked; empty: not checked
    };
    // Shows that trimming comes before cutting: trimmed first, 4000 letters remain. Cut first, the
    // two leading spaces would take up room and leave just 3998.
    const QString longQuestion = QStringLiteral("  ") + QString(5000, QLatin1Char('a')) + QStringLiteral("\n");
    // Answers are compared as strings, so the alphabetical order of the keys matters. pending_edit
    // appears only when the turn left an edit, its summary being the edit's message. The Spanish
    // row expects the English text because the reader is the model, not the learner.
    const Row rows[] = {
        { "plain turn: exactly the four keys", json::array({ turnAnswer("Look at line 3.", "hint only") }),
            QStringLiteral(" why?\n"), AppLanguage::english,
            QStringLiteral(R"({"editor_connected":false,"notes":"hint only","project_access":false,"say":"Look at line 3."})"),
            "why?" },
        { "a long question is trimmed and cut", json::array({ turnAnswer("ok", "") }), longQuestion,
            AppLanguage::english,
            QStringLiteral(R"({"editor_connected":false,"notes":"","project_access":false,"say":"ok"})"),
            std::string(4000, 'a') },
        { "a proposed edit is named", json::array({ turnAnswer("May I fix it?", "", json::array({ edit })) }),
            QStringLiteral("fix it"), AppLanguage::english,
            QStringLiteral(R"({"editor_connected":false,"notes":"","pending_edit":{"file":"src/a.py","summary":"Return the total."},"project_access":false,"say":"May I fix it?"})"),
            {} },
        { "an unknown code passes its message", json::array({ errorAnswer(500, "odd_thing", "Something odd.") }),
            QStringLiteral("why?"), AppLanguage::english,
            QStringLiteral(R"({"error":"The tutor could not answer: Something odd."})"), {} },
        { "Spanish learner: the English busy text",
            json::array({ errorAnswer(429, "tutor_rate_limited", "Provider rate limited.") }), QStringLiteral("why?"),
            AppLanguage::spanish,
            QStringLiteral(R"({"error":"The tutor could not answer: )") + en.errTutorBusy + QStringLiteral(R"("})"), {} },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LiveRig live;
        ASSERT_TRUE(live.boot({}, {}, {}, row.turns));
        AppState &state = *live.state;
        state.setLanguage(row.language);
        state.setSessionForTesting(heldSession());
        // Set by hand, with no socket behind it, so that the check below can show that the
        // consultation leaves the phase alone.
        state.setPhase(Phase::of(PhaseKind::Live));
        // Built by the JSON library, because the questions hold line breaks that have to be
        // escaped inside a JSON string.
        const QString arguments = QString::fromUtf8(json { { "question", row.question.toStdString() } }.dump().c_str());
        EXPECT_EQ(runTask(state.voiceForTesting()->onToolCall(call("consult_tutor", arguments))), row.answer);
        EXPECT_EQ(state.phaseKind(), PhaseKind::Live);
        EXPECT_EQ(state.lines()->count(), 0) << "what the model says arrives through its transcripts";
        EXPECT_FALSE(state.hasNotice());
        if (!row.utterance.empty()) {
            const auto requests = live.requests();
            // One request and no "sessions" before it: the consultation uses the session already
            // held.
            ASSERT_EQ(routesOf(requests), std::vector<std::string> { "turns" });
            const json body = json::parse(requests[0].value("body", ""), nullptr, false);
            EXPECT_EQ(body.value("utterance", ""), row.utterance);
        }
    }
}

// Discarding needs neither a client nor usable arguments. It gives the same answer whether or not
// an edit was there, so the model can repeat the call without harm.
TEST(AppStateVoiceTools, DiscardClearsThroughTheSetterEvenWithNothingPending)
{
    Rig rig;
    auto state = rig.make();
    QSignalSpy edits(state.get(), &AppState::pendingEditChanged);
    RealtimeVoice &voice = *state->voiceForTesting();
    EXPECT_EQ(runTask(voice.onToolCall(call("discard_pending_edit"))), QStringLiteral(R"({"discarded":true})"));
    // The signal is sent although nothing changed, which shows that the call goes through the
    // setter. Listeners must not take it as proof that an edit was there before.
    EXPECT_EQ(edits.count(), 1);
    state->setPendingEdit(sampleEdit());
    EXPECT_EQ(runTask(voice.onToolCall(call("discard_pending_edit", "garbage"))), QStringLiteral(R"({"discarded":true})"));
    EXPECT_FALSE(state->hasPendingEdit());
}

TEST(AppStateVoiceTools, AFailedConsultationIsAnsweredInEnglish)
{
    // No backend client: the consultation fails at once, whatever it is made of.
    Rig rig;
    auto state = rig.make();
    state->setLanguage(AppLanguage::spanish);
    state->setPhase(Phase::of(PhaseKind::Live));
    const QString answer = runTask(state->voiceForTesting()->onToolCall(call("consult_tutor", R"({"question":"why?"})")));
    // Only the beginning is compared, as the reason after it is not what this test is about.
    // Spanish is set, so the English opening shows that the learner's language is not used for the
    // model.
    EXPECT_TRUE(answer.startsWith(QStringLiteral(R"({"error":"The tutor could not answer: )"))) << answer.toStdString();
    EXPECT_EQ(state->phaseKind(), PhaseKind::Live);
    EXPECT_EQ(state->lines()->count(), 0);
    EXPECT_FALSE(state->hasNotice());
}

// Applying has two conditions, each with its own reason: an edit must be pending, and the learner
// must have spoken since it was proposed. A refusal keeps the edit, so it can still be applied
// after the answer.
TEST(AppStateVoiceTools, ApplyWithNothingPendingGivesItsReason)
{
    Rig rig;
    auto state = rig.make();
    EXPECT_EQ(runTask(state->voiceForTesting()->onToolCall(call("apply_pending_edit"))),
        QStringLiteral(R"({"applied":false,"reason":"There is no pending edit."})"));
    state->setPendingEdit(sampleEdit());
    EXPECT_EQ(runTask(state->voiceForTesting()->onToolCall(call("apply_pending_edit"))),
        QStringLiteral(R"({"applied":false,"reason":"The learner has not answered yet. Ask them if you may edit the file, then wait for their answer."})"));
    EXPECT_TRUE(state->hasPendingEdit());
    // The first speech after the proposal marks the edit as answered. The second one must neither
    // take the mark back nor drop the edit.
    state->voiceForTesting()->onSpeechStarted();
    state->voiceForTesting()->onSpeechStarted();
    ASSERT_TRUE(state->hasPendingEdit());
    EXPECT_TRUE(state->pendingEdit()->learnerSpokeAfter);
}

} // namespace
