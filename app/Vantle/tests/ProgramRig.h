#pragma once
// The `vantle` program run as the learner starts it, for the program tests: one learner's folders
// (data, config, runtime) of the test's own, and a run of the built program over the fake backend.
// Each test process, and every program it starts, has a network of its own: the program listens
// on its fixed editor port whatever else on the machine holds it.
#include "StateRig.h"
#include "XTools.h"

#include <NuboCore/KeyStore.h>

#include <PrivateNetwork.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <utility>
#include <vector>

namespace programrig {

using namespace staterig;

// The folders of one learner, and what the fake backend of their runs records.
struct Home
{
    QTemporaryDir dir;
    QString data = dir.path() + "/data";
    QString config = dir.path() + "/config";
    QString runtime = dir.path() + "/runtime";
    QString support = data + "/Vantle";
    QString record = dir.path() + "/backend-record.jsonl";
    QString settingsFile = config + "/Vantle/settings.json";

    Home()
    {
        QDir().mkpath(config);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The key in the private file: the runs see no keyring.
    void storeKey()
    {
        ASSERT_TRUE(nubo::KeyStore::saveFile(nubo::APIKeys { kKey }, support + "/api-keys.json"));
    }
    void writeSettings(const QByteArray &json)
    {
        QDir().mkpath(QFileInfo(settingsFile).absolutePath());
        QFile file(settingsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    qint64 backendPid() const { return fileContents(support + "/backend.pid").trimmed().toLongLong(); }
    int backendStarts() const { return int(fileContents(record).count("\"event\":\"start\"")); }
    bool backendAnsweredHealth() const { return fileContents(record).contains("health"); }
};

struct Program
{
    QProcess process;
    QElapsedTimer sinceSignal;
    // What is started (empty: the built `vantle`), and whether the fake backend stands in for the
    // backend; without it the app looks for its own.
    QString executable;
    bool fakeBackend = true;

    void start(const Home &home, const QStringList &arguments = {},
        const std::vector<std::pair<QString, QString>> &extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", home.data);
        env.insert("XDG_CONFIG_HOME", home.config);
        env.insert("XDG_RUNTIME_DIR", home.runtime);
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        if (fakeBackend)
            env.insert("VANTLE_BACKEND", NUBO_FAKE_BACKEND);
        else
            env.remove("VANTLE_BACKEND");
        env.insert("FAKE_BACKEND_RECORD", home.record);
        env.remove("QT_QPA_PLATFORM");
        env.remove("WAYLAND_DISPLAY");
        for (const auto &[name, value] : extra)
            env.insert(name, value);
        process.setProcessEnvironment(env);
        process.start(executable.isEmpty() ? QCoreApplication::applicationDirPath() + "/vantle" : executable,
            arguments);
        ASSERT_TRUE(process.waitForStarted(5000));
    }
    qint64 pid() const { return process.processId(); }

    bool catches(int signal) const { return catchesSignal(pid(), signal); }
    void send(int signal)
    {
        sinceSignal.start();
        testsupport::signalProcess(pid(), signal);
    }
    bool finished(std::chrono::milliseconds limit)
    {
        return eventually([&] { return process.state() == QProcess::NotRunning; }, limit);
    }
    bool endedNormallyWith(int status) const
    {
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == status;
    }
    QByteArray output() { return process.readAllStandardOutput() + process.readAllStandardError(); }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

inline bool listening(const Home &home)
{
    return QFileInfo::exists(home.runtime + "/vantle.sock");
}

// The name of the app's panel, as a pattern of visibleWindows.
inline const QString kPanelName = QStringLiteral("^Vantle$");

// The ids of the windows on screen whose name matches `namePattern` (an extended regular expression,
// matched regardless of case, as xdotool takes it); only those of the process `pid` when it is above 0.
// Without --all, xdotool lists the windows that meet either condition.
inline QStringList visibleWindows(const QString &namePattern, qint64 pid = 0)
{
    QStringList arguments { "search", "--all", "--onlyvisible" };
    if (pid > 0)
        arguments << "--pid" << QString::number(pid);
    arguments << "--name" << namePattern;
    return runTool("xdotool", arguments).split('\n', Qt::SkipEmptyParts);
}

// The ids of the app's panels on screen.
inline QStringList visiblePanels()
{
    return visibleWindows(kPanelName);
}

} // namespace programrig
