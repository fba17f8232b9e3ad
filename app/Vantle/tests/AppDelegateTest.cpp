// test-label: qt
// The delegate on a state of its own (fake backend, settings in memory, free bridge port): what
// follows boot, the panel following compact mode, and the one ending.
#include "StateRig.h"

#include "shell/AppDelegate.h"
#include "shell/FloatingPanel.h"
#include "shell/PanelGeometry.h"
#include "shell/TrayMenu.h"
#include "text/Strings.h"

#include <QAction>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

using vantle::PhaseKind;
using namespace staterig;

namespace {

// Settings and keys go into rig first, then make() builds the delegate from them, and the test
// calls launch() itself. The other methods dereference delegate, so they need make() to have run.
// Because delegate is declared after rig, it is destroyed first, while the rig it was set up from
// still exists.
struct DelegateRig
{
    Rig rig;
    std::unique_ptr<AppDelegate> delegate;

    void make()
    {
        AppDelegate::Options options;
        options.state = rig.options();
        options.grabHotkey = false;
        delegate = std::make_unique<AppDelegate>(std::move(options));
    }
    // Anything but Starting counts as booted, Failed included, so callers check the phase they
    // expect afterwards.
    bool booted() const
    {
        const PhaseKind kind = delegate->state().phaseKind();
        return kind != PhaseKind::Starting;
    }
    // Matches the title shown at the moment of the call. An entry that renames itself is found
    // only under its present title, so look it up again after a mode change rather than by its old
    // name.
    QAction *menuEntry(const QString &title) const
    {
        for (QAction *action : delegate->menu()->menu().actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }
};

} // namespace

// The rule is checked as a plain function of three values, without building a delegate. The first
// row is the only one that opens; the next two flip one flag each, and the rest change the phase.
TEST(AppDelegate, OpensTheSettingsOnlyForAMissingKeyAfterSetup)
{
    const struct
    {
        PhaseKind phase;
        bool setupComplete, shuttingDown, opens;
    } rows[] = {
        { PhaseKind::NeedsAPIKey, true, false, true },
        { PhaseKind::NeedsAPIKey, false, false, false },
        { PhaseKind::NeedsAPIKey, true, true, false },
        { PhaseKind::Idle, true, false, false },
        { PhaseKind::Failed, true, false, false },
        { PhaseKind::Starting, true, false, false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(int(row.phase));
        EXPECT_EQ(AppDelegate::opensSettingsAfterBoot(row.phase, row.setupComplete, row.shuttingDown), row.opens);
    }
}

// The same rule through a real launch: the phase comes from the stored key and the setup flag from
// the settings, both written before make().
TEST(AppDelegate, AfterBootTheSettingsOpenForAMissingKeyOnceSetupIsDone)
{
    const struct
    {
        const char *name;
        bool storedSetupComplete;
        bool hasKey;
        PhaseKind phase;
        bool showingSettings;
    } rows[] = {
        { "no key, setup done", true, false, PhaseKind::NeedsAPIKey, true },
        { "no key, first run", false, false, PhaseKind::NeedsAPIKey, false },
        { "key, setup done", true, true, PhaseKind::Idle, false },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        DelegateRig rig;
        if (row.storedSetupComplete)
            rig.rig.settings->setValue(vantle::SettingKeys::setupComplete, true);
        if (row.hasKey) {
            ASSERT_TRUE(rig.rig.storeKey(kKey));
        }
        rig.make();
        rig.delegate->launch();
        ASSERT_TRUE(eventually([&] { return rig.booted(); }));
        // Gives the settings time to open after the phase has changed, so that a wrong opening in
        // the last two rows would show too.
        spin(50ms);
        EXPECT_EQ(rig.delegate->state().phaseKind(), row.phase);
        EXPECT_EQ(rig.delegate->state().showingSettings(), row.showingSettings);
    }
}

// Setup is stored as done because on a first run boot would turn compact mode off and disturb the
// starting value.
TEST(AppDelegate, PanelFollowsEveryCompactValueInOrder)
{
    DelegateRig rig;
    rig.rig.settings->setValue(vantle::SettingKeys::setupComplete, true);
    rig.rig.settings->setValue(vantle::SettingKeys::compactPanel, true);
    rig.make();
    rig.delegate->launch();
    FloatingPanel *panel = rig.delegate->panel();
    ASSERT_NE(panel, nullptr);
    // The stored mode is in place before the first frame, without animation.
    EXPECT_TRUE(panel->isCompact());
    EXPECT_FALSE(panel->isAnimating());
    EXPECT_EQ(panel->geometry().size(), PanelGeometry::kCompact);
    EXPECT_TRUE(panel->isVisible());
    ASSERT_TRUE(eventually([&] { return rig.booted(); }));
    // Waits well past boot, so a late change of mode would be caught here and not be counted by
    // the spy below.
    spin(400ms);
    EXPECT_TRUE(panel->isCompact()) << "setup done: boot keeps the stored mode";

    QSignalSpy modes(panel->frameItem(), SIGNAL(compactChanged()));
    std::vector<bool> seen;
    // Records the mode at each applied signal, whereas modes counts each change of the frame's
    // compact value.
    QObject::connect(panel, &FloatingPanel::applied, [&] { seen.push_back(panel->isCompact()); });
    vantle::AppState &state = rig.delegate->state();
    // Starting from true, the calls give false, true, false: three changes, and the fourth call
    // adds none.
    state.setCompact(false);
    state.setCompact(true);
    state.setCompact(false);
    state.setCompact(false); // the value it already has: nothing more
    EXPECT_EQ(modes.count(), 0) << "applied a turn later, not inside the setter";
    // The panel is not animating before the first value reaches it either, so the count is needed
    // to keep this wait from ending at once.
    ASSERT_TRUE(eventually([&] { return !panel->isAnimating() && modes.count() >= 3; }));
    spin(300ms);
    EXPECT_EQ(modes.count(), 3);
    EXPECT_FALSE(panel->isCompact());
    EXPECT_EQ(panel->geometry().size(), PanelGeometry::kFullDefault);
    // Only the last animation ran to its end; the two before it were overtaken.
    EXPECT_EQ(seen, std::vector<bool> { false });

    // The menu names the mode it switches to, and follows the state.
    const vantle::Strings &text = vantle::Strings::english();
    ASSERT_NE(rig.menuEntry(text.miniMode), nullptr);
    rig.menuEntry(text.miniMode)->trigger();
    // The title changes along with the state, so both are awaited and the entry is looked up
    // afresh on each try.
    ASSERT_TRUE(eventually([&] { return state.compact() && rig.menuEntry(text.fullPanel) != nullptr; }));
    EXPECT_EQ(rig.rig.settings->value(vantle::SettingKeys::compactPanel), QVariant(true));
}

TEST(AppDelegate, BootsCompactModeReachesThePanelOnceEvenWhenItEqualsTheLaunchValue)
{
    const struct
    {
        const char *name;
        bool setupComplete;
        bool storedCompact;
        int appliesAfterLaunch;
    } rows[] = {
        // A first run: boot turns compact mode off, which passes as the first value after launch.
        { "first run, stored full", false, false, 1 },
        { "first run, stored compact", false, true, 1 },
        // Setup done: boot leaves the mode alone, and nothing follows the launch's own apply.
        { "setup done, stored compact", true, true, 0 },
        { "setup done, stored full", true, false, 0 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        DelegateRig rig;
        rig.rig.settings->setValue(vantle::SettingKeys::setupComplete, row.setupComplete);
        rig.rig.settings->setValue(vantle::SettingKeys::compactPanel, row.storedCompact);
        rig.make();
        rig.delegate->launch();
        FloatingPanel *panel = rig.delegate->panel();
        EXPECT_EQ(panel->isCompact(), row.storedCompact) << "the stored mode before the first frame";
        // Attached after launch(), so the apply made during launch is not counted.
        QSignalSpy applied(panel, &FloatingPanel::applied);
        ASSERT_TRUE(eventually([&] { return rig.booted(); }));
        // Long enough for a second, unwanted apply to show up in the count.
        spin(500ms);
        EXPECT_EQ(applied.count(), row.appliesAfterLaunch);
        // Only a finished setup keeps the stored mode. With setup false and stored compact true,
        // the panel launches compact, boot applies once, and it ends at kFullDefault.
        const bool compact = row.setupComplete && row.storedCompact;
        EXPECT_EQ(panel->isCompact(), compact);
        EXPECT_EQ(panel->geometry().size(), compact ? PanelGeometry::kCompact : PanelGeometry::kFullDefault);
    }
}

TEST(AppDelegate, QuitShutsDownOnceAndSavesThePanelFrame)
{
    DelegateRig rig;
    ASSERT_TRUE(rig.rig.storeKey(kKey));
    rig.rig.settings->setValue(vantle::SettingKeys::setupComplete, true);
    rig.make();
    rig.delegate->launch();
    ASSERT_TRUE(eventually([&] { return rig.delegate->state().phaseKind() == PhaseKind::Idle; }));
    // The pid is taken while the child runs, so its end can be checked after the quit.
    const qint64 backend = rig.delegate->state().backendForTesting()->pid();
    ASSERT_TRUE(processAlive(backend));

    FloatingPanel *panel = rig.delegate->panel();
    // Moves the panel so the frame expected in the settings differs from the one it had at launch.
    panel->setPosition(panel->position() - QPoint(100, 100));
    const QRect moved = panel->geometry();
    QAction *quit = rig.menuEntry(vantle::Strings::english().menuQuit);
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->trigger();
    ASSERT_TRUE(eventually([&] { return rig.delegate->hasFinished(); }));
    EXPECT_TRUE(rig.delegate->state().isShuttingDown());
    // The process may outlast hasFinished() by a moment, so its end is awaited.
    EXPECT_TRUE(eventually([&] { return !processAlive(backend); }, 5s));
    EXPECT_EQ(PanelGeometry::frameFromSetting(rig.rig.settings->value(FloatingPanel::kFrameKey)), moved)
        << "saved at once, not half a second later";
    // A second road changes nothing.
    rig.delegate->finish();
    EXPECT_TRUE(rig.delegate->hasFinished());
}
