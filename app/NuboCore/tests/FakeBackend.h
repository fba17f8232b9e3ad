#pragma once
// Helpers for tests that run the fake backend program (testing/fake_backend) as a real child.

#include <NuboCore/BackendClient.h>
#include <NuboCore/BackendProcess.h>
#include <NuboCore/ListenerOwner.h>

#include "TaskWait.h"

#include <ProcessTesting.h>

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

inline QString fakeBackendPath()
{
    return QStringLiteral(NUBO_FAKE_BACKEND);
}

// The JSON lines the fake wrote to FAKE_BACKEND_RECORD.
inline std::vector<nlohmann::json> recordedLines(const QString &path)
{
    std::vector<nlohmann::json> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            lines.push_back(nlohmann::json::parse(line.toStdString(), nullptr, false));
    }
    return lines;
}

inline std::vector<nlohmann::json> recordedEvents(const QString &path, const std::string &event)
{
    std::vector<nlohmann::json> out;
    for (auto &line : recordedLines(path)) {
        if (line.value("event", "") == event)
            out.push_back(line);
    }
    return out;
}

inline void sleepFor(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls until `predicate` holds or `limit` has passed, spinning the event loop.
template<class Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!predicate()) {
        if (elapsed.elapsed() > limit.count())
            return false;
        sleepFor(std::chrono::milliseconds(10));
    }
    return true;
}

inline bool waitHealthy(const nubo::BackendClient &client, int attempts = 100)
{
    for (int i = 0; i < attempts; ++i) {
        if (await(client.isHealthy()))
            return true;
        sleepFor(std::chrono::milliseconds(20));
    }
    return false;
}

const QString kTestToken = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// One fake backend child in its own support folder, started with a script.
struct FakeBackendRun
{
    QTemporaryDir dir;
    QString support = dir.path() + QStringLiteral("/Vantle");
    QString record = dir.path() + QStringLiteral("/record.jsonl");
    std::unique_ptr<nubo::BackendProcess> process;

    explicit FakeBackendRun(const std::string &script = {}, nubo::BackendProcess::Timing timing = {})
    {
        ScopedEnvironment environment { { "FAKE_BACKEND_RECORD", QFile::encodeName(record) },
            { "FAKE_BACKEND_SCRIPT", QByteArray::fromStdString(script) } };
        process = std::make_unique<nubo::BackendProcess>(fakeBackendPath(), support, timing);
        await(process->start(kTestToken, QStringLiteral("sk-test-key-abcdefghijklmnop")));
    }

    nubo::BackendClient client(nubo::BackendClient::Timeouts timeouts = {}) const
    {
        nubo::BackendClient client(process->port(), kTestToken, timeouts);
        client.expectListenerOwnedBy(process->pid());
        return client;
    }

    // Until the child listens on its port.
    bool waitListening() const
    {
        return eventually(
            [&] { return nubo::ListenerOwner::listenerBelongsTo(process->pid(), process->port()); });
    }

    std::vector<nlohmann::json> requests() const { return recordedEvents(record, "request"); }
};

} // namespace testsupport
