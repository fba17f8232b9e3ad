// Prints, for this machine and this run, medians over several rounds:
//  (a) AppState::boot to idle (device token, editor bridge, file key store, real nubo-backend and
//      its readiness wait), as a ratio to a bare BackendProcess start plus a health poll with the
//      same pause after each miss;
//  (b) AppState::saveAPIKey to idle (key write, backend restart, readiness wait), as a ratio to a
//      bare launcher restart (stop, start) plus the same poll;
//  and (a) once more with the desktop keyring when one answers. BOOT_BENCH_PROBE=1 also prints the
//  state's own share (boot and save with no backend program), to tell it from the launcher's.
#include "state/AppState.h"

#include <RunTask.h>

#include <NuboCore/BackendClient.h>
#include <NuboCore/BackendProcess.h>
#include <NuboCore/KeyStore.h>

#include <QApplication>
#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
const QString kKey = QStringLiteral("sk-bench-abcdefghijklmnopqrstuvwxyz");
constexpr int kRounds = 7;
// The bare poll and AppState get the same pause, so both round up alike. A backend that is ready
// 130 ms after the first poll is noticed at about 200 ms on either side.
const std::chrono::milliseconds kPause { 100 };

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double since(Clock::time_point begin)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// The first poll comes at once and the pause follows only a miss, so a backend that is already up
// costs one request. The loop gives up after 50 misses, about 5 seconds of pauses plus the
// requests themselves.
QCoro::Task<void> pollHealthy(quint16 port)
{
    nubo::BackendClient client(port, kToken);
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (co_await client.isHealthy())
            co_return;
        co_await QCoro::sleepFor(kPause);
    }
}

// The baseline: the launcher and the poll alone, nothing of the state.
struct Bare
{
    double start = 0;
    double restart = 0;
};

// The second start() is made on a process that is already running, which makes it the restart that
// saveAPIKey is compared with. The port is read again after it, so the poll follows the backend if
// the number changed.
Bare bareLauncher()
{
    QTemporaryDir dir;
    nubo::BackendProcess process(QStringLiteral(NUBO_REAL_BACKEND), dir.path() + QStringLiteral("/Vantle"));
    Bare bare;
    auto begin = Clock::now();
    runTask(process.start(kToken, kKey));
    runTask(pollHealthy(process.port()));
    bare.start = since(begin);
    begin = Clock::now();
    runTask(process.start(kToken, kKey));
    runTask(pollHealthy(process.port()));
    bare.restart = since(begin);
    // Runs after both times are taken, so shutting down is in neither of them.
    process.stopBlocking();
    return bare;
}

struct Measured
{
    double boot = 0;
    double save = 0;
    bool idle = false;
};

// Builds a new AppState each time but borrows the store, which must outlive the call and should
// already hold a key, so that boot is measured as for a learner who has finished setup.
Measured stateRound(nubo::KeyStore &store, const QString &support)
{
    vantle::AppState::Options options;
    options.settings = std::make_shared<vantle::MemorySettingsStore>();
    options.supportDirectory = support;
    options.keyStore = &store;
    options.bridgePort = nubo::BackendProcess::freeLoopbackPort();
    options.locateProgram = [] { return QStringLiteral(NUBO_REAL_BACKEND); };
    options.healthPause = kPause;
    // Constructed before the clock starts: boot covers the boot() task alone.
    vantle::AppState state(options);
    Measured measured;
    auto begin = Clock::now();
    runTask(state.boot());
    measured.boot = since(begin);
    // Idle is checked after boot and again after the save, and both must hold. A state that
    // stopped early in another phase would otherwise pass for a very fast one.
    measured.idle = state.phaseKind() == vantle::PhaseKind::Idle;
    begin = Clock::now();
    runTask(state.saveAPIKey(kKey));
    measured.save = since(begin);
    measured.idle = measured.idle && state.phaseKind() == vantle::PhaseKind::Idle;
    state.shutdown();
    return measured;
}

