// test-label: qt
#include "FakeAppState.h"
#include "ViewHarness.h"
#include "theme/Theme.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace vantle;
using namespace vantle::views_testing;

namespace {

// Colour tolerances: kFlat is for single pixels in evenly painted areas, and the looser kInk for
// thin antialiased edges, where no pixel need hold the full colour.
constexpr int kFlat = 3;
constexpr int kInk = 40;

using Call = FakeAppState::Call;

// The state stays with the test, which must declare it before the harness so that the view loaded
// there is destroyed first.
QVariantMap withState(FakeAppState &state)
{
    return { { u"state"_s, QVariant::fromValue(static_cast<QObject *>(&state)) } };
}

// The item's whole box in window coordinates. The tests use these numbers directly as pixel
// positions in the grabbed image, so one unit has to be one pixel.
QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The help-text wrapper inside `item`.
QObject *tipOf(QQuickItem *item)
{
    for (QObject *object : objectsUnder(item)) {
        // The wrapper is recognised by having a `shown` property and not by a name, and the first
        // match wins. Another object with such a property earlier under the item would be taken in
        // its place.
        if (object->metaObject()->indexOfProperty("shown") >= 0)
            return object;
    }
    return nullptr;
}

// Searches below one item only, which is needed for names such as `readoutDot` that occur once in
// each cell. The first match is returned, or null if there is none or it is not a visual item.
QQuickItem *childNamed(QQuickItem *under, const QString &name)
{
    for (QObject *object : objectsUnder(under)) {
        if (object->objectName() == name)
            return qobject_cast<QQuickItem *>(object);
    }
    return nullptr;
}

QList<QQuickItem *> allNamed(QQuickWindow *window, const QString &name)
{
    QList<QQuickItem *> found;
    for (QObject *object : objectsUnder(window)) {
        if (object->objectName() == name)
            found << qobject_cast<QQuickItem *>(object);
    }
    // Sorted from left to right, so the order does not depend on how the object tree is walked.
    std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) { return sceneRect(a).x() < sceneRect(b).x(); });
    return found;
}

} // namespace

TEST(ReadoutsView, CellsShareTheRowWithHairlineSeparators)
{
    FakeAppState state;
    ViewHarness harness;
    // 332 wide: three cells of 106 px and the separators on whole pixels.
    QQuickItem *root = harness.load(u"Readouts"_s, withState(state), QSize(332, 40));
    ASSERT_NE(root, nullptr);
    const char *names[] = { "editorReadout", "projectReadout", "screenReadout" };
    // The first cell starts after the side margin, and each next one after a cell and its
    // separator: 6, 113 and 220.
    qreal x = 6;
    for (const char *name : names) {
        QQuickItem *cell = harness.find(QString::fromLatin1(name));
        ASSERT_NE(cell, nullptr);
        EXPECT_NEAR(cell->width(), 106, 0.5) << name;
        EXPECT_GE(cell->height(), 24) << name;
        EXPECT_NEAR(sceneRect(cell).x(), x, 1.0) << name;
        x += cell->width() + 1;
    }
    // The row is as high as its cells plus 10 px, so it grows with them and not with the window.
    EXPECT_EQ(root->height(), harness.find(u"editorReadout"_s)->height() + 10);
    const QList<QQuickItem *> separators = allNamed(harness.window(), u"readoutSeparator"_s);
    ASSERT_EQ(separators.size(), 2);
    const QImage image = harness.grab();
    for (QQuickItem *separator : separators) {
        EXPECT_EQ(separator->width(), 1);
        EXPECT_EQ(separator->height(), 14);
        const QRectF r = sceneRect(separator);
        // The separator is translucent white, so the expected colour is white at 9 percent laid
        // over the window's base colour.
        expectColour(image.pixelColor(int(r.x()), int(r.center().y())), over(QColor(Qt::white), 0.09, Theme::base), kFlat);
        // One pixel above the separator there must be plain background: the line is 14 px high and
        // does not run the full height of the row.
        expectColour(image.pixelColor(int(r.x()), int(r.top()) - 1), Theme::base, kFlat);
    }
}

