// test-label: qt
// The panel root over a real state that runs no backend: the live caption follows the state's own
// level meter in real time, and the setup wizard comes and goes with the state's compact and
// setup-complete settings.
#include "ViewHarness.h"
#include "audio/LevelMeter.h"
#include "state/AppState.h"
#include "state/SettingsStore.h"
#include "views/SetupVM.h"

#include <FakeVoiceAudio.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace vantle;
using namespace vantle::views_testing;

namespace {

// Members are destroyed in reverse order: the harness with its window first, then the state the
// panel points to, and the temporary folder last, after everything that was given paths in it.
struct Root
{
    QTemporaryDir dir;
    std::shared_ptr<MemorySettingsStore> settings = std::make_shared<MemorySettingsStore>();
    std::unique_ptr<AppState> state;
    ViewHarness harness;

    // The program lookup returns an empty path, so there is no backend to start; audio is a fake,
    // and the installer's paths lie in the temporary folder, away from the user's own editors.
    Root()
    {
        AppState::Options options;
        options.settings = settings;
        options.supportDirectory = dir.path() + u"/Vantle"_s;
        options.locateProgram = [] { return QString(); };
        options.voiceAudio = [] { return std::make_unique<FakeVoiceAudio>(); };
        options.installerLayout = { dir.path() + u"/root"_s, dir.path() + u"/home"_s, {}, std::chrono::seconds(5) };
        state = std::make_unique<AppState>(std::move(options));
    }

    // Kept apart from the constructor so that a test can put the state into a scene or mark setup
    // complete before the panel first reads it.
    bool load()
    {
        const QVariantMap initial { { u"state"_s, QVariant::fromValue<QObject *>(state.get()) }, { u"width"_s, 360 },
            { u"height"_s, 600 } };
        if (!harness.load(u"PanelRoot"_s, initial, { 360, 600 }))
            return false;
        harness.settle();
        return true;
    }

    QQuickItem *named(const QString &name) { return itemNamed(harness.window(), name); }

    // Looks through the object tree for the wizard's model by type and returns the first one, or
    // null when no wizard exists. The search runs anew on each call, so it finds a replacement
    // wizard too.
    SetupVM *wizard()
    {
        for (QObject *object : objectsUnder(harness.window())) {
            if (auto *model = qobject_cast<SetupVM *>(object))
                return model;
        }
        return nullptr;
    }

    bool until(const std::function<bool()> &done) { return harness.settleUntil(done); }
};

} // namespace

TEST(AppStatePanelRoot, TheLiveCaptionFollowsTheStatesMeterInRealTime)
{
    Root root;
    root.state->applyPreview(AppState::PreviewScene::liveConversation, false);
    root.state->setSetupComplete(true);
    ASSERT_TRUE(root.load());
    QQuickItem *caption = root.named(u"caption"_s);
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(root.state->meter(), nullptr);
    const auto text = [&] { return caption->property("text").toString(); };
    ASSERT_TRUE(root.until([&] { return text() == u"go ahead"_s; }));

    // 0.4 s of the nubo's voice: 9,600 samples of 16 bits at 24 kHz.
    QElapsedTimer elapsed;
    elapsed.start();
    // Every sample is 0x1010, or 4112, about an eighth of full scale, so the meter has a steady
    // level to report for the whole 0.4 s.
    root.state->meter()->scheduleOutput(QByteArray(19200, '\x10'), 24000);
    // The limit is shorter than the 400 ms of sound, so the caption has to change while the voice
    // is still playing.
    EXPECT_TRUE(waitFor([&] { return text() == u"speaking"_s; }, 300));
    EXPECT_TRUE(waitFor([&] { return text() == u"go ahead"_s; }, 1000));
    // The clock started just before the sound was scheduled. The voice ends at 400 ms, which
    // leaves 250 ms for the caption to return, and the lower limit of 350 ms allows 50 ms of
    // timing slack.
    EXPECT_LE(elapsed.elapsed(), 650) << "back to go ahead within a tick of the voice's end";
    EXPECT_GE(elapsed.elapsed(), 350) << "not before the voice ended";
}

TEST(AppStatePanelRoot, CompactDuringSetupThenFullAgainShowsAFreshWizardAtItsFirstStep)
{
    Root root;
    ASSERT_FALSE(root.state->setupComplete());
    ASSERT_TRUE(root.load());
    // A QPointer turns null when its object is destroyed, which is how the test sees the model go
    // without touching freed memory.
    QPointer<SetupVM> first = root.wizard();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->step(), SetupTypes::Step::Language);
    root.harness.click(root.harness.find(u"nextButton"_s));
    // Moving past the first step is what gives the later check its meaning: a wizard found at
    // Language again cannot be this one kept alive.
    ASSERT_TRUE(root.until([&] { return first && first->step() != SetupTypes::Step::Language; }));

    // The tray's mini-panel item writes the same setting.
    root.state->setCompact(true);
    ASSERT_TRUE(root.until([&] { return root.named(u"compactStrip"_s) != nullptr; }));
    // Objects released with deleteLater() wait for a deferred-delete event, so it is delivered
    // here before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "the wizard goes with the full panel";
    EXPECT_EQ(root.wizard(), nullptr);

    root.state->setCompact(false);
    ASSERT_TRUE(root.until([&] { return root.wizard() != nullptr; }));
    EXPECT_EQ(root.wizard()->step(), SetupTypes::Step::Language) << "a fresh wizard";
    EXPECT_EQ(root.named(u"stepCounter"_s)->property("text").toString(), u"STEP 1 OF 7"_s);
    // Going compact and back must not count as finishing setup.
    EXPECT_FALSE(root.state->setupComplete());
}

TEST(AppStatePanelRoot, SetupCompletedElsewhereTakesTheWizardAndItsModelAway)
{
    Root root;
    ASSERT_TRUE(root.load());
    QPointer<SetupVM> wizard = root.wizard();
    ASSERT_TRUE(wizard);
    // Watched separately from the model, since the visual content and the model are different
    // objects and either could outlive the other.
    QPointer<QQuickItem> content = root.named(u"stepContent"_s);
    ASSERT_TRUE(content);

    root.state->setSetupComplete(true);
    // The section item itself stays in the panel and is merely hidden; what must be destroyed is
    // the wizard inside it, checked after the deferred deletes have run.
    ASSERT_TRUE(root.until([&] { return !root.harness.find(u"setupSection"_s)->isVisible(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    root.harness.settle();
    EXPECT_FALSE(wizard) << "the wizard's model goes";
    EXPECT_FALSE(content) << "and its content";
    EXPECT_TRUE(root.named(u"hero"_s)->isVisible());
    EXPECT_TRUE(root.named(u"composer"_s)->isVisible());
}