void report(const char *name, double value, double baseline)
{
    std::printf("%-48s %9.1f ms   baseline %9.1f ms   ratio %5.2f\n", name, value, baseline, value / baseline);
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so the default has to be set
    // before that. A value the user has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<double> bareStart, bareRestart, boot, save;
    for (int round = 0; round < kRounds; ++round) {
        // The baseline is measured in the same round as the state, so that slow drift of the
        // machine affects both sides of the ratio.
        const Bare bare = bareLauncher();
        bareStart.push_back(bare.start);
        bareRestart.push_back(bare.restart);
        QTemporaryDir dir;
        // With no keyring and false as the last argument, this store works on the JSON file in the
        // round's own temporary directory.
        nubo::KeyStore store(nullptr, dir.path() + QStringLiteral("/api-keys.json"), false);
        runTask(store.save(nubo::APIKeys { kKey }));
        const Measured measured = stateRound(store, dir.path() + QStringLiteral("/Vantle"));
        if (!measured.idle) {
            std::fprintf(stderr, "boot_bench: the state did not reach idle\n");
            return 1;
        }
        boot.push_back(measured.boot);
        save.push_back(measured.save);
    }
    if (qEnvironmentVariableIsSet("BOOT_BENCH_PROBE")) {
        // Each of the three runs is printed by itself, with no median. The local boot is one time
        // in milliseconds and hides the vector of the same name.
        for (int i = 0; i < 3; ++i) {
            QTemporaryDir dir;
            nubo::KeyStore store(nullptr, dir.path() + QStringLiteral("/api-keys.json"), false);
            runTask(store.save(nubo::APIKeys { kKey }));
            vantle::AppState::Options options;
            options.supportDirectory = dir.path() + QStringLiteral("/Vantle");
            options.keyStore = &store;
            options.bridgePort = nubo::BackendProcess::freeLoopbackPort();
            options.locateProgram = [] { return QString(); };
            vantle::AppState state(options);
            auto begin = Clock::now();
            runTask(state.boot());
            const double boot = since(begin);
            begin = Clock::now();
            runTask(state.saveAPIKey(kKey));
            std::printf("probe: boot without backend %.1f ms, save without backend %.1f ms\n", boot, since(begin));
        }
    }
    // The cast gives the count the 64-bit type that %lld expects, whatever type the chrono library
    // uses for it.
    std::printf("boot_bench: medians of %d rounds, health pause %lld ms\n", kRounds, qint64(kPause.count()));
    report("(a) boot to idle, file key store", median(boot), median(bareStart));
    report("(b) saveAPIKey to idle, file key store", median(save), median(bareRestart));

    // One store and one directory serve the three keyring rounds, unlike the file rounds, which
    // get new ones each time.
    QTemporaryDir dir;
    nubo::KeyStore keyring(nubo::makeSecretServiceKeyring(QStringLiteral("VantleBench"), QStringLiteral("api-keys")),
        dir.path() + QStringLiteral("/api-keys.json"), true);
    // The store is asked which backend it settled on, because requesting a keyring does not mean
    // that one answers.
    if (keyring.backend() == nubo::KeyStore::Backend::Keyring) {
        runTask(keyring.save(nubo::APIKeys { kKey }));
        std::vector<double> keyringBoot;
        for (int round = 0; round < 3; ++round)
            keyringBoot.push_back(stateRound(keyring, dir.path() + QStringLiteral("/Vantle")).boot);
        // The keyring entry is not in the temporary directory and would outlast the run, so the
        // bench key is overwritten with an empty set of keys.
        runTask(keyring.save(nubo::APIKeys {}));
        // The baseline is the one from the first loop, so the machine may have drifted a little
        // more between the two than in the file case.
        report("(a) boot to idle, desktop keyring", median(keyringBoot), median(bareStart));
    } else {
        std::printf("(a) with the desktop keyring: no keyring answers here\n");
    }
    return 0;
}
