// test-label: qt
// The panel's frame: the full panel's column, its top bar, level menu and notice strip, the settings
// window, the compact strip and the switch between the two, over a fake state and over the real one.
#include "FakeAppState.h"
#include "ViewHarness.h"
#include "state/AppState.h"
#include "state/SettingsStore.h"
#include "text/Strings.h"
#include "theme/Theme.h"

#include <FakeVoiceAudio.h>

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace vantle;
using namespace vantle::views_testing;
using nubo::wire::LearnerLevel;

namespace {

using Call = FakeAppState::Call;

// Builds the initial properties a view is loaded with. The view receives a bare pointer to the
// state, so the state has to outlive the view: each test declares its state before its harness,
// and the harness is therefore destroyed first.
QVariantMap withState(QObject *state, QSize size = {})
{
    QVariantMap initial { { u"state"_s, QVariant::fromValue(state) } };
    // A default QSize is -1 by -1 and not valid, so without a size argument neither width nor
    // height is set on the root. With { 340, 900 } both go in beside the state.
    if (size.isValid()) {
        initial.insert(u"width"_s, size.width());
        initial.insert(u"height"_s, size.height());
    }
    return initial;
}

// A working panel with nothing optional in it: an editor whose project is granted (no access prompt).
void settle(FakeAppState &state)
{
    state.setEditorWindows(1);
    state.setProjectAccess(true);
}

// The item's own rectangle, taken from its local origin and mapped through its ancestors, so items
// nested at different depths can be compared in one coordinate system, the window's scene.
QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QList<QQuickItem *> allNamed(QObject *under, const QString &name)
{
    QList<QQuickItem *> found;
    for (QObject *object : objectsUnder(under)) {
        // The name is tested before the type: an object that has the name but is not an item is
        // passed over. With no match the list comes back empty, which lets callers assert on its
        // size.
        if (object->objectName() == name) {
            if (auto *item = qobject_cast<QQuickItem *>(object))
                found << item;
        }
    }
    return found;
}

// The level menu's rows, top to bottom.
QList<QQuickItem *> levelRows(ViewHarness &harness)
{
    QList<QQuickItem *> rows = allNamed(harness.window(), u"levelRow"_s);
    // Sorted by position on screen, because the order in which objects are found need not be the
    // visual one. The positions are read at the time of the call, so callers wait until the menu
    // has opened; after that index 0 is the top row.
    std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return sceneRect(a).top() < sceneRect(b).top(); });
    return rows;
}

// The settings window is a window of its own and not an item in the panel's scene, so it is looked
// up among the objects. Null means there is none at the moment, which the compact test relies on.
QWindow *settingsWindowUnder(QObject *under)
{
    for (QObject *object : objectsUnder(under)) {
        if (object->objectName() == u"settingsWindow"_s)
            return qobject_cast<QWindow *>(object);
    }
    return nullptr;
}

// The object names of the column's shown sections, top to bottom.
QStringList shownSections(ViewHarness &harness)
{
    QStringList names;
    // Relies on the column's children being listed in the order they are laid out. Hidden sections
    // are skipped, and a shown child without an object name would add an empty string and so break
    // the comparison with the expected list.
    for (QQuickItem *child : harness.find(u"panelColumn"_s)->childItems()) {
        if (child->isVisible())
            names << child->objectName();
    }
    return names;
}

// Recognises a tip by its shape: the first object that declares both a `shown` and a `text`
// property. An item that merely has text does not match. If there is no tip the result is empty,
// which differs from the help text expected.
QString tipText(QQuickItem *item)
{
    for (QObject *object : objectsUnder(item)) {
        if (object->metaObject()->indexOfProperty("shown") >= 0 && object->metaObject()->indexOfProperty("text") >= 0)
            return object->property("text").toString();
    }
    return QString();
}

// The level menu's popup (an object, not an item).
QObject *menuPopup(ViewHarness &harness)
{
    for (QObject *object : objectsUnder(harness.window())) {
        if (object->objectName() == u"levelPopup"_s)
            return object;
    }
    // A missing popup is recorded as a failure and a plain object is returned in place of null, so
    // callers can read properties without a check. `opened` is then an invalid variant that
    // converts to false, and the caller's wait cannot succeed.
    ADD_FAILURE() << "no level popup";
    static QObject none;
    return &none;
}

