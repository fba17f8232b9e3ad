// test-label: qt
// A backend child that ends without the app asking: started again with the stored key, given up on
// after too many ends in a short time, and never confused with a stop the app asked for.
#include "ConsultRig.h"
#include "LiveVoiceRig.h"

#include "text/Strings.h"

#include "WarningCapture.h"

#include <fake_provider.h>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstdio>

#include <signal.h>

using testsupport::WarningCapture;
using vantle::AppState;
using vantle::Phase;
using vantle::PhaseKind;
using vantle::Strings;
using namespace staterig;
namespace provider = nubo::testing;
namespace consult = consultrig;

namespace {

const Strings &en = Strings::english();

// Every phase the state takes from now on.
struct PhaseLog
{
    std::vector<Phase> phases;
    explicit PhaseLog(AppState &state)
    {
        QObject::connect(
            &state, &AppState::phaseChanged, &state, [this, &state] { phases.push_back(state.phase()); });
    }
    int count(const Phase &phase) const { return int(std::count(phases.begin(), phases.end(), phase)); }
    std::vector<PhaseKind> kinds() const
    {
        std::vector<PhaseKind> out;
        for (const Phase &phase : phases)
            out.push_back(phase.kind);
        return out;
    }
};

// A child other than `old` serves the state through a live client, and the restart is over.
bool servedByANewChild(AppState &state, qint64 old, std::chrono::milliseconds limit = 30s)
{
    return eventually(
        [&] {
            nubo::BackendProcess *backend = state.backendForTesting();
            return backend && backend->isRunning() && backend->pid() != old && state.hasClientForTesting()
                && !state.clientRevokedForTesting() && state.phaseKind() != PhaseKind::Starting;
        },
        limit);
}

void kill9(AppState &state)
{
    ASSERT_GT(state.backendForTesting()->pid(), 0);
    ASSERT_TRUE(testsupport::signalProcess(state.backendForTesting()->pid(), SIGKILL));
}

#ifdef NUBO_REAL_BACKEND

// The real backend program on a fake provider, with a state of its own.
struct RealRig
{
    provider::FakeProvider fake;
    std::unique_ptr<ScopedEnv> env;
    consult::Consult c;

