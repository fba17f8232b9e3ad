// test-label: qt
// The readouts, the access strip and the compact strip of the real panel over the booted state:
// the project grant reaches a connected editor window once, the install runs the real installer
// over a fake tree once however often it is asked, and the compact talk button takes only its circle.
#include "ConsultRig.h"
#include "FakeEditorTree.h"
#include "ViewHarness.h"
#include "text/Strings.h"
#include "theme/Theme.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace vantle::views_testing;
using consultrig::Consult;
using consultrig::Json;
using staterig::eventually;
using staterig::spin;
namespace Theme = vantle::Theme;

namespace {

using namespace std::chrono_literals;

// The states in this fixture are compared against the English table, so the same entry that feeds
// the panel is the expected text and a reworded string needs no edit here.
const vantle::Strings &english()
{
    return vantle::Strings::forLanguage(vantle::AppLanguage::english);
}

// Tests call open() themselves instead of using SetUp, because the install tests must first fill
// in c_.adjust, and each chooses whether an editor peer is connected.
class PanelReadouts : public ::testing::Test
{
protected:
    // Setup is marked complete before the panel loads, so the panel comes up without the wizard. A
    // failed boot or load returns false, which callers must assert on, since the helpers below
    // need a loaded window.
    bool open(bool withPeer)
    {
        if (!c_.boot(Json::object(), withPeer))
            return false;
        c_.state->setSetupComplete(true);
        c_.state->setShareScreen(false);
        const QVariantMap initial { { u"state"_s, QVariant::fromValue<QObject *>(c_.state.get()) },
            { u"width"_s, 360 }, { u"height"_s, 600 } };
        if (!harness_.load(u"PanelRoot"_s, initial, { 360, 600 }))
            return false;
        harness_.settle();
        return true;
    }

    bool until(const std::function<bool()> &done, int milliseconds = 5000)
    {
        return harness_.settleUntil(done, milliseconds);
    }

    // A missing item and a hidden one both give null. Visibility in Qt Quick takes in the parents,
    // so an item inside a hidden strip counts as not shown even if its own flag is set.
    QQuickItem *shown(const QString &name)
    {
        QQuickItem *item = harness_.find(name);
        return item && item->isVisible() ? item : nullptr;
    }

    // The item must exist, as the result of find() is used directly; wait for it first when a
    // layout change is about to create it.
    QColor fill(const QString &name) { return harness_.find(name)->property("fillColor").value<QColor>(); }

    // Declared before the harness so that it is destroyed after it: the loaded panel holds a plain
    // pointer to c_.state.
    Consult c_;
    ViewHarness harness_;
};

} // namespace

TEST_F(PanelReadouts, TheProjectReadoutGrantsAccessOnceThroughTheBridge)
{
    ASSERT_TRUE(open(true));
    ASSERT_TRUE(until([&] { return fill(u"editorReadout"_s) == Theme::accent; })) << "the editor readout is on";
    c_.peer->reportWorkspace(false, "demo");
    ASSERT_TRUE(until([&] { return c_.state->projectName() == u"demo"_s; }));
    ASSERT_TRUE(shown(u"accessStrip"_s)) << "the project prompt shows";
    EXPECT_EQ(harness_.find(u"accessButton"_s)->property("text").toString(), english().allowProjectNamed(u"demo"_s));
    // The line above shows that the panel uses the string table; this one pins the wording itself,
    // with its curly quotes, which a comparison with the table cannot do.
    EXPECT_EQ(harness_.find(u"accessButton"_s)->property("text").toString(), u"Allow reading \u201Cdemo\u201D"_s);

    harness_.click(harness_.find(u"projectReadout"_s));
    ASSERT_TRUE(eventually([&] { return !c_.peer->receivedOfType("set_workspace_access").empty(); }, 3s));
    // eventually() returns at the first grant, so a duplicate sent just behind it would be missed
    // without this extra time before counting.
    spin(150ms);
    const auto grants = c_.peer->receivedOfType("set_workspace_access");
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants.front(), (Json { { "type", "set_workspace_access" }, { "granted", true } }));

    // The click alone is not taken as the grant: the peer reports the workspace as granted, and
    // the panel is checked once the state has taken that in.
    c_.peer->reportWorkspace(true, "demo");
    ASSERT_TRUE(until([&] { return c_.state->projectAccess(); }));
    EXPECT_EQ(fill(u"projectReadout"_s), Theme::accent) << "the project readout is on";
    EXPECT_FALSE(shown(u"accessStrip"_s)) << "the prompt is gone";

    harness_.click(harness_.find(u"projectReadout"_s));
    spin(200ms);
    // The peer's record still holds the first grant, so one entry means that the second click
    // added none.
    EXPECT_EQ(c_.peer->receivedOfType("set_workspace_access").size(), 1u) << "a second click sends nothing";

    c_.state->setCompact(true);
    // The compact layout brings its own item for the project. Waiting for it matters because
    // fill() needs an existing item.
    ASSERT_TRUE(until([&] { return harness_.find(u"projectDot"_s) != nullptr; }));
    EXPECT_EQ(fill(u"projectDot"_s), Theme::accent);
}

