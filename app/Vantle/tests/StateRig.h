#pragma once
// A state of its own per test: own support folder, settings in memory, own key store, a free
// bridge port, the fake backend program and fake voice audio.

#include "state/AppState.h"
#include "text/Strings.h"
#include "views/rules/ShownPath.h"

#include <FakeVoiceAudio.h>
#include <ProcessTesting.h>
#include <RunTask.h>

#include <NuboCore/BackendProcess.h>
#include <NuboCore/KeyStore.h>
#include <NuboCore/KeyringStore.h>

#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <memory>

namespace staterig {

using namespace std::chrono_literals;

inline void spin(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

template<class Predicate> bool eventually(Predicate predicate, std::chrono::milliseconds limit = 10s)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!predicate()) {
        if (elapsed.elapsed() > limit.count())
            return false;
        spin(10ms);
    }
    return true;
}

// A keyring in memory whose every call answers after `delay`.
class SlowKeyring final : public nubo::KeyringStore
{
public:
    struct Shared
    {
        QByteArray data;
        bool found = false;
        bool refuseWrites = false;
        std::chrono::milliseconds delay { 0 };
        int reads = 0;
    };
    explicit SlowKeyring(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) { }
    bool available() override { return true; }
    QCoro::Task<Read> read() override
    {
        auto shared = shared_;
        ++shared->reads;
        co_await QCoro::sleepFor(shared->delay);
        co_return shared->found ? Read { Status::Found, shared->data } : Read { Status::NotFound, {} };
    }
    QCoro::Task<bool> write(QByteArray data) override
    {
        auto shared = shared_;
        co_await QCoro::sleepFor(shared->delay);
        if (shared->refuseWrites)
            co_return false;
        shared->data = data;
        shared->found = true;
        co_return true;
    }
    QCoro::Task<bool> remove() override
    {
        auto shared = shared_;
        co_await QCoro::sleepFor(shared->delay);
        shared->found = false;
        co_return true;
    }

private:
    std::shared_ptr<Shared> shared_;
};

struct Rig
{
    QTemporaryDir dir;
    QString support = dir.path() + QStringLiteral("/Vantle");
    std::shared_ptr<vantle::MemorySettingsStore> settings = std::make_shared<vantle::MemorySettingsStore>();
    std::shared_ptr<SlowKeyring::Shared> keyring = std::make_shared<SlowKeyring::Shared>();
    // With `useKeyring` false the key lives in the private file alone.
    std::unique_ptr<nubo::KeyStore> keys;
    QString program = QStringLiteral(NUBO_FAKE_BACKEND);
    FakeVoiceAudio *audio = nullptr; // made at the voice's first start

    explicit Rig(bool useKeyring = false)
        : keys(std::make_unique<nubo::KeyStore>(
              std::make_unique<SlowKeyring>(keyring), dir.path() + QStringLiteral("/keys/api-keys.json"), useKeyring))
    { }

    vantle::AppState::Options options()
    {
        vantle::AppState::Options options;
        options.settings = settings;
        options.supportDirectory = support;
        options.keyStore = keys.get();
        options.bridgePort = nubo::BackendProcess::freeLoopbackPort();
        options.locateProgram = [this] { return program; };
        options.backendTiming.stopGrace = 500ms;
        options.backendTiming.killWait = 2s;
        options.healthPause = 20ms;
        options.voiceAudio = [this] {
            auto made = std::make_unique<FakeVoiceAudio>();
            audio = made.get();
            return made;
        };
        return options;
    }

    std::unique_ptr<vantle::AppState> make() { return std::make_unique<vantle::AppState>(options()); }

    // The failure of a backend that does not answer, as the rig's support folder gives it.
    QString noResponse(const vantle::Strings &strings) const
    {
        return strings.backendNoResponse(vantle::shownPath(support));
    }

    bool storeKey(const QString &key) { return runTask(keys->save(nubo::APIKeys { key })); }
};

using testsupport::processAlive;
using ScopedEnv = testsupport::ScopedEnvironment;

// The child's environment entries, "NAME=value".
inline QList<QByteArray> environmentOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().split('\0');
}

inline QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A process's handler for the signal is in place once the kernel says the process catches it.
inline bool catchesSignal(qint64 pid, int signal)
{
    for (const QByteArray &line : fileContents(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

inline const QString kKey = QStringLiteral("sk-test-abcdefghijklmnopqrstuvwxyz");

} // namespace staterig
