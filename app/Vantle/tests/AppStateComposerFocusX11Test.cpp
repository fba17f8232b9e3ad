// test-label: x11
// test-main: own
// The floating panel over the booted state on a real X server with a window manager: a click into
// the composer gives the panel the keyboard, so what the learner types reaches the draft.
#include "PrivateDisplay.h"
#include "StateRig.h"
#include "ViewHarness.h"
#include "XTools.h"
#include "shell/FloatingPanel.h"

#include <QApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

TEST(AppStateComposerFocusX11, TypingAfterAClickInTheComposerReachesTheDraft)
{
    WindowManager openbox;
    ASSERT_TRUE(openbox.running());
    staterig::Rig rig;
    ASSERT_TRUE(rig.storeKey(staterig::kKey));
    vantle::AppState state(rig.options());
    runTask(state.boot());
    ASSERT_EQ(state.phaseKind(), vantle::PhaseKind::Idle);
    state.setSetupComplete(true);

    FloatingPanel panel({ { QStringLiteral("state"), QVariant::fromValue(&state) } });
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QQuickItem *field = vantle::views_testing::itemNamed(panel.frameItem(), QStringLiteral("questionField"));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(waitUntil([&] { return field->isVisible() && field->width() > 0; }, 3000));
    QTest::qWait(200);

    const QPoint inside = field->mapToGlobal(QPointF(field->width() / 2, field->height() / 2)).toPoint();
    xdotool({ QStringLiteral("mousemove"), QString::number(inside.x()), QString::number(inside.y()),
        QStringLiteral("click"), QStringLiteral("1") });
    EXPECT_TRUE(waitUntil([&] {
        return runTool(QStringLiteral("xdotool"), { QStringLiteral("getwindowfocus") }).trimmed()
            == QString::number(panel.winId());
    }, 3000)) << "the panel takes the keyboard";
    EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }, 3000));
    // A press the field takes starts no window move, whose grab would take the keyboard away again.
    QTest::qWait(300);
    EXPECT_TRUE(panel.isActive());
    EXPECT_TRUE(field->hasActiveFocus());

    xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("why is x 0?") });
    EXPECT_TRUE(waitUntil([&] { return state.draft() == QStringLiteral("why is x 0?"); }, 3000))
        << state.draft().toStdString();
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("why is x 0?"));
    state.shutdown();
}

PRIVATE_DISPLAY_TEST_MAIN(1440, 900)