TEST_F(PanelReadouts, TheProjectReadoutWithTheEditorGoneSendsNothing)
{
    ASSERT_TRUE(open(true));
    c_.peer->reportWorkspace(false, "demo");
    ASSERT_TRUE(until([&] { return shown(u"accessStrip"_s) != nullptr; }));
    // The editor window goes after the panel drew its prompt and before the click.
    c_.peer.reset();
    // The click has to come after the state has noticed the loss; otherwise it would test a grant
    // to a window that still counts as connected. With the peer gone there is no record of
    // messages to count, so the end check is that access stays off.
    ASSERT_TRUE(eventually([&] { return c_.state->editorWindows() == 0; }));
    harness_.click(harness_.find(u"projectReadout"_s));
    spin(150ms);
    harness_.settle();
    EXPECT_FALSE(c_.state->projectAccess());
}

TEST_F(PanelReadouts, ClicksDuringAnInstallRunTheRealInstallerOnce)
{
    FakeEditorTree tree;
    ASSERT_TRUE(tree.valid());
    // The one-second sleep keeps the install running long enough for the disabled button to be
    // seen and for the later clicks to land during the run.
    ASSERT_TRUE(tree.tool(tree.root + u"/usr/bin/code"_s, "sleep 1; exit 0"));
    // Set before open(), which boots the state with these options, so the installer looks in the
    // fake tree and not at editors on the machine.
    c_.adjust = [&](vantle::AppState::Options &options) { options.installerLayout = tree.layout(); };
    ASSERT_TRUE(open(false));
    ASSERT_TRUE(c_.state->installer().canInstall());
    ASSERT_TRUE(shown(u"accessStrip"_s)) << "no editor: the install prompt";
    QQuickItem *button = harness_.find(u"accessButton"_s);
    ASSERT_TRUE(button->isVisible() && button->isEnabled());

    harness_.click(harness_.find(u"editorReadout"_s));
    // Together with the click on the button below, the install is asked for three times: twice
    // through the readout and once through a button that is already disabled.
    harness_.click(harness_.find(u"editorReadout"_s));
    ASSERT_TRUE(until([&] { return !button->isEnabled(); }, 2000));
    EXPECT_EQ(button->property("text").toString(), english().installing);
    harness_.click(button);

    // The flag drops when the run ends; the limit leaves ample room beyond the tool's one second.
    ASSERT_TRUE(until([&] { return !c_.state->installingExtension(); }, 10000));
    EXPECT_EQ(tree.calls().size(), 1) << tree.calls().join(u'\n').toStdString();
    // value(0) gives an empty string for an empty list, so if no call was recorded this line fails
    // as an expectation and does not index out of range.
    EXPECT_TRUE(tree.calls().value(0).contains(u"--install-extension"_s));
    EXPECT_EQ(c_.state->noticeText(), english().extensionInstalled({ u"VS Code"_s }));
    EXPECT_EQ(harness_.find(u"noticeText"_s)->property("text").toString(), english().extensionInstalled({ u"VS Code"_s }));
}

