// test-label: audio
// test-main: own
// A talk action on a desktop with no sound server at all: the live start ends in idle with the
// audio text and the system's detail, and nothing stays open.
#include "LiveVoiceRig.h"

#include "text/Strings.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using vantle::AppState;
using vantle::PhaseKind;
using namespace staterig;

namespace {

TEST(AppStateNoSoundServer, ATalkActionEndsInIdleWithTheAudioText)
{
    LiveRig live;
    ASSERT_TRUE(live.boot({}, {}, [](AppState::Options &options) { options.voiceAudio = nullptr; }));
    AppState &state = *live.state;
    state.setSessionForTesting(heldSession());
    runTask(state.toggleListeningForTesting());
    EXPECT_EQ(state.phaseKind(), PhaseKind::Idle);
    const vantle::Strings &en = vantle::Strings::english();
    const QString text = state.noticeText();
    const QString empty = en.audioUnavailable(QString());
    // The text around a detail of the system's own, not an empty one.
    const qsizetype open = empty.indexOf(QLatin1Char('('));
    ASSERT_GT(open, 0) << empty.toStdString();
    EXPECT_TRUE(text.startsWith(empty.left(open))) << text.toStdString();
    EXPECT_GT(text.size(), empty.size()) << text.toStdString();
    EXPECT_FALSE(state.voiceForTesting()->isLive());
    spin(200ms);
    if (live.server.connectionCount() > 0) {
        EXPECT_TRUE(live.server.current().closed) << "a socket opened for the call is closed again";
    }
    state.shutdown();
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // No sound server where the audio library looks for one.
    ::setenv("PULSE_SERVER", "unix:/nonexistent/vantle-test/native", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