    bool boot()
    {
        env = std::make_unique<ScopedEnv>();
        env->set("NUBO_OPENAI_BASE_URL", QByteArray::fromStdString(fake.baseUrl() + "/"));
        fake.setDefault(provider::Route::Responses,
            { 200, provider::replies::completed(provider::replies::replyObject("Look at line 2.")) });
        c.rig.program = QStringLiteral(NUBO_REAL_BACKEND);
        return c.boot(consult::Json::object(), /*withPeer=*/false);
    }
    AppState &state() { return *c.state; }
};

TEST(AppStateBackendRestart, AKilledBackendComesBackAndAnswersTheNextQuestion)
{
    for (const bool duringAQuestion : { false, true }) {
        SCOPED_TRACE(duringAQuestion ? "during a question" : "idle");
        RealRig r;
        if (duringAQuestion) {
            provider::ScriptedReply slow { 200,
                provider::replies::completed(provider::replies::replyObject("late")) };
            slow.delay = 5s;
            r.fake.enqueue(provider::Route::Responses, slow);
        }
        ASSERT_TRUE(r.boot());
        AppState &state = r.state();
        const qint64 old = state.backendForTesting()->pid();
        const WarningCapture warnings("vantle.state");
        PhaseLog log(state);

        std::optional<QCoro::Task<void>> question;
        if (duringAQuestion) {
            question.emplace(state.sendTyped(QStringLiteral("why?")));
            ASSERT_TRUE(eventually([&] { return r.fake.requests(provider::Route::Responses).size() == 1; }));
        }
        QElapsedTimer sinceKill;
        sinceKill.start();
        kill9(state);
        if (question) {
            runTask(std::move(*question));
            EXPECT_EQ(state.phase(), Phase::failed(en.errUnreachable));
        }
        ASSERT_TRUE(servedByANewChild(state, old));
        EXPECT_FALSE(processAlive(old));

        if (duringAQuestion) {
            EXPECT_EQ(log.count(Phase::failed(en.errUnreachable)), 1) << "the failure is told once";
            EXPECT_EQ(state.phase(), Phase::failed(en.errUnreachable)) << "the restart does not cover it";
        } else {
            EXPECT_EQ(log.kinds(), (std::vector<PhaseKind> { PhaseKind::Starting, PhaseKind::Idle }));
        }
        runTask(state.sendTyped(QStringLiteral("and now?")));
        const qint64 answeredMs = sinceKill.elapsed();
        EXPECT_EQ(state.phaseKind(), PhaseKind::Speaking) << state.phaseMessage().toStdString();
        ASSERT_FALSE(r.c.seams->spoken.empty());
        EXPECT_EQ(r.c.seams->spoken.back().text, QStringLiteral("Look at line 2."));
        EXPECT_LT(answeredMs, 30000);
        std::printf("[ measured ] %s: kill to answered question %lld ms\n",
            duringAQuestion ? "question" : "idle", qint64(answeredMs));
        const auto asked = r.fake.requests(provider::Route::Responses);
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().header("authorization"), "Bearer " + kKey.toStdString()) << "the stored key";

        ASSERT_EQ(warnings.logged().size(), 1) << warnings.joined().toStdString();
        const QString line = warnings.logged().front();
        EXPECT_TRUE(line.contains(QStringLiteral("pid %1").arg(old))) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("signal 9"))) << line.toStdString();
        EXPECT_FALSE(line.contains(kKey)) << line.toStdString();
        EXPECT_FALSE(line.contains(r.c.token())) << line.toStdString();
        state.shutdown();
    }
}

// The default budget, in real time: three restarts, and the fourth end within the minute is given
// up on until the learner saves a key.
TEST(AppStateBackendRestart, AFourthQuickEndIsGivenUpOn)
{
    RealRig r;
    ASSERT_TRUE(r.boot());
    AppState &state = r.state();
    const WarningCapture warnings("vantle.state");
    for (int restart = 1; restart <= 3; ++restart) {
        SCOPED_TRACE(restart);
        const qint64 old = state.backendForTesting()->pid();
        kill9(state);
        ASSERT_TRUE(servedByANewChild(state, old));
        EXPECT_EQ(state.phaseKind(), PhaseKind::Idle);
    }
    const qint64 last = state.backendForTesting()->pid();
    PhaseLog log(state);
    kill9(state);
    ASSERT_TRUE(eventually([&] { return state.phaseKind() == PhaseKind::Failed; }));
    spin(500ms); // a restart would have begun by now
    EXPECT_EQ(state.phase(), Phase::failed(r.c.rig.noResponse(en)));
    EXPECT_EQ(log.kinds(), std::vector<PhaseKind> { PhaseKind::Failed }) << "no start shown";
    EXPECT_FALSE(state.backendForTesting()->isRunning());
    EXPECT_FALSE(processAlive(last));
    EXPECT_FALSE(state.hasClientForTesting());
    EXPECT_FALSE(state.canTalk());
    ASSERT_EQ(warnings.logged().size(), 4) << warnings.joined().toStdString();
    EXPECT_TRUE(warnings.logged().back().contains(QStringLiteral("not started again")));

    // A question typed now fails without covering why.
    runTask(state.sendTyped(QStringLiteral("hello?")));
    EXPECT_EQ(state.phase(), Phase::failed(r.c.rig.noResponse(en)));

    EXPECT_TRUE(runTask(state.saveAPIKey(kKey)));
    EXPECT_EQ(state.phaseKind(), PhaseKind::Idle);
    EXPECT_TRUE(state.hasClientForTesting());
    state.shutdown();
}

#endif

