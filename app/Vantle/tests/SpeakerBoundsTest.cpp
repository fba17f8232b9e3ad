// test-label: qt
// The speaker against speech services that never finish an utterance: its bounds, shrunk here,
// end each utterance once, a stopped utterance stays silent, and shutdown does not wait past its
// grace for a thread stuck in the service.
#include "SpeechServiceStandIn.h"
#include "speech/Speaker.h"

#include <ProcessTesting.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextToSpeech>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using namespace speechstandin;

namespace {

bool speechdInstalled()
{
    return QTextToSpeech::availableEngines().contains(QStringLiteral("speechd"));
}

// Waits for `count` to reach 1 and says how long it took; -1 when it did not within `limit`.
qint64 msUntilCalled(const int &count, std::chrono::milliseconds limit)
{
    QElapsedTimer since;
    since.start();
    if (!QTest::qWaitFor([&] { return count > 0; }, int(limit.count())))
        return -1;
    return since.elapsed();
}

TEST(SpeakerBounds, AnUtteranceTheServiceNeverEndsFinishesOnceAtItsBound)
{
    if (!speechdInstalled())
        GTEST_SKIP() << "no speechd engine";
    const QString text = QStringLiteral("Fifty characters of reply, give or take a few.");
    enum class Service { hung, soundless };
    const struct
    {
        const char *name;
        Service service;
        SpeechBounds bounds;
        qint64 earliest;
    } rows[] = {
        { "not started by a hung service", Service::hung, { 300ms, 80ms, 5s, 1s }, 250 },
        { "started by a service with no sound", Service::soundless, { 5s, 10ms, 300ms, 1s },
            10 * text.size() + 300 - 100 },
    };
    SocketStandIn hung(SocketStandIn::Mode::NeverAnswers);
    ASSERT_TRUE(hung.listening());
    std::unique_ptr<SilentDaemon> daemon;
    if (SilentDaemon::installed()) {
        daemon = std::make_unique<SilentDaemon>();
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemon->listening(); }, 10000));
    }
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const bool toHung = row.service == Service::hung;
        if (!toHung && !daemon)
            continue;
        testsupport::ScopedEnvironment env { { "SPEECHD_ADDRESS",
            toHung ? hung.address() : daemon->address() } };
        MainThreadWatchdog watchdog;
        Speaker speaker(nullptr, QStringLiteral("speechd"), row.bounds);
        if (!toHung) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !speaker.isOpening(); }, 10000));
        }
        int calls = 0;
        speaker.speak(text, QStringLiteral("en-US"), [&] { ++calls; });
        EXPECT_TRUE(speaker.isSpeaking());
        const qint64 took = msUntilCalled(calls, 10s);
        EXPECT_GE(took, row.earliest);
        QTest::qWait(int((row.bounds.startTimeout + row.bounds.longestFor(text)).count() / 4));
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(speaker.isSpeaking());
    }
}

// An engine that could reach no speech service stays in its error state; the next utterance gets a
// new engine, which reaches the service that is there by then.
TEST(SpeakerEngine, AFailedEngineIsReplacedAtTheNextUtterance)
{
    if (!speechdInstalled() || !SilentDaemon::installed())
        GTEST_SKIP() << "no speechd engine or speech-dispatcher";
    SilentDaemon daemon;
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.listening(); }, 10000));
    MainThreadWatchdog watchdog;
    QTemporaryDir nowhere;
    testsupport::ScopedEnvironment env { { "SPEECHD_ADDRESS",
        addressOf(nowhere.path() + QStringLiteral("/none.sock")) } };
    Speaker speaker(nullptr, QStringLiteral("speechd"), { 5s, 10ms, 300ms, 1s });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !speaker.isOpening(); }, 10000));
    ASSERT_FALSE(speaker.isUsable());
    int first = 0;
    speaker.speak(QStringLiteral("Not heard."), QStringLiteral("en-US"), [&] { ++first; });
    EXPECT_GE(msUntilCalled(first, 10s), 0);

    env.set("SPEECHD_ADDRESS", daemon.address());
    // The service takes the utterance and, with no sound server, never ends it: the length bound
    // does. The failed engine would have ended it at once.
    const QString text = QStringLiteral("Heard by the service.");
    int second = 0;
    speaker.speak(text, QStringLiteral("en-US"), [&] { ++second; });
    EXPECT_GE(msUntilCalled(second, 10s), 10 * text.size() + 300 - 100);
}

// A speaker whose service takes connections and never answers.
class SpeakerOnAHungService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!speechdInstalled())
            GTEST_SKIP() << "no speechd engine";
        ASSERT_TRUE(hung.listening());
    }

    SocketStandIn hung { SocketStandIn::Mode::NeverAnswers };
    testsupport::ScopedEnvironment env { { "SPEECHD_ADDRESS", hung.address() } };
    MainThreadWatchdog watchdog;
};

TEST_F(SpeakerOnAHungService, AStoppedUtteranceStaysSilentPastItsBounds)
{
    Speaker speaker(nullptr, QStringLiteral("speechd"), { 200ms, 1ms, 200ms, 1s });

    int stopped = 0, replaced = 0, latest = 0;
    speaker.speak(QStringLiteral("Stopped."), QStringLiteral("en-US"), [&] { ++stopped; });
    speaker.stop();
    speaker.speak(QStringLiteral("Replaced."), QStringLiteral("en-US"), [&] { ++replaced; });
    speaker.speak(QStringLiteral("Latest."), QStringLiteral("en-US"), [&] { ++latest; });
    EXPECT_GE(msUntilCalled(latest, 5s), 0);
    QTest::qWait(600);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(latest, 1);
}

TEST_F(SpeakerOnAHungService, ShutdownLeavesAThreadStuckInTheServiceAfterItsGrace)
{
    auto speaker
        = std::make_unique<Speaker>(nullptr, QStringLiteral("speechd"), SpeechBounds { 5s, 80ms, 5s, 200ms });
    int calls = 0;
    speaker->speak(QStringLiteral("Never heard."), QStringLiteral("en-US"), [&] { ++calls; });

    QElapsedTimer took;
    took.start();
    speaker->shutdown();
    EXPECT_LT(took.elapsed(), 1000);
    EXPECT_EQ(calls, 0) << "shutting down drops the reply's callback";

    // Afterwards nothing reaches the service, and an utterance still finishes.
    speaker->speak(QStringLiteral("After."), QStringLiteral("en-US"), [&] { ++calls; });
    EXPECT_GE(msUntilCalled(calls, 2s), 0);
    took.restart();
    speaker.reset();
    EXPECT_LT(took.elapsed(), 500);
}

} // namespace