TEST(ReadoutsView, DotAndTitleColoursForOnAttentionAndOff)
{
    FakeAppState state;
    // One state that gives all three signals at once, so a single image covers each of them.
    state.setEditorWindows(0); // editor attention, project off
    state.setShareScreen(true); // screen on
    ViewHarness harness;
    ASSERT_NE(harness.load(u"Readouts"_s, withState(state), QSize(330, 40)), nullptr);
    const QImage image = harness.grab();
    const struct
    {
        const char *cell;
        QColor disc; // at the dot's centre
        QColor ring; // in the dot's edge
        QColor title;
        QColor notTitle;
    } rows[] = {
        { "editorReadout", Theme::warn, Theme::warn, Theme::textSecondary, Theme::textMuted },
        { "projectReadout", Theme::base, Theme::textMuted, Theme::textMuted, Theme::textSecondary },
        { "screenReadout", Theme::accent, Theme::accent, Theme::textSecondary, Theme::textMuted },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.cell);
        QQuickItem *cell = harness.find(QString::fromLatin1(row.cell));
        QQuickItem *dot = childNamed(cell, u"readoutDot"_s);
        QQuickItem *title = childNamed(cell, u"readoutTitle"_s);
        ASSERT_NE(dot, nullptr);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(dot->width(), 7);
        EXPECT_EQ(dot->height(), 7);
        const QRectF d = sceneRect(dot);
        EXPECT_NEAR(sceneRect(title).left() - d.right(), 6, 0.5);
        // The off dot is hollow, so its centre has to show the window's base colour. For the two
        // solid dots, centre and edge have the same colour.
        expectColour(image.pixelColor(d.center().toPoint()), row.disc, kFlat + 2);
        // The ring, 1.2 px inside the dot's edge: muted ink only on the off dot.
        EXPECT_LE(nearest(image, d.toAlignedRect(), row.ring), kInk);
        const QRect t = sceneRect(title).toAlignedRect();
        // Letters are antialiased, so the closest pixel in the title's box is taken. The limit of
        // 12 is under half of the 26 or so between the two text colours, so a title in the wrong
        // one cannot pass.
        EXPECT_LE(nearest(image, t, row.title), 12);
        // Muted and secondary text differ by about 26 per channel: the title's ink is the one.
        EXPECT_GT(nearest(image, t, row.notTitle), nearest(image, t, row.title));
        // Dot and title are centred together in the cell.
        const qreal left = d.left() - sceneRect(cell).left();
        const qreal right = sceneRect(cell).right() - sceneRect(title).right();
        EXPECT_NEAR(left, right, 1.0);
    }
}

TEST(ReadoutsView, EmptySideOfACellRunsItsActionAndTheNamesAreRead)
{
    FakeAppState state;
    ViewHarness harness;
    ASSERT_NE(harness.load(u"Readouts"_s, withState(state), QSize(330, 40)), nullptr);
    QQuickItem *editor = harness.find(u"editorReadout"_s);
    QQuickItem *screen = harness.find(u"screenReadout"_s);
    EXPECT_EQ(ViewHarness::accessibleName(editor), u"EDITOR: needs attention"_s);
    EXPECT_EQ(ViewHarness::accessibleName(screen), u"SCREEN: off"_s);

    // Two pixels inside the cell's corner, away from the centred dot and title, so this passes
    // only if the whole cell takes clicks.
    harness.click(harness.toScene(editor, QPointF(2, editor->height() - 2)));
    EXPECT_EQ(state.calls, (QList<Call> { { u"installExtension"_s, {} } }));
    harness.click(harness.toScene(screen, QPointF(screen->width() - 2, 2)));
    // Lets the model and the bindings catch up; the state changes with the click, but the
    // accessible name is read from the view.
    harness.settle();
    EXPECT_TRUE(state.shareScreen());
    EXPECT_EQ(ViewHarness::accessibleName(screen), u"SCREEN: on"_s);

    // The project readout with an editor: asks once per click; the help is the state's.
    state.setEditorWindows(1);
    harness.settle();
    QQuickItem *project = harness.find(u"projectReadout"_s);
    EXPECT_EQ(ViewHarness::accessibleName(project), u"PROJECT: needs attention"_s);
    EXPECT_EQ(tipOf(project)->property("text").toString(),
        u"The nubo only sees the open file. Click to let it read the project."_s);
    // Clears the earlier records, so that the next lists show how many times this one readout has
    // asked.
    state.calls.clear();
    harness.click(harness.toScene(project, QPointF(project->width() - 3, project->height() / 2)));
    EXPECT_EQ(state.calls, (QList<Call> { { u"requestWorkspaceAccess"_s, {} } }));
    // The editor went away between the drawing and the click: nothing is asked.
    state.setEditorWindows(0);
    harness.click(project);
    EXPECT_EQ(state.calls.size(), 1);

    // A language change reaches titles, names and helps.
    state.setLanguage(AppLanguage::spanish);
    harness.settle();
    // No editor is left and access was never given, so the project has gone from attention to off,
    // while the editor readout is back at attention.
    EXPECT_EQ(ViewHarness::accessibleName(project), u"PROYECTO: desactivado"_s);
    EXPECT_EQ(ViewHarness::accessibleName(editor), u"EDITOR: requiere atención"_s);
}