// The sections present when nothing optional is shown. The lists in the first test are this order
// with a strip or a bar inserted, so a change to the fixed sections has to be made there as well.
const QStringList kWorking { u"topBar"_s, u"hero"_s, u"readouts"_s, u"firstHairline"_s, u"transcript"_s,
    u"secondHairline"_s, u"composer"_s };

} // namespace

TEST(PanelView, TheColumnHoldsTheWizardAloneOrTheWorkingSectionsInOrder)
{
    struct Row
    {
        const char *name;
        bool setupComplete;
        bool pendingEdit;
        // Absent and empty are different cases: nullopt means no notice, while an empty string is
        // a notice without words and still shows the strip, as the "empty notice" row expects.
        std::optional<QString> notice;
        bool editor;
        QStringList expected;
    };
    const QStringList withBar { u"topBar"_s, u"hero"_s, u"readouts"_s, u"firstHairline"_s, u"transcript"_s,
        u"pendingEditBar"_s, u"secondHairline"_s, u"composer"_s };
    const QStringList withNotice { u"topBar"_s, u"hero"_s, u"readouts"_s, u"firstHairline"_s, u"transcript"_s,
        u"noticeStrip"_s, u"secondHairline"_s, u"composer"_s };
    const QStringList withBoth { u"topBar"_s, u"hero"_s, u"readouts"_s, u"firstHairline"_s, u"transcript"_s,
        u"pendingEditBar"_s, u"noticeStrip"_s, u"secondHairline"_s, u"composer"_s };
    const QStringList withPrompt { u"topBar"_s, u"hero"_s, u"readouts"_s, u"accessStrip"_s, u"firstHairline"_s,
        u"transcript"_s, u"secondHairline"_s, u"composer"_s };
    // No prompt shows while an edit is pending, so the strip and the bar never meet.
    const QStringList withPromptAndNotice { u"topBar"_s, u"hero"_s, u"readouts"_s, u"accessStrip"_s,
        u"firstHairline"_s, u"transcript"_s, u"noticeStrip"_s, u"secondHairline"_s, u"composer"_s };
    const QStringList wizard { u"topBar"_s, u"setupSection"_s };
    // Each row is one combination of states. In "edit and notice", for example, the edit bar comes
    // before the notice strip and both stand between the transcript and the second hairline. The
    // last row sets everything optional at once and still expects just the top bar and the wizard.
    const Row rows[] = {
        { "nothing optional", true, false, std::nullopt, true, kWorking },
        { "pending edit", true, true, std::nullopt, true, withBar },
        { "notice", true, false, u"Port in use"_s, true, withNotice },
        { "empty notice", true, false, QString(), true, withNotice },
        { "edit and notice", true, true, u"Saved"_s, true, withBoth },
        { "access prompt", true, false, std::nullopt, false, withPrompt },
        { "access prompt and notice", true, false, u"Saved"_s, false, withPromptAndNotice },
        { "setup", false, false, std::nullopt, true, wizard },
        { "setup with edit and notice", false, true, u"Saved"_s, false, wizard },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeAppState state;
        settle(state);
        // Replaces the single editor window that settle() put in place. Rows with no editor expect
        // the access strip, unless setup is incomplete.
        state.setEditorWindows(row.editor ? 1 : 0);
        state.setSetupComplete(row.setupComplete);
        state.setPendingEdit(row.pendingEdit);
        state.setNotice(row.notice);
        ViewHarness harness;
        ASSERT_TRUE(harness.load(u"NuboView"_s, withState(&state), { 340, 560 }));
        EXPECT_EQ(shownSections(harness), row.expected);
    }
}

