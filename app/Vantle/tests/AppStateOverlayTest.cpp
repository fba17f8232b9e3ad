// test-label: x11
// test-main: own
// The state's screen overlay on a real X display: marks drawn for a turn go when the session is
// reset and when the app shuts down.
#include "StateRig.h"

#include "PrivateDisplay.h"
#include "screen/ScreenOverlay.h"

#include <QApplication>
#include <QWindow>

#include <gtest/gtest.h>

using vantle::AppState;
using namespace staterig;

namespace {

const AnnotationDrawing::Annotations marks { { "box", 100, 100, 200, 80, "here" }, { "arrow", 400, 300, 50, 0, "" } };
const QRect frame(0, 0, 1280, 800);

TEST(AppStateOverlay, MarksGoWithAResetAndWithShutdown)
{
    Rig rig;
    auto state = rig.make();
    ScreenOverlay &overlay = *state->overlayForTesting();

    overlay.show(marks, frame, 12);
    ASSERT_TRUE(overlay.isShowing());
    ASSERT_TRUE(eventually([&] { return overlay.window() && overlay.window()->isExposed(); }));
    EXPECT_GT(overlay.remainingTime().count(), 11000);

    state->setLevelText(QStringLiteral("advanced"));
    EXPECT_FALSE(overlay.isShowing());
    EXPECT_EQ(overlay.window(), nullptr);
    EXPECT_TRUE(overlay.shownAnnotations().empty());

    overlay.show(marks, frame, 12);
    ASSERT_TRUE(overlay.isShowing());
    state->shutdown();
    EXPECT_FALSE(overlay.isShowing());
    EXPECT_EQ(overlay.window(), nullptr);
}

} // namespace

PRIVATE_DISPLAY_TEST_MAIN(1280, 800)