// The window and the count come from the options: ends further apart than the window all restart.
TEST(AppStateBackendRestart, OnlyEndsWithinTheWindowCount)
{
    auto now = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    consult::Consult c;
    c.adjust = [now](AppState::Options &options) {
        options.backendRestarts.limit = 1;
        options.backendRestarts.window = 60s;
        options.backendRestarts.clock = [now] { return *now; };
    };
    ASSERT_TRUE(c.boot(consult::Json::object(), /*withPeer=*/false));
    AppState &state = *c.state;
    const WarningCapture warnings("vantle.state");

    qint64 old = state.backendForTesting()->pid();
    kill9(state);
    ASSERT_TRUE(servedByANewChild(state, old, 10s));
    *now += 61s;

    old = state.backendForTesting()->pid();
    kill9(state);
    ASSERT_TRUE(servedByANewChild(state, old, 10s)) << "the first end is out of the window";
    EXPECT_EQ(state.phaseKind(), PhaseKind::Idle);
    *now += 59s;

    old = state.backendForTesting()->pid();
    kill9(state);
    ASSERT_TRUE(eventually([&] { return state.phaseKind() == PhaseKind::Failed; }));
    EXPECT_EQ(state.phase(), Phase::failed(c.rig.noResponse(en)));
    spin(300ms);
    EXPECT_FALSE(state.backendForTesting()->isRunning());
    EXPECT_EQ(warnings.logged().size(), 3) << warnings.joined().toStdString();
    state.shutdown();
}

// Ends the child four times in quick succession: the first three are replaced by a child that
// answers, the fourth is given up on.
void endFourTimes(AppState &state, const QString &noResponse)
{
    for (int end = 1; end <= 3; ++end) {
        SCOPED_TRACE(end);
        const qint64 old = state.backendForTesting()->pid();
        kill9(state);
        ASSERT_TRUE(servedByANewChild(state, old, 10s)) << "restarted";
        ASSERT_EQ(state.phaseKind(), PhaseKind::Idle);
    }
    kill9(state);
    ASSERT_TRUE(eventually([&] { return state.phaseKind() == PhaseKind::Failed; }));
    spin(500ms); // a restart would have begun by now
    EXPECT_EQ(state.phase(), Phase::failed(noResponse));
    EXPECT_FALSE(state.backendForTesting()->isRunning());
}

// The key save the failure text asks for gives a fresh budget; the restarts after losses never
// do, so four more quick ends are given up on again.
TEST(AppStateBackendRestart, AKeySaveGivesTheRestartsAFreshBudget)
{
    consult::Consult c;
    ASSERT_TRUE(c.boot(consult::Json::object(), /*withPeer=*/false));
    AppState &state = *c.state;
    {
        SCOPED_TRACE("before the key save");
        endFourTimes(state, c.rig.noResponse(en));
    }
    EXPECT_TRUE(runTask(state.saveAPIKey(kKey)));
    EXPECT_EQ(state.phaseKind(), PhaseKind::Idle);
    ASSERT_TRUE(state.hasClientForTesting());
    {
        SCOPED_TRACE("after the key save");
        endFourTimes(state, c.rig.noResponse(en));
    }
    state.shutdown();
}

// A child that another program stops (it ends with a status of its own) is logged with that
// status and started again: only the app's own stops are asked for.
TEST(AppStateBackendRestart, AChildStoppedFromOutsideIsLoggedWithItsStatus)
{
    consult::Consult c;
    ASSERT_TRUE(c.boot(consult::Json::object(), /*withPeer=*/false));
    AppState &state = *c.state;
    const WarningCapture warnings("vantle.state");
    const qint64 old = state.backendForTesting()->pid();
    ASSERT_TRUE(testsupport::signalProcess(old, SIGTERM));
    ASSERT_TRUE(servedByANewChild(state, old, 10s));
    ASSERT_EQ(warnings.logged().size(), 1);
    EXPECT_TRUE(warnings.logged().front().contains(QStringLiteral("exited with status")))
        << warnings.logged().front().toStdString();
    state.shutdown();
}