TEST(PanelView, TheWizardIsMadeAfreshEachTimeSetupIsIncomplete)
{
    FakeAppState state;
    state.setSetupComplete(false);
    ViewHarness harness;
    ASSERT_TRUE(harness.load(u"NuboView"_s, withState(&state), { 340, 560 }));
    // The footer stands for the wizard's contents. QPointer turns null when the object is
    // destroyed, so the check after setup completes tells destruction from mere hiding; a raw
    // pointer would dangle there.
    QPointer<QQuickItem> first = itemNamed(harness.find(u"setupSection"_s), u"footer"_s);
    ASSERT_TRUE(first);
    state.setSetupComplete(true);
    harness.settle();
    EXPECT_FALSE(first) << "gone with its place";
    state.setSetupComplete(false);
    harness.settle();
    EXPECT_TRUE(itemNamed(harness.find(u"setupSection"_s), u"footer"_s));
}

TEST(PanelView, TheBarAndTheTranscriptTakeTheirPlacesAtEitherHeight)
{
    for (const int height : { 560, 900 }) {
        SCOPED_TRACE(height);
        FakeAppState state;
        settle(state);
        ViewHarness harness;
        ASSERT_TRUE(harness.load(u"NuboView"_s, withState(&state, { 340, height }), { 340, height }));
        const QRectF bar = sceneRect(harness.find(u"topBar"_s));
        EXPECT_EQ(bar, QRectF(0, 0, 340, 34));

        const QRectF dot = sceneRect(harness.find(u"statusDot"_s));
        // The dot is 6 high with its centre at y 14, so it spans 11 to 17. Its left edge at 78 has
        // to clear 10 + 12 + 7 + 12 = 41, the right edge of the second window button.
        EXPECT_EQ(dot.x(), 78);
        EXPECT_EQ(dot.size(), QSizeF(6, 6));
        EXPECT_EQ(dot.center().y(), 14) << "centred in the 28 px row";
        // The shell's close and zoom buttons: 12 each, 7 apart, from x 10.
        EXPECT_GT(dot.left(), 10 + 12 + 7 + 12);

        const QRectF settings = sceneRect(harness.find(u"settingsButton"_s));
        EXPECT_EQ(settings.size(), QSizeF(22, 22));
        // The right-hand controls are checked as a chain from the window's edge. The settings
        // button ends at 328 and, being 22 wide, starts at 306; the mini button then ends at 298,
        // and the level menu ends 8 before the mini button starts.
        EXPECT_EQ(settings.right(), 340 - 12);
        const QRectF mini = sceneRect(harness.find(u"miniButton"_s));
        EXPECT_EQ(mini.right(), settings.left() - 8);
        const QRectF menu = sceneRect(harness.find(u"levelMenu"_s));
        EXPECT_EQ(menu.right(), mini.left() - 8);

        // All the spare height is the transcript's: the sections fill the window exactly, and the
        // transcript alone grows with it.
        qreal used = 0;
        // `used` adds up the shown sections and `others` the same without the transcript. Hidden
        // children are left out because they may keep a height while taking no room. A sum equal
        // to the window's height means no gap and no overflow, at 560 as at 900.
        qreal others = 0;
        for (QQuickItem *child : harness.find(u"panelColumn"_s)->childItems()) {
            if (!child->isVisible())
                continue;
            used += child->height();
            if (child->objectName() != u"transcript"_s)
                others += child->height();
        }
        EXPECT_EQ(used, height);
        EXPECT_EQ(harness.find(u"transcript"_s)->height(), height - others);
        EXPECT_GT(harness.find(u"transcript"_s)->height(), 72);
    }
}

// The window is 240 by 300, yet the column stays at 320 by 480, so what does not fit has to be
// clipped by the root. The notice is set because it takes height from the transcript, which must
// still keep at least 72.
TEST(PanelView, AWindowBelowTheMinimumClipsTheLayout)
{
    FakeAppState state;
    settle(state);
    state.setNotice(u"Port in use"_s);
    ViewHarness harness;
    ASSERT_TRUE(harness.load(u"NuboView"_s, withState(&state, { 240, 300 }), { 240, 300 }));
    EXPECT_EQ(harness.find(u"panelColumn"_s)->width(), 320);
    EXPECT_EQ(harness.find(u"panelColumn"_s)->height(), 480);
    EXPECT_EQ(harness.find(u"transcript"_s)->width(), 320);
    EXPECT_GE(harness.find(u"transcript"_s)->height(), 72);
    EXPECT_TRUE(harness.root()->clip());
}