TEST(AccessStripView, TintTopLineAndAMessageOnlyHeight)
{
    FakeAppState state;
    state.setCanInstallExtension(false); // the manual note: no button
    ViewHarness harness;
    QQuickItem *strip = harness.load(u"AccessStrip"_s, withState(state), QSize(320, 120));
    ASSERT_NE(strip, nullptr);
    QQuickItem *message = harness.find(u"accessMessage"_s);
    QQuickItem *button = harness.find(u"accessButton"_s);
    // The button still exists when there is nothing to press; it is hidden and, as the height
    // below shows, takes no room.
    EXPECT_FALSE(button->isVisible());
    EXPECT_TRUE(message->property("text").toString().startsWith(u"Without the editor extension"_s));
    // 10 px above the message and 10 below, and nothing else: the height comes from the content
    // and not from the 120 px window.
    EXPECT_EQ(strip->height(), message->height() + 20);
    EXPECT_EQ(strip->width(), 320);
    EXPECT_EQ(sceneRect(message).topLeft(), QPointF(14, 10));
    EXPECT_GT(message->property("lineCount").toInt(), 1); // wraps, nothing cut
    EXPECT_FALSE(message->property("truncated").toBool());

    const QImage image = harness.grab();
    const QColor tint = over(Theme::warn, 0.06, Theme::base);
    // Sampled in the margins, outside the message's box, so that no letter can lie under the
    // pixel.
    expectColour(image.pixelColor(316, int(strip->height()) - 2), tint, kFlat);
    expectColour(image.pixelColor(4, 5), tint, kFlat);
    // The top line is laid over the tint and not over the bare background, so the expected colour
    // is mixed in two steps: warn at 6 percent on base, then warn at 25 percent on that.
    expectColour(image.pixelColor(160, 0), over(Theme::warn, 0.25, tint), kFlat);
    expectColour(image.pixelColor(160, int(strip->height()) - 1), tint, kFlat); // no bottom line
    // Just below the strip the window must show through, which proves that the tint ends with the
    // strip.
    expectColour(image.pixelColor(160, int(strip->height()) + 3), Theme::base, kFlat);

    // With an editor and access there is no prompt, and the strip takes no room.
    state.setEditorWindows(1);
    state.setProjectAccess(true);
    harness.settle();
    EXPECT_FALSE(strip->isVisible());
    // The implicit height has to drop to zero as well, because a layout around the strip would
    // otherwise keep its room free.
    EXPECT_EQ(strip->implicitHeight(), 0);
}