// The live conversation of the moment ends with the dropped text; the backend comes back.
TEST(AppStateBackendRestart, ALiveConversationEndsWithTheDroppedText)
{
    for (const int limit : { 3, 0 }) {
        SCOPED_TRACE(limit ? "started again" : "given up on");
        LiveRig live;
        ASSERT_TRUE(live.boot(
            {}, {}, [limit](AppState::Options &options) { options.backendRestarts.limit = limit; }));
        AppState &state = *live.state;
        runTask(state.toggleListeningForTesting());
        ASSERT_EQ(state.phaseKind(), PhaseKind::Live);
        ASSERT_TRUE(
            eventually([&] { return live.server.connectionCount() == 1 && live.server.current().socket; }));
        const qint64 old = state.backendForTesting()->pid();

        kill9(state);
        ASSERT_TRUE(eventually([&] { return state.noticeText() == en.callDropped; }));
        EXPECT_FALSE(state.voiceForTesting()->isLive());
        ASSERT_TRUE(eventually([&] { return live.server.current().closed; }));
        if (limit) {
            ASSERT_TRUE(servedByANewChild(state, old, 10s));
            EXPECT_EQ(state.phaseKind(), PhaseKind::Idle);
            EXPECT_TRUE(state.canTalk());
        } else {
            ASSERT_TRUE(eventually([&] { return state.phaseKind() == PhaseKind::Failed; }));
            EXPECT_EQ(state.phase(), Phase::failed(live.rig.noResponse(en)));
        }
        EXPECT_EQ(state.noticeText(), en.callDropped);
        state.shutdown();
    }
}

// Stops the app asks for are not losses: nothing is logged, nothing is started behind them.
TEST(AppStateBackendRestart, StopsTheAppAskedForAreNotLosses)
{
    struct Row
    {
        const char *name;
        std::function<void(consult::Consult &)> act;
        int children; // started after the act
    };
    const Row rows[] = {
        { "a key save",
            [](consult::Consult &c) {
                runTask(c.state->saveAPIKey(QStringLiteral("sk-other-abcdefghijklmnopqrstu")));
            },
            1 },
        { "shutdown", [](consult::Consult &c) { c.state->shutdown(); }, 0 },
        { "an end noticed a moment before the app's own shutdown",
            [](consult::Consult &c) {
                // As when a logout signals both and the app's signal is read a little later.
                QObject::connect(c.state->backendForTesting(), &nubo::BackendProcess::exitedUnexpectedly,
                    c.state.get(),
                    [&c] { QTimer::singleShot(100ms, c.state.get(), [&c] { c.state->shutdown(); }); });
                testsupport::signalProcess(c.state->backendForTesting()->pid(), SIGKILL);
                ASSERT_TRUE(eventually([&] { return c.state->isShuttingDown(); }));
            },
            0 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        consult::Consult c;
        ASSERT_TRUE(c.boot(consult::Json::object(), /*withPeer=*/false));
        const WarningCapture warnings("vantle.state");
        PhaseLog log(*c.state);
        std::vector<qint64> launched { c.state->backendForTesting()->pid() };
        QObject::connect(c.state.get(), &AppState::phaseChanged, c.state.get(), [&] {
            const qint64 pid = c.state->backendForTesting()->pid();
            if (pid && pid != launched.back())
                launched.push_back(pid);
        });
        row.act(c);
        spin(500ms);
        EXPECT_TRUE(warnings.logged().isEmpty()) << warnings.joined().toStdString();
        EXPECT_EQ(int(launched.size()) - 1, row.children);
        if (row.children == 0) {
            EXPECT_TRUE(log.phases.empty()) << "nothing is written after shutdown";
            EXPECT_FALSE(c.state->backendForTesting()->isRunning());
        } else {
            EXPECT_EQ(log.kinds(), (std::vector<PhaseKind> { PhaseKind::Starting, PhaseKind::Idle }));
        }
        c.state->shutdown();
    }
}

} // namespace