TEST(PanelView, TheDotAndWordTakeTheStatusColours)
{
    struct Row
    {
        const char *name;
        Phase phase;
        QColor dot;
        QColor word;
    };
    // In the idle row the dot and the word have different colours, so exchanging the two would be
    // noticed; in the live and failed rows they share one.
    const Row rows[] = {
        { "idle", Phase::of(PhaseKind::Idle), Theme::textMuted, Theme::textSecondary },
        { "live", Phase::of(PhaseKind::Live), Theme::accent, Theme::accent },
        { "failed", Phase::failed(u"boom"_s), Theme::warn, Theme::warn },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeAppState state;
        settle(state);
        state.setPhase(row.phase);
        ViewHarness harness;
        ASSERT_TRUE(harness.load(u"TopBar"_s, withState(&state), { 340, 34 }));
        const QImage frame = harness.grab();
        expectColour(harness.pixel(sceneRect(harness.find(u"statusDot"_s)).center()), row.dot, 3);
        const QRect word = sceneRect(harness.find(u"statusWord"_s)).toAlignedRect();
        // Antialiased glyphs blend into the background, so no fixed point can be relied on to show
        // the pure colour. The word's whole box is searched for the pixel closest to it, with a
        // little more tolerance than the solid dot gets.
        EXPECT_LE(nearest(frame, word, row.word), 8) << "the word is drawn in its colour";
    }
}

TEST(PanelView, TheStatusWordIsWholeInEveryPhase)
{
    // A word whose width ends in a fraction of a pixel must not lose its last letter to the layout.
    for (const Phase &phase : { Phase::of(PhaseKind::Starting), Phase::of(PhaseKind::NeedsAPIKey),
             Phase::of(PhaseKind::Idle), Phase::of(PhaseKind::Listening), Phase::of(PhaseKind::Thinking),
             Phase::of(PhaseKind::Speaking), Phase::of(PhaseKind::Live), Phase::failed(u"boom"_s) }) {
        FakeAppState state;
        settle(state);
        state.setPhase(phase);
        ViewHarness harness;
        ASSERT_TRUE(harness.load(u"TopBar"_s, withState(&state), { 340, 34 }));
        QQuickItem *word = harness.find(u"statusWord"_s);
        SCOPED_TRACE(word->property("text").toString().toStdString());
        // Two separate signs of a cut word: the text reports that it was shortened, or the layout
        // gave it less than it asked for. A word that needs 41.3 pixels and gets 41 fails the
        // second check.
        EXPECT_FALSE(word->property("truncated").toBool());
        EXPECT_GE(word->width(), word->implicitWidth());
    }
}

TEST(PanelView, TheNoticeHasAHairlineOnTopOnly)
{
    FakeAppState state;
    settle(state);
    state.setNotice(u"Port in use"_s);
    ViewHarness harness;
    ASSERT_TRUE(harness.load(u"NuboView"_s, withState(&state), { 340, 560 }));
    const QRectF strip = sceneRect(harness.find(u"noticeStrip"_s));
    // The hairline colour is translucent, so what reaches the screen is a blend with the strip's
    // fill. The colour is rebuilt without its alpha, which is passed separately, so that it is not
    // applied twice.
    const QColor hairlineOverRaised = over(QColor(Theme::hairline.red(), Theme::hairline.green(), Theme::hairline.blue()),
        Theme::hairline.alphaF(), Theme::raised);
    // Whole pixel rows: the strip's first, second and last.
    expectColour(harness.pixel({ 300, strip.top() }), hairlineOverRaised, 2);
    expectColour(harness.pixel({ 300, strip.top() + 1 }), Theme::raised, 2);
    // A QRectF's bottom is its top plus its height, one row past the strip, so the last row inside
    // is bottom minus 1. Finding the plain fill there shows that there is no second hairline.
    expectColour(harness.pixel({ 300, strip.bottom() - 1 }), Theme::raised, 2);
}

