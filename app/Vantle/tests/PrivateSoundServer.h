#pragma once
// A PulseAudio daemon of the test's own, laid out as the test environment's (one null sink, a
// virtual microphone over its monitor) but with no fallback sink, so that a device taken away is
// really gone; and the pactl calls that take devices away and bring them back.

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace soundserver {

inline const QString kSinkArgs = QStringLiteral("sink_name=nubo_sink rate=48000");
inline const QString kMicArgs = QStringLiteral("source_name=nubo_mic master=nubo_sink.monitor");

inline QString pactl(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), arguments);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The index of the loaded module whose arguments hold `marker`, or "".
inline QString moduleIndex(const QString &marker)
{
    for (const QString &line :
        pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules") })
            .split(QLatin1Char('\n'))) {
        if (line.contains(marker))
            return line.section(QLatin1Char('\t'), 0, 0);
    }
    return {};
}

inline void loadDevices()
{
    if (moduleIndex(QStringLiteral("sink_name=nubo_sink")).isEmpty())
        pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-sink"), kSinkArgs });
    if (moduleIndex(QStringLiteral("source_name=nubo_mic")).isEmpty())
        pactl({ QStringLiteral("load-module"), QStringLiteral("module-virtual-source"), kMicArgs });
    pactl({ QStringLiteral("set-default-sink"), QStringLiteral("nubo_sink") });
    pactl({ QStringLiteral("set-default-source"), QStringLiteral("nubo_mic") });
}

// A PulseAudio daemon laid out as the test environment's (one null sink, a virtual microphone over
// its monitor) but with no fallback sink, so that a device taken away is really gone.
class SoundServer
{
public:
    SoundServer()
    {
        if (!m_dir.isValid())
            return;
        const QString runtime = m_dir.path() + QStringLiteral("/pulse");
        QDir().mkpath(runtime);
        ::setenv("PULSE_RUNTIME_PATH", runtime.toLocal8Bit().constData(), 1);
        ::setenv("PULSE_SERVER", ("unix:" + socket()).toLocal8Bit().constData(), 1);
        start();
    }
    ~SoundServer() { end(SIGTERM); }
    bool ok() const { return m_ok; }

    // The daemon ends at once, as a crashed one does: its clients lose their connections.
    void kill() { end(SIGKILL); }
    // A new daemon on the same socket; ok() says whether it answers.
    void start()
    {
        m_daemon = spawn({ "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-n",
            "--use-pid-file=no", ("--load=module-native-protocol-unix socket=" + socket()).toStdString(),
            ("--load=module-null-sink " + kSinkArgs).toStdString(),
            ("--load=module-virtual-source " + kMicArgs).toStdString() });
        for (int i = 0; i < 100; ++i) {
            QProcess info;
            info.start(QStringLiteral("pactl"), { QStringLiteral("info") });
            if (info.waitForFinished(5000) && info.exitCode() == 0) {
                m_ok = true;
                break;
            }
            ::usleep(100000);
        }
        if (!m_ok)
            return;
        loadDevices();
    }

private:
    QString socket() const { return m_dir.path() + QStringLiteral("/pulse/native"); }
    void end(int signal)
    {
        if (m_daemon > 0) {
            ::kill(m_daemon, signal);
            ::waitpid(m_daemon, nullptr, 0);
        }
        m_daemon = -1;
        m_ok = false;
    }

    static pid_t spawn(const std::vector<std::string> &arguments)
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            // Off the session bus, where the environment's own daemon holds the PulseAudio name.
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
            std::vector<char *> argv;
            for (const std::string &a : arguments)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    QTemporaryDir m_dir;
    pid_t m_daemon = -1;
    bool m_ok = false;
};

// The server that runTestsOnOwnSoundServer runs the tests on, for a test that stops and starts it.
inline SoundServer *&ownSoundServer()
{
    static SoundServer *server = nullptr;
    return server;
}

// The main of a test program whose tests take devices away: its tests run on a sound server of
// their own.
inline int runTestsOnOwnSoundServer(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    SoundServer sound;
    if (!sound.ok()) {
        std::fprintf(stderr, "no PulseAudio\n");
        return 1;
    }
    ownSoundServer() = &sound;
    return RUN_ALL_TESTS();
}

} // namespace soundserver