TEST(AccessStripView, ABusyButtonIsDimmedAndIgnoresClicks)
{
    FakeAppState state;
    state.setInstallingExtension(true);
    ViewHarness harness;
    ASSERT_NE(harness.load(u"AccessStrip"_s, withState(state), QSize(320, 120)), nullptr);
    QQuickItem *button = harness.find(u"accessButton"_s);
    QQuickItem *message = harness.find(u"accessMessage"_s);
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->property("text").toString(), u"Installing…"_s);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_DOUBLE_EQ(button->opacity(), 0.4);
    // With a button the strip has a second row, 8 px under the message and starting at the same
    // left margin of 14.
    EXPECT_NEAR(sceneRect(button).top() - sceneRect(message).bottom(), 8, 0.5);
    EXPECT_EQ(sceneRect(button).left(), 14);
    // The click lands on the disabled button and must leave no call; the same click after the
    // install has ended leaves exactly one.
    harness.click(button);
    EXPECT_TRUE(state.calls.isEmpty());

    state.setInstallingExtension(false);
    harness.settle();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->property("text").toString(), u"Install extension"_s);
    harness.click(button);
    EXPECT_EQ(state.calls, (QList<Call> { { u"installExtension"_s, {} } }));
}

TEST(AccessStripView, AnEditorsProjectNameIsShownLiterallyAndCutInsideTheStrip)
{
    FakeAppState state;
    state.setEditorWindows(1);
    // Mixes HTML tags, an entity, both kinds of quotes, a right-to-left override character and
    // Markdown. Each of them must come through as plain characters.
    QString name = u"<b>shop</b> \"quoted\" 'single' &amp; \u202Eevil <img src=x> [link](y) **bold** "_s;
    // Padding to 200 characters makes the name far too long for the 292 px that two margins of 14
    // leave in a strip of 320.
    while (name.size() < 200)
        name += u'x';
    state.setProjectName(name);
    ViewHarness harness;
    QQuickItem *strip = harness.load(u"AccessStrip"_s, withState(state), QSize(320, 120));
    ASSERT_NE(strip, nullptr);
    QQuickItem *button = harness.find(u"accessButton"_s);
    const QString title = u"Allow reading “"_s + name + u"”"_s;
    // The button's text and its accessible name keep the whole title; only the drawing is cut.
    EXPECT_EQ(button->property("text").toString(), title);
    EXPECT_EQ(ViewHarness::accessibleName(button), title);
    EXPECT_LE(sceneRect(button).right(), 320 - 14 + 0.5);
    // The cut is checked on the label that draws the text, because the button's own `text` says
    // nothing about it. It must be a single line that ends short, not one that wraps.
    QQuickItem *label = qvariant_cast<QQuickItem *>(button->property("contentItem"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->property("truncated").toBool());
    EXPECT_EQ(label->property("lineCount").toInt(), 1);
    harness.click(button);
    EXPECT_EQ(state.calls, (QList<Call> { { u"requestWorkspaceAccess"_s, {} } }));
}

TEST(CompactDotsView, ThreeFramesSixApartWithTheirColours)
{
    FakeAppState state;
    state.setEditorWindows(2); // editor accent, project warn
    ViewHarness harness;
    QQuickItem *root = harness.load(u"CompactDots"_s, withState(state), QSize(44, 36));
    ASSERT_NE(root, nullptr);
    // The size is the sum of its parts: three frames of 8 px and two gaps of 6 make 36 px in
    // height.
    EXPECT_EQ(root->implicitWidth(), 44);
    EXPECT_EQ(root->implicitHeight(), 36);
    const QImage image = harness.grab();
    const struct
    {
        const char *name;
        qreal y;
        QColor centre, edge;
    } rows[] = {
        { "editorDot", 0, Theme::accent, Theme::accent },
        { "projectDot", 14, Theme::warn, Theme::warn },
        { "screenDot", 28, Theme::base, Theme::textMuted },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QQuickItem *dot = harness.find(QString::fromLatin1(row.name));
        EXPECT_EQ(dot->width(), 44);
        EXPECT_EQ(dot->height(), 8);
        // Frame and gap together are 14 px, so the dots start at 0, 14 and 28.
        EXPECT_EQ(sceneRect(dot).y(), row.y);
        QQuickItem *circle = childNamed(dot, u"compactDotCircle"_s);
        ASSERT_NE(circle, nullptr);
        // The 6 px circle is centred in its 44 by 8 frame: (44 - 6) / 2 = 19 from the left and 1
        // from the top.
        EXPECT_EQ(sceneRect(circle), QRectF(19, row.y + 1, 6, 6));
        expectColour(image.pixelColor(21, int(row.y) + 4), row.centre, kFlat + 2);
        // Looks at two pixels of the circle's leftmost column, halfway down. On the hollow screen
        // dot only the ring has ink there; on the solid dots it is the disc's own edge.
        EXPECT_LE(nearest(image, QRect(19, int(row.y) + 3, 1, 2), row.edge), kInk);
    }
    // A compact dot has no title, so its accessible name is the help sentence itself.
    EXPECT_EQ(ViewHarness::accessibleName(harness.find(u"projectDot"_s)),
        u"The nubo only sees the open file. Open the full panel to allow more."_s);
}

TEST(CompactDotsView, TheTipShowsBesideTheCircleAndOnlyTheScreenDotActs)
{
    FakeAppState state;
    ViewHarness harness;
    ASSERT_NE(harness.load(u"CompactDots"_s, withState(state), QSize(44, 36)), nullptr);
    QQuickItem *editor = harness.find(u"editorDot"_s);
    QQuickItem *screen = harness.find(u"screenDot"_s);
    QObject *tip = tipOf(editor);
    ASSERT_NE(tip, nullptr);
    // 12 px to the right of the circle's centre, well outside its 6 px.
    harness.hover(harness.toScene(editor, QPointF(34, 4)));
    // The tip need not appear at once, so the test waits for it instead of reading the property
    // straight away.
    EXPECT_TRUE(waitFor([&] { return tip->property("shown").toBool(); }));
    EXPECT_EQ(tip->property("text").toString(),
        u"Your editor is not connected. Open the full panel to install the extension."_s);

    // Editor and project dots are clicked inside their frames and must leave no call at all.
    harness.click(harness.toScene(editor, QPointF(40, 4)));
    harness.click(harness.find(u"projectDot"_s));
    EXPECT_TRUE(state.calls.isEmpty());
    // Far to the left of the circle, which starts at 19: for the dot that acts, the whole frame
    // takes the click.
    harness.click(harness.toScene(screen, QPointF(3, 4)));
    harness.settle();
    EXPECT_EQ(state.calls, (QList<Call> { { u"setShareScreen"_s, { true } } }));
    EXPECT_EQ(ViewHarness::accessibleName(screen),
        u"The nubo gets a capture of your screen with each question and can draw on it. Click to turn off."_s);
    harness.click(screen);
    harness.settle();
    EXPECT_FALSE(state.shareScreen());
}

TEST(ReadoutsView, AFlappingEditorCountNeitherStallsNorWarns)
{
    FakeAppState state;
    ViewHarness harness;
    // All three views hang on one state, so every flip of the editor count changes them together,
    // and the strip also changes between its install and access prompts.
    QQuickItem *root = harness.loadSource(R"(
        import QtQuick
        import Vantle
        Column {
            id: column
            required property AppStateFacade state
            width: 320
            Readouts { width: parent.width; state: column.state }
            AccessStrip { width: parent.width; state: column.state }
            CompactDots { state: column.state }
        })",
        withState(state), QSize(320, 200));
    ASSERT_NE(root, nullptr);
    int flips = 0;
    QTimer timer;
    timer.setInterval(50);
    // The count alternates between one window and none: odd flips leave an editor, even flips
    // leave none. The last check relies on this.
    QObject::connect(&timer, &QTimer::timeout, [&] { state.setEditorWindows(++flips % 2); });
    QElapsedTimer clock;
    clock.start();
    timer.start();
    int frames = 0;
    // For one second the scene is drawn again and again while the timer flips the state. About 20
    // ticks of 50 ms fit in, and the test asks for 15 to leave room on a slow machine.
    while (clock.elapsed() < 1000) {
        harness.grab();
        ++frames;
        // Runs the event loop, without which the timer could not fire and the models would not
        // recompute.
        QTest::qWait(5);
    }
    // Stopped before settling, so the last count is final and the readout can be compared with it.
    timer.stop();
    harness.settle();
    EXPECT_GE(flips, 15);
    EXPECT_GE(frames, 15);
    EXPECT_EQ(ViewHarness::accessibleName(harness.find(u"editorReadout"_s)),
        flips % 2 ? u"EDITOR: on"_s : u"EDITOR: needs attention"_s);
}