TEST(PanelView, BadNoticesWrapLiterallyWithinTheNarrowestPanel)
{
    struct Row
    {
        const char *name;
        QString notice;
    };
    // The first text is 5120 characters with nowhere to break between words, so it has to wrap
    // inside the word. The second would change if its tags or its entity were interpreted. The
    // third has no content, yet its icon and strip must still appear.
    const Row rows[] = {
        { "5 KB without spaces", QString(5 * 1024, u'x') },
        { "markup", u"<b>bold</b> <a href=\"x\">link</a> &amp; <img src=\"y\">"_s },
        { "empty", QString() },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeAppState state;
        settle(state);
        state.setNotice(row.notice);
        ViewHarness harness;
        ASSERT_TRUE(harness.load(u"NuboView"_s, withState(&state, { 320, 480 }), { 320, 480 }));
        QQuickItem *text = harness.find(u"noticeText"_s);
        EXPECT_EQ(text->property("text").toString(), row.notice) << "shown as given";
        EXPECT_LE(sceneRect(text).right(), 320 - 14);
        // contentWidth is the width the laid out text really takes, which can exceed the item's
        // width when a line does not wrap. The half pixel here and in the height check allows for
        // fractional text metrics.
        EXPECT_LE(text->property("contentWidth").toReal(), text->width() + 0.5) << "wrapped, not overflowing";
        EXPECT_EQ(text->property("truncated").toBool(), false);
        EXPECT_TRUE(harness.find(u"noticeIcon"_s)->isVisible());
        const QRectF strip = sceneRect(harness.find(u"noticeStrip"_s));
        EXPECT_GE(strip.height(), text->height() + 16 - 0.5) << "never cut";
    }
    // The second half keeps one view alive and changes the notice under it: none, one, none again.
    // Clearing takes nullopt, since an empty string would leave the strip in place. The final
    // height must equal the first exactly, so no leftover space is tolerated.
    FakeAppState state;
    settle(state);
    ViewHarness harness;
    ASSERT_TRUE(harness.load(u"NuboView"_s, withState(&state, { 320, 480 }), { 320, 480 }));
    // Each measure after a frame: the column lays out in the frame's polish.
    harness.grab();
    const qreal without = harness.find(u"transcript"_s)->height();
    state.setNotice(u"Port in use"_s);
    harness.settle();
    harness.grab();
    const qreal with = harness.find(u"transcript"_s)->height();
    state.setNotice(std::nullopt);
    harness.settle();
    harness.grab();
    EXPECT_FALSE(harness.find(u"noticeStrip"_s)->isVisible());
    EXPECT_LT(with, without);
    EXPECT_EQ(harness.find(u"transcript"_s)->height(), without) << "its space given back";
}

TEST(PanelView, TheLevelMenuListsTheLevelsInOrderWithTheCurrentOneChecked)
{
    for (const AppLanguage language : allAppLanguages) {
        SCOPED_TRACE(languageTag(language).toStdString());
        const Strings &texts = Strings::forLanguage(language);
        FakeAppState state;
        settle(state);
        state.setLanguage(language);
        // The middle level is chosen so that the check mark has to be on the second row; a menu
        // that marked its first or last row regardless would fail.
        state.setLevel(LearnerLevel::Intermediate);
        // The fake records calls in this list. Emptying it after the setup leaves just what the
        // clicks below cause, and comparing the whole list then also catches a second, unwanted
        // write.
        state.calls.clear();
        ViewHarness harness;
        ASSERT_TRUE(harness.load(u"NuboView"_s, withState(&state), { 340, 560 }));
        QQuickItem *menu = harness.find(u"levelMenu"_s);
        EXPECT_EQ(ViewHarness::accessibleName(menu), texts.levelAccessibility(texts.levelIntermediate));
        EXPECT_EQ(tipText(menu), texts.levelIntermediateHelp);
        harness.click(menu);
        // The popup does not have to be open as soon as the click returns. The rows are read and
        // clicked after this wait, when they have their final places.
        ASSERT_TRUE(waitFor([&] { return menuPopup(harness)->property("opened").toBool(); }));

        const QList<QQuickItem *> rows = levelRows(harness);
        ASSERT_EQ(rows.size(), 3);
        QStringList names;
        QStringList checks;
        for (QQuickItem *row : rows) {
            names << row->property("text").toString();
            checks << itemNamed(row, u"levelCheck"_s)->property("text").toString();
            // A checkable row would flip its own mark when clicked. Here the mark is a separate
            // text in the row, empty for the two levels that are not current.
            EXPECT_FALSE(row->property("checkable").toBool());
        }
        EXPECT_EQ(names, (QStringList { texts.levelBeginner, texts.levelIntermediate, texts.levelAdvanced }));
        EXPECT_EQ(checks, (QStringList { QString(), u"\u2713"_s, QString() }));
        // The menu stays inside the panel window.
        EXPECT_LE(sceneRect(rows[2]).bottom(), 560);
        EXPECT_LE(sceneRect(rows[0]).right(), 340);
        EXPECT_EQ(menuPopup(harness)->property("title").toString(), QString()) << "no header row";

        harness.click(rows[1]);
        EXPECT_EQ(state.calls, (QList<Call> { { u"setLevel"_s, { int(LearnerLevel::Intermediate) } } }))
            << "the checked row is still a write";
    }
}

