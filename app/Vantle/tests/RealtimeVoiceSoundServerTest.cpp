// test-label: audio
// test-main: own
// The voice client on real devices of a sound server of this test's own (so that taking its
// devices away disturbs no other test): answers heard to the end are not cut afterwards, and a
// microphone or speaker that goes away mid-call ends the conversation once.
#include "text/L10n.h"
#include "voice/RealtimeVoice.h"

#include "Tone.h"

#include <FakeRealtimeServer.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <RunTask.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kSinkArgs = QStringLiteral("sink_name=nubo_sink rate=48000");
const QString kMicArgs = QStringLiteral("source_name=nubo_mic master=nubo_sink.monitor");

QString pactl(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), arguments);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The index of the loaded module whose arguments hold `marker`, or "".
QString moduleIndex(const QString &marker)
{
    for (const QString &line : pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules") })
                                   .split(QLatin1Char('\n'))) {
        if (line.contains(marker))
            return line.section(QLatin1Char('\t'), 0, 0);
    }
    return {};
}

void loadDevices()
{
    if (moduleIndex(QStringLiteral("sink_name=nubo_sink")).isEmpty())
        pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-sink"), kSinkArgs });
    if (moduleIndex(QStringLiteral("source_name=nubo_mic")).isEmpty())
        pactl({ QStringLiteral("load-module"), QStringLiteral("module-virtual-source"), kMicArgs });
    pactl({ QStringLiteral("set-default-sink"), QStringLiteral("nubo_sink") });
    pactl({ QStringLiteral("set-default-source"), QStringLiteral("nubo_mic") });
}

class RealtimeVoiceSoundServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vantle::L10n::setCurrent(vantle::AppLanguage::english);
        loadDevices();
        ASSERT_TRUE(server.listen());
        voice.onEnded = [this](std::optional<QString> text) { ended.append(text.value_or("")); };
        const nubo::wire::RealtimeCredentials credentials { "ek_device", 0, "gpt-realtime",
            server.url().toStdString() };
        ASSERT_EQ(runTask(voice.start(credentials)), RealtimeVoice::StartOutcome::Live);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 1 && server.current().socket; }, 5000));
        // The microphone streams: the devices run.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !server.eventsOfType("input_audio_buffer.append").isEmpty(); }, 5000));
    }
    void TearDown() override
    {
        voice.stop();
        loadDevices();
    }

    FakeRealtimeServer server;
    RealtimeVoice voice;
    QStringList ended;
};

TEST_F(RealtimeVoiceSoundServer, AnAnswerHeardToTheEndIsNotCutLater)
{
    struct Row
    {
        double answerMs;
        double speechAfterStartMs;
        bool truncated;
    };
    const Row rows[] = {
        { 300, 2300, false },
        { 3000, 5000, false },
        { 3000, 1000, true },
    };
    int item = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(::testing::Message() << row.answerMs << " ms answer, speech after " << row.speechAfterStartMs);
        const QString id = QStringLiteral("item_%1").arg(++item);
        const qsizetype before = server.eventsOfType("conversation.item.truncate").size();
        server.sendEvent(FakeRealtimeServer::audioDelta(id, 0, tone(row.answerMs)));
        QTest::qWait(int(row.speechAfterStartMs));
        server.sendEvent(FakeRealtimeServer::speechStarted());
        QTest::qWait(300);
        const auto truncations = server.eventsOfType("conversation.item.truncate");
        if (!row.truncated) {
            EXPECT_EQ(truncations.size(), before) << "cut an answer that had been played out";
            continue;
        }
        ASSERT_EQ(truncations.size(), before + 1);
        EXPECT_EQ(truncations.last()["item_id"], id);
        const int heard = truncations.last()["audio_end_ms"].toInt();
        EXPECT_GT(heard, 500);
        EXPECT_LE(heard, row.speechAfterStartMs + 50) << "more than was played";
    }
    EXPECT_TRUE(ended.isEmpty());
}

// The output device goes (its module unloaded, the microphone over its monitor with it) and no
// other is left for the sound server to move the streams to.
TEST_F(RealtimeVoiceSoundServer, LostDevicesEndTheConversationOnce)
{
    server.sendEvent(FakeRealtimeServer::audioDelta("item_1", 0, tone(3000)));
    QTest::qWait(300);
    const QString index = moduleIndex(QStringLiteral("sink_name=nubo_sink"));
    ASSERT_FALSE(index.isEmpty());
    pactl({ QStringLiteral("unload-module"), index });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 8000)) << "the conversation stayed live and deaf";
    QTest::qWait(300);
    ASSERT_EQ(ended.size(), 1);
    EXPECT_TRUE(ended[0].startsWith("Could not open the microphone (")) << ended[0].toStdString();
    EXPECT_FALSE(voice.isLive());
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
        const QString socket = runtime + QStringLiteral("/native");
        ::setenv("PULSE_RUNTIME_PATH", runtime.toLocal8Bit().constData(), 1);
        ::setenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit().constData(), 1);
        m_daemon = spawn({ "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-n",
            "--use-pid-file=no", ("--load=module-native-protocol-unix socket=" + socket).toStdString(),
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
    ~SoundServer()
    {
        if (m_daemon > 0) {
            ::kill(m_daemon, SIGTERM);
            ::waitpid(m_daemon, nullptr, 0);
        }
    }
    bool ok() const { return m_ok; }

private:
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

} // namespace

int main(int argc, char **argv)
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
    return RUN_ALL_TESTS();
}