TEST_F(PanelReadouts, TheManualNoteNamesTheFolderWhereAPackageIsPickedUp)
{
    // An editor but no package: the note names the folder the installer looks in first, and a
    // vantle.vsix put there turns the note into the install prompt.
    FakeEditorTree tree;
    ASSERT_TRUE(tree.valid());
    ASSERT_TRUE(QFile::remove(tree.package));
    ASSERT_TRUE(tree.tool(tree.root + u"/usr/bin/code"_s));
    c_.adjust = [&](vantle::AppState::Options &options) { options.installerLayout = tree.layout(); };
    ASSERT_TRUE(open(false));
    const QString folder = tree.path() + u"/missing"_s;
    ASSERT_TRUE(until([&] { return shown(u"accessMessage"_s) != nullptr; }));
    EXPECT_EQ(harness_.find(u"accessMessage"_s)->property("text").toString(),
        u"Without the editor extension the nubo only sees your screen. Put vantle.vsix in "_s + folder
            + u" so Vantle can install it, or run “Extensions: Install from VSIX...” in your editor and pick the file."_s);
    EXPECT_FALSE(shown(u"accessButton"_s));

    // Two bytes are enough as content, since this test looks for the install prompt and never
    // starts an install.
    ASSERT_TRUE(FakeEditorTree::write(folder + u"/vantle.vsix"_s, "PK"));
    c_.state->setLanguage(vantle::AppLanguage::english); // any change makes the views look again
    ASSERT_TRUE(until([&] { return shown(u"accessButton"_s) != nullptr; }));
    EXPECT_EQ(harness_.find(u"accessMessage"_s)->property("text").toString(), english().noExtension);
}

TEST_F(PanelReadouts, TheCompactTalkButtonTakesOnlyItsCircle)
{
    ASSERT_TRUE(open(false));
    c_.state->setCompact(true);
    ASSERT_TRUE(until([&] { return harness_.find(u"compactStrip"_s) != nullptr; }));
    QQuickItem *talk = harness_.find(u"talkButton"_s);
    // The corner points below are worked out for a 46 by 46 item, so another size must stop the
    // test here.
    ASSERT_EQ(talk->width(), 46);
    ASSERT_EQ(talk->height(), 46);
    ASSERT_TRUE(talk->isEnabled()) << "idle with a key: the talk rule allows a press";
    // Each point lies inside the square item but outside its circle. The centre is (23, 23) with
    // radius 23, and (2, 2) is 21 away on both axes, about 29.7 in a straight line.
    for (const QPointF corner : { QPointF(2, 2), QPointF(44, 2), QPointF(2, 44), QPointF(44, 44) }) {
        harness_.click(harness_.toScene(talk, corner));
        spin(50ms);
        EXPECT_EQ(c_.state->phaseKind(), vantle::PhaseKind::Idle) << corner.x() << "," << corner.y();
    }
    // The same button must react to a press on the item itself; without this, a button that
    // ignored all clicks would pass the corner checks.
    harness_.click(talk);
    EXPECT_TRUE(eventually([&] { return c_.state->phaseKind() != vantle::PhaseKind::Idle; }, 3s))
        << "a press in the circle starts talking";
    c_.state->shutdown();
}

TEST_F(PanelReadouts, AProjectNameFromTheEditorIsShownLiterallyAndCutInsideTheStrip)
{
    ASSERT_TRUE(open(true));
    // Markup tags, both kinds of quote, an entity and a right-to-left override: characters that
    // would change or vanish if the name were read as rich text or tidied on the way.
    QString name = u"<b>shop</b> \"api\" 'x' &amp; \u202Eevil"_s;
    while (name.size() < 200)
        name += u"-long"_s;
    // The start is 33 UTF-16 units long, and 34 additions of five bring it to 203, so the cut is
    // needed to reach exactly 200.
    name.truncate(200);
    c_.peer->reportWorkspace(false, name.toStdString());
    ASSERT_TRUE(until([&] { return shown(u"accessStrip"_s) != nullptr && c_.state->projectName() == name; }));
    QQuickItem *strip = harness_.find(u"accessStrip"_s);
    QQuickItem *button = harness_.find(u"accessButton"_s);
    EXPECT_EQ(button->property("text").toString(), english().allowProjectNamed(name)) << "as the editor sent it";
    // Mapped into the strip's own coordinates, so that 0 and the strip's width are the limits to
    // compare with. The text property keeps the full name; it is the button's width that has to
    // stay inside.
    const QRectF inStrip = button->mapRectToItem(strip, QRectF(0, 0, button->width(), button->height()));
    EXPECT_GE(inStrip.left(), 0);
    EXPECT_LE(inStrip.right(), strip->width()) << "the title is cut, the strip keeps its width";
    EXPECT_LE(strip->width(), 360);
}