TEST(PanelView, TheGlyphButtonsWriteOneSettingEach)
{
    FakeAppState state;
    settle(state);
    state.calls.clear();
    ViewHarness harness;
    ASSERT_TRUE(harness.load(u"NuboView"_s, withState(&state), { 340, 560 }));
    harness.click(harness.find(u"settingsButton"_s));
    EXPECT_EQ(state.calls, (QList<Call> { { u"setShowingSettings"_s, { true } } }));
    // The settings window is modal to the panel: gone first.
    state.setShowingSettings(false);
    harness.settle();
    state.calls.clear();
    harness.click(harness.find(u"miniButton"_s));
    EXPECT_EQ(state.calls, (QList<Call> { { u"setCompact"_s, { true } } }));
}

TEST(PanelView, HelpTextsAndSpokenNamesFollowTheLanguage)
{
    for (const AppLanguage language : allAppLanguages) {
        SCOPED_TRACE(languageTag(language).toStdString());
        const Strings &texts = Strings::forLanguage(language);
        FakeAppState state;
        settle(state);
        state.setLanguage(language);
        {
            // This harness has a scope of its own, so the bar is gone before the strip is loaded
            // over the same state.
            ViewHarness harness;
            ASSERT_TRUE(harness.load(u"TopBar"_s, withState(&state), { 340, 34 }));
            EXPECT_EQ(ViewHarness::accessibleName(harness.find(u"miniButton"_s)), texts.miniMode);
            EXPECT_EQ(tipText(harness.find(u"miniButton"_s)), texts.miniMode);
            EXPECT_EQ(ViewHarness::accessibleName(harness.find(u"settingsButton"_s)), texts.settings);
            EXPECT_EQ(tipText(harness.find(u"settingsButton"_s)), texts.settings);
            // The test never sets a level, so the menu is expected to name the fake's starting
            // one, Beginner.
            EXPECT_EQ(ViewHarness::accessibleName(harness.find(u"levelMenu"_s)), texts.levelAccessibility(texts.levelBeginner));
            EXPECT_EQ(tipText(harness.find(u"levelMenu"_s)), texts.levelBeginnerHelp);
        }
        ViewHarness harness;
        ASSERT_TRUE(harness.load(u"MiniNuboView"_s, withState(&state), { 60, 136 }));
        EXPECT_EQ(ViewHarness::accessibleName(harness.find(u"expandButton"_s)), texts.fullPanel);
        EXPECT_EQ(tipText(harness.find(u"expandButton"_s)), texts.fullPanel);
    }
}

