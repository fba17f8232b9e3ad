// test-main: own
// Shutdown or destruction of the state during each wait of boot, a backend start and a key save:
// nothing resumes, no child is left, and nothing touches the state once it is gone.
#include "StateRig.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

using vantle::AppState;
using vantle::PhaseKind;
using namespace staterig;

namespace {

// Each row of a table of waits is run twice, ended once by shutdown() and once by destroying the
// AppState. A row's begin step returns the unfinished coroutine, and its predicate tells when the
// operation has got under way. Phase, notice and child pid are recorded just before the end, the
// held coroutine is then run to completion, and what is left is compared with the record. A second
// test covers a shutdown that comes before boot.
enum class End { Shutdown, Destroy };

struct Situation
{
    const char *name;
    bool useKeyring;
    QByteArray healthyAt;
    QByteArray ignoreSigterm;
    // Sets up the rig, starts the awaited operation, and answers once it is inside its wait.
    std::function<QCoro::Task<void>(Rig &, AppState &)> begin;
    std::function<bool(Rig &, AppState &)> waiting;
};

// After the co_await the wrapper touches nothing of the state, so it can still finish once the
// state is destroyed.
QCoro::Task<void> bootTask(AppState &state)
{
    co_await state.boot();
}

// The key is taken by value so that the coroutine frame owns it across the wait. The save's result
// is dropped, which gives every row the same task type.
QCoro::Task<void> saveTask(AppState &state, QString key)
{
    co_await state.saveAPIKey(std::move(key));
}

TEST(AppStateLifetime, NothingResumesAfterShutdownOrDestruction)
{
    const QString newKey = QStringLiteral("sk-new-abcdefghijklmnopqrstuvw");
    const Situation situations[] = {
        { "boot's key load", true, {}, {},
            [](Rig &rig, AppState &state) {
                rig.keyring->found = true;
                rig.keyring->data = nubo::APIKeys { kKey }.toJson();
                rig.keyring->delay = 300ms;
                return bootTask(state);
            },
            [](Rig &rig, AppState &) { return rig.keyring->reads > 0; } },
        { "the health wait", false, "never", {},
            [](Rig &rig, AppState &state) {
                EXPECT_TRUE(rig.storeKey(kKey));
                return bootTask(state);
            },
            [](Rig &, AppState &state) { return state.backendForTesting() && state.backendForTesting()->isRunning(); } },
        { "a restart's wait for the old child", false, {}, "1",
            [newKey](Rig &rig, AppState &state) {
                EXPECT_TRUE(rig.storeKey(kKey));
                // Boot has to reach Idle first, so that the save finds a running child to replace.
                // That child ignores SIGTERM, which stretches the wait for it to go.
                runTask(bootTask(state));
                EXPECT_EQ(state.phaseKind(), PhaseKind::Idle);
                return saveTask(state, newKey);
            },
            [](Rig &, AppState &state) { return state.phaseKind() == PhaseKind::Starting; } },
        { "a key save's write", true, {}, {},
            [newKey](Rig &rig, AppState &state) {
                // Nothing observable marks this wait, so the row's predicate is true at once and
                // the 300 ms delay has to outlast the 50 ms spin in the loop.
                rig.keyring->delay = 300ms;
                return saveTask(state, newKey);
            },
            [](Rig &, AppState &) { return true; } },
    };
    for (const Situation &situation : situations) {
        for (const End end : { End::Shutdown, End::Destroy }) {
            SCOPED_TRACE(std::string(situation.name) + (end == End::Shutdown ? ", shutdown" : ", destroyed"));
            // Set before the rig and the state exist, so that a backend they start inherits it.
            ScopedEnv env { { "FAKE_BACKEND_HEALTHY_AT", situation.healthyAt },
                { "FAKE_BACKEND_IGNORE_SIGTERM", situation.ignoreSigterm } };
            Rig rig(situation.useKeyring);
            auto state = rig.make();
            QCoro::Task<void> task = situation.begin(rig, *state);
            ASSERT_TRUE(eventually([&] { return situation.waiting(rig, *state); }));
            spin(50ms);
            // Read now because a destroyed state can no longer be asked; 0 means there is no
            // backend at this moment.
            const qint64 child = state->backendForTesting() ? state->backendForTesting()->pid() : 0;
            const vantle::Phase phase = state->phase();
            const bool hadNotice = state->hasNotice();
            const QString pidFile = rig.support + "/backend.pid";
            if (end == End::Shutdown)
                state->shutdown();
            else
                state.reset();
            runTask(std::move(task));
            // The keyring answers after 300 ms and 50 ms were spent before the end, so 400 ms more
            // covers its late reply.
            spin(400ms); // whatever was still waiting has had its turn
            EXPECT_FALSE(processAlive(child));
            EXPECT_FALSE(QFile::exists(pidFile));
            if (state) {
                EXPECT_EQ(state->phase(), phase);
                EXPECT_EQ(state->hasNotice(), hadNotice);
                EXPECT_FALSE(state->backendForTesting() && state->backendForTesting()->isRunning());
                state->shutdown(); // a second time: harmless
            }
        }
    }
}

TEST(AppStateLifetime, ShutdownBeforeBootAndBootAfterShutdown)
{
    Rig rig;
    // With a key stored, a missing key cannot be why boot starts no backend.
    ASSERT_TRUE(rig.storeKey(kKey));
    auto state = rig.make();
    state->shutdown();
    state->shutdown();
    runTask(state->boot());
    EXPECT_EQ(state->phaseKind(), PhaseKind::Starting);
    EXPECT_EQ(state->bridge(), nullptr);
    EXPECT_EQ(state->backendForTesting(), nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform when constructed. A platform already
    // named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
