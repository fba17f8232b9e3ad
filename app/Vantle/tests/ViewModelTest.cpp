// test-label: qt
#include "FakeAppState.h"
#include "ViewHarness.h"
#include "theme/Theme.h"
#include "views/StatusModel.h"

#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace vantle;
using namespace Qt::Literals::StringLiterals;
using vantle::views_testing::ViewHarness;

// The setters only queue a recompute; the snapshot that the getters read is replaced when the
// event loop next runs. Three changes in one turn therefore give one signal, and the word reflects
// the last phase in the last language.
TEST(ViewModel, RecomputesOncePerTurnAfterAnyNumberOfChanges)
{
    FakeAppState state;
    StatusModel model;
    model.setState(&state);
    EXPECT_EQ(model.word(), u"READY"_s); // the first snapshot is taken at once
    // Attached after setState, so the count covers only later changes.
    QSignalSpy spy(&model, &ViewModel::changed);

    state.setPhase(Phase::of(PhaseKind::Live));
    state.setLanguage(AppLanguage::spanish);
    state.setPhase(Phase::of(PhaseKind::Thinking));
    // Nothing moves inside the turn that made the changes (a click handler's item stays put).
    EXPECT_EQ(model.word(), u"READY"_s);
    EXPECT_EQ(spy.count(), 0);

    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(model.word(), u"PENSANDO"_s);
    EXPECT_EQ(model.colour(), Theme::accent);
    EXPECT_FALSE(model.inConversation());

    // A change that leaves what it shows alone notifies nothing.
    state.setEditorWindows(2);
    // The recompute finds the same word and colours as before, so the signal count stays at one.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

// Language and phase are set before the model is attached, so the first snapshot must already
// carry both without a turn of the event loop.
TEST(ViewModel, FollowsTheStatesLanguageNotTheCurrentTable)
{
    FakeAppState state;
    state.setLanguage(AppLanguage::portuguese);
    state.setPhase(Phase::of(PhaseKind::Live));
    StatusModel model;
    model.setState(&state);
    EXPECT_EQ(model.word(), u"EM CONVERSA"_s);
    EXPECT_TRUE(model.inConversation());
    EXPECT_EQ(model.wordColour(), Theme::accent);
}

TEST(ViewModel, GoesInertWhenTheStateGoesFirst)
{
    auto state = std::make_unique<FakeAppState>();
    StatusModel model;
    model.setState(state.get());
    state->setPhase(Phase::of(PhaseKind::NeedsAPIKey));
    // Destroys the state while the model still refers to it and a recompute is pending. The model
    // must drop its pointer and fall back to the word it shows without a state, not the one for
    // the missing key.
    state.reset(); // before the queued recompute runs
    QCoreApplication::processEvents();
    EXPECT_EQ(model.state(), nullptr);
    EXPECT_EQ(model.word(), u"READY"_s);
}

TEST(ViewModel, QmlCreatesItsModelWithTheStateAndTheModelGoesWithTheView)
{
    FakeAppState state;
    state.setLanguage(AppLanguage::spanish);
    // A QPointer turns null when its object is destroyed, which lets the last check run after the
    // view is gone.
    QPointer<QObject> model;
    {
        ViewHarness harness;
        // The state is a required property, so it has to be passed as the view is created. The
        // model property hands the StatusModel, otherwise known only by its QML id, to the test.
        QQuickItem *root = harness.loadSource(R"(
            import QtQuick
            import Vantle
            PlainText {
                id: view
                required property AppStateFacade state
                property QtObject model: status
                StatusModel { id: status; state: view.state }
                text: status.word
                color: status.wordColour
            })",
            { { u"state"_s, QVariant::fromValue(static_cast<QObject *>(&state)) } }, QSize(200, 30));
        ASSERT_NE(root, nullptr);
        model = root->property("model").value<QObject *>();
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(root->property("text").toString(), u"LISTO"_s);
        EXPECT_EQ(root->property("color").value<QColor>().rgba(), Theme::textSecondary.rgba());

        state.setPhase(Phase::failed(u"boom"_s));
        // The phase change is only queued for the model, so the bindings show it after the harness
        // has let events run.
        harness.settle();
        EXPECT_EQ(root->property("text").toString(), u"ERROR"_s);
        EXPECT_EQ(root->property("color").value<QColor>().rgba(), Theme::warn.rgba());
    }
    // The harness went out of scope while the state lives on, so the model's life is tied to the
    // view and not to the state.
    EXPECT_TRUE(model.isNull());
}

TEST(FakeAppState, RecordsEveryOperationInOrderAndAppliesTheSetters)
{
    FakeAppState state;
    QSignalSpy spy(&state, &AppStateFacade::changed);
    state.setLevel(nubo::wire::LearnerLevel::Advanced);
    state.toggleListening();
    state.setCompact(true);
    state.setShowingSettings(true);
    state.setShareScreen(true);
    state.installExtension();
    state.requestWorkspaceAccess();
    // The list is compared whole, so a missing, extra or reordered call fails, as does a wrong
    // argument.
    const QList<FakeAppState::Call> expected = {
        { u"setLevel"_s, { int(nubo::wire::LearnerLevel::Advanced) } },
        { u"toggleListening"_s, {} },
        { u"setCompact"_s, { true } },
        { u"setShowingSettings"_s, { true } },
        { u"setShareScreen"_s, { true } },
        { u"installExtension"_s, {} },
        { u"requestWorkspaceAccess"_s, {} },
    };
    EXPECT_EQ(state.calls, expected);
    EXPECT_EQ(state.level(), nubo::wire::LearnerLevel::Advanced);
    EXPECT_TRUE(state.compact());
    EXPECT_TRUE(state.showingSettings());
    EXPECT_TRUE(state.shareScreen());
    // Seven calls but four signals: the four setters change a value and notify, while
    // toggleListening, installExtension and requestWorkspaceAccess are only recorded.
    EXPECT_EQ(spy.count(), 4);
}

TEST(FakeAppState, LevelReadingsCanComeFromARealMeter)
{
    // The meter reads its time from this variable through the reference capture, so the test moves
    // the clock by assignment instead of sleeping.
    double now = 10.0;
    // Declared before the state, and so destroyed after it, because the state is handed its
    // address.
    LevelMeter meter([&] { return now; });
    FakeAppState state;
    state.useMeter(&meter);
    meter.setInputLevel(1.0f);
    // Gives the meter a second of elapsed time between the input and the reading.
    now += 1.0;
    const LevelMeter::Levels levels = state.readLevels();
    EXPECT_GT(levels.input, 0.0f);
    // Only the input level was raised, and that must not count as Nubo speaking.
    EXPECT_FALSE(state.isNuboSpeaking());
}