TEST(PanelView, TheStripPlacesOrbDotsAndExpandButton)
{
    FakeAppState state;
    settle(state);
    state.setCompact(true);
    state.calls.clear();
    ViewHarness harness;
    ASSERT_TRUE(harness.load(u"MiniNuboView"_s, withState(&state), { 60, 136 }));
    // The numbers fill the 60 by 136 strip. Downwards: 8 of margin, the orb to 54, a gap of 6, the
    // dots from 60 to 96, a gap of 6, the button from 102 to 128, and 8 of margin. Across, the orb
    // leaves 7 on either side and the other two leave 8.
    EXPECT_EQ(sceneRect(harness.find(u"orbPlace"_s)), QRectF(7, 8, 46, 46));
    EXPECT_EQ(sceneRect(harness.find(u"dotsPlace"_s)), QRectF(8, 60, 44, 36));
    const QRectF expand = sceneRect(harness.find(u"expandButton"_s));
    EXPECT_EQ(expand, QRectF(8, 102, 44, 26));
    EXPECT_TRUE(harness.find(u"expandButton"_s)->isEnabled());

    // A corner outside the rounding still hits.
    harness.click(expand.topLeft() + QPointF(0.5, 0.5));
    EXPECT_EQ(state.calls, (QList<Call> { { u"setCompact"_s, { false } } }));
}

TEST(PanelView, TheRootSwitchesViewsAndMakesEachAfresh)
{
    FakeAppState state;
    settle(state);
    ViewHarness harness;
    ASSERT_TRUE(harness.load(u"PanelSwitch"_s, withState(&state, { 340, 560 }), { 340, 560 }));
    // Held through a QPointer because the switch to compact destroys it. Each view is identified
    // by an item that the other lacks: the column for the full panel, the expand button for the
    // strip.
    QPointer<QQuickItem> column = harness.find(u"panelColumn"_s);
    EXPECT_FALSE(itemNamed(harness.window(), u"expandButton"_s));
    state.setCompact(true);
    harness.settle();
    EXPECT_FALSE(column) << "the full panel is destroyed, not hidden";
    EXPECT_TRUE(itemNamed(harness.window(), u"expandButton"_s));
    state.setCompact(false);
    harness.settle();
    EXPECT_TRUE(itemNamed(harness.window(), u"panelColumn"_s));
    EXPECT_FALSE(itemNamed(harness.window(), u"expandButton"_s));
}

TEST(PanelView, TheSettingsWindowFollowsTheStateAndBelongsToTheFullPanel)
{
    FakeAppState state;
    settle(state);
    ViewHarness harness;
    ASSERT_TRUE(harness.load(u"PanelSwitch"_s, withState(&state, { 340, 560 }), { 340, 560 }));
    // The window exists before it is first shown, merely hidden. The same object is then shown and
    // closed repeatedly, so this pointer stays set until the change to compact.
    QPointer<QWindow> settings = settingsWindowUnder(harness.window());
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->isVisible());

    // Three writes in one turn: one window, shown, with one sheet.
    state.setShowingSettings(true);
    state.setShowingSettings(false);
    state.setShowingSettings(true);
    harness.settle();
    ASSERT_TRUE(waitFor([&] { return settings && settings->isVisible(); }));
    EXPECT_EQ(settings->transientParent(), harness.window());
    EXPECT_EQ(settings->modality(), Qt::WindowModal);
    EXPECT_EQ(settings->title(), Strings::forLanguage(AppLanguage::english).settings);
    EXPECT_EQ(settings->width(), 360);
    EXPECT_EQ(allNamed(settings, u"settingsSheet"_s).size(), 1);

    // The window manager's close: one write, the window gone with it.
    state.calls.clear();
    // Closing comes from the window's side, so the view has to report it back to the state.
    // Exactly one write is expected: hiding the window in response must not write a second time.
    settings->close();
    harness.settle();
    EXPECT_EQ(state.calls, (QList<Call> { { u"setShowingSettings"_s, { false } } }));
    EXPECT_FALSE(settings->isVisible());

    // Escape in the window does the same.
    state.setShowingSettings(true);
    harness.settle();
    ASSERT_TRUE(waitFor([&] { return settings->isVisible(); }));
    state.calls.clear();
    QTest::keyClick(settings.data(), Qt::Key_Escape);
    harness.settle();
    EXPECT_EQ(state.calls, (QList<Call> { { u"setShowingSettings"_s, { false } } }));

    // Compact: the full panel and its window go, whatever the state says.
    state.setShowingSettings(true);
    harness.settle();
    state.setCompact(true);
    harness.settle();
    EXPECT_FALSE(settings) << "gone with the full panel";
    EXPECT_FALSE(settingsWindowUnder(harness.window()));
    state.setCompact(false);
    harness.settle();
    QWindow *again = settingsWindowUnder(harness.window());
    ASSERT_TRUE(again);
    EXPECT_TRUE(waitFor([&] { return again->isVisible(); })) << "shown again with the full panel";
}

TEST(PanelView, TheSettingsWindowOpensOverTheWizardToo)
{
    FakeAppState state;
    state.setSetupComplete(false);
    ViewHarness harness;
    ASSERT_TRUE(harness.load(u"NuboView"_s, withState(&state, { 340, 560 }), { 340, 560 }));
    QWindow *settings = settingsWindowUnder(harness.window());
    ASSERT_TRUE(settings);
    state.setShowingSettings(true);
    harness.settle();
    EXPECT_TRUE(waitFor([&] { return settings->isVisible(); }));
    // The settings are a window of their own, so the column still lists just the bar and the
    // wizard while they are open.
    EXPECT_EQ(shownSections(harness), (QStringList { u"topBar"_s, u"setupSection"_s }));
}

TEST(PanelView, ThePanelGoingWithTheSheetOpenTakesTheSheetWithIt)
{
    FakeAppState state;
    settle(state);
    // Set before the view is loaded, so this also covers a panel that starts with its settings
    // already showing.
    state.setShowingSettings(true);
    // Declared outside the block so that it can be checked after the harness, and the panel with
    // it, has been destroyed.
    QPointer<QWindow> settings;
    {
        ViewHarness harness;
        ASSERT_TRUE(harness.load(u"PanelSwitch"_s, withState(&state, { 340, 560 }), { 340, 560 }));
        settings = settingsWindowUnder(harness.window());
        ASSERT_TRUE(settings);
        ASSERT_TRUE(waitFor([&] { return settings->isVisible(); }));
    }
    // Objects released with deleteLater go when their deferred delete event is delivered, and no
    // event loop is running here to do that. A null receiver delivers such events for every
    // object, so the check below does not depend on timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(settings);
}

TEST(PanelView, TheRealStateThroughThePanelRoot)
{
    AppState::Options options;
    // The test keeps its share of the store so that it can read back what the state saved through
    // it. The store lives in memory, and the voice audio is a fake too.
    auto settings = std::make_shared<MemorySettingsStore>();
    options.settings = settings;
    options.voiceAudio = [] { return std::make_unique<FakeVoiceAudio>(); };
    AppState state(options);
    state.setSetupComplete(true);
    ViewHarness harness;
    ASSERT_TRUE(harness.load(u"PanelRoot"_s, withState(&state, { 340, 560 }), { 340, 560 }));

    // Read after the panel has loaded, so session resets during startup are not counted. Choosing
    // the third row must then raise it by exactly one.
    const quint64 epoch = state.sessionEpochForTesting();
    harness.click(harness.find(u"levelMenu"_s));
    ASSERT_TRUE(waitFor([&] { return menuPopup(harness)->property("opened").toBool(); }));
    harness.click(levelRows(harness).at(2));
    EXPECT_EQ(state.level(), LearnerLevel::Advanced);
    // The level is stored as a word and not as the enum's number, so reordering the enum would
    // leave saved settings readable.
    EXPECT_EQ(settings->value(u"learnerLevel"_s).toString(), u"advanced"_s);
    EXPECT_EQ(state.sessionEpochForTesting(), epoch + 1) << "one session reset";

    // From here each click must go the whole way round: the button changes the real state, the
    // state saves the setting, and the root replaces the view. The expand button then leads back
    // to a full panel.
    harness.click(harness.find(u"miniButton"_s));
    harness.settle();
    EXPECT_TRUE(state.compact());
    EXPECT_TRUE(settings->value(u"compactPanel"_s).toBool());
    ASSERT_TRUE(itemNamed(harness.window(), u"expandButton"_s));
    EXPECT_FALSE(itemNamed(harness.window(), u"panelColumn"_s));

    harness.click(harness.find(u"expandButton"_s));
    harness.settle();
    EXPECT_FALSE(state.compact());
    EXPECT_TRUE(itemNamed(harness.window(), u"panelColumn"_s));
}
