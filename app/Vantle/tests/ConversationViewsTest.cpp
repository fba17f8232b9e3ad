// test-label: qt
#include "FakeAppState.h"
#include "ProbeImages.h"
#include "ProposedEdit.h"
#include "StallWatch.h"
#include "TranscriptReading.h"
#include "ViewHarness.h"
#include "theme/Theme.h"

#include <QQuickImageProvider>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

using namespace vantle;
using namespace vantle::views_testing;
using namespace Qt::Literals::StringLiterals;

namespace {

using Calls = QList<FakeAppState::Call>;

// Wrapped as a plain QObject pointer, the form in which QML takes an object for a property.
QVariant facade(FakeAppState &state)
{
    return QVariant::fromValue<QObject *>(&state);
}

// Rows, labels and buttons have different parents, so their own coordinates can't be compared; the
// scene's can.
QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}


// The harness is declared after the state and so is destroyed before it: the views go while the
// state they are bound to still exists.
class TranscriptView : public ::testing::Test
{
protected:
    QQuickItem *load(QSize size = { 400, 300 })
    {
        return harness_.load(u"Transcript"_s, { { u"state"_s, facade(state_) }, { u"height"_s, size.height() } }, size);
    }
    QQuickItem *list() { return harness_.find(u"transcriptList"_s); }
    // The rows on screen (the list keeps others it may show again, culled or out of view).
    QList<QQuickItem *> rows()
    {
        QList<QQuickItem *> found;
        // An item can be visible to Qt Quick and still lie outside the list, so its rectangle is
        // also checked against the list's.
        const QRectF view = sceneRect(list());
        for (QObject *object : objectsUnder(harness_.window())) {
            auto *item = qobject_cast<QQuickItem *>(object);
            if (object->objectName() == u"transcriptRow"_s && item->isVisible() && sceneRect(item).intersects(view))
                found << item;
        }
        // The order in the object tree isn't the order on screen, since a list reuses and adds
        // rows as it scrolls. The tests read labels from top to bottom and need them sorted.
        std::sort(found.begin(), found.end(),
            [](QQuickItem *a, QQuickItem *b) { return sceneRect(a).top() < sceneRect(b).top(); });
        return found;
    }
    // Gives the item with the words, not the row around it, and needs the text to match in full.
    // Null means that it isn't on screen, which some tests wait for. A line long enough to be cut
    // into chunks is never found by its whole text.
    QQuickItem *rowShowing(const QString &words)
    {
        for (QQuickItem *row : rows()) {
            for (QObject *object : objectsUnder(row)) {
                if (object->objectName() == u"lineWords"_s && object->property("text").toString() == words)
                    return qobject_cast<QQuickItem *>(object);
            }
        }
        return nullptr;
    }
    qreal contentY() { return list()->property("contentY").toReal(); }
    // Drags the mouse from `from` (scene) by `by` in ten steps; what `words` then hold selected.
    QString dragOver(QQuickItem *words, QPoint from, QPoint by)
    {
        QTest::mousePress(harness_.window(), Qt::LeftButton, {}, from);
        // Goes there in small moves, as a hand would, because one jump may not be taken as a drag.
        // For (150, 60) the first stop is (15, 6) from the start.
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(harness_.window(), from + by * step / 10);
        QTest::mouseRelease(harness_.window(), Qt::LeftButton, {}, from + by);
        harness_.settle();
        return words->property("selectedText").toString();
    }

    FakeAppState state_;
    ViewHarness harness_;
};

} // namespace

TEST_F(TranscriptView, ShowsLinesAsTypedWithTheirSpeakers)
{
    std::atomic<int> requests = 0;
    // The engine takes ownership of the provider; the counter stays here so the test can read it.
    harness_.engine().addImageProvider(u"probe"_s, new ProbeImages(requests));
    // If the words were taken as rich text, the second image would be asked of the probe provider
    // and raise the counter, so 0 requests shows that the markup stayed text.
    const QString markup = u"<b>x</b><img src=\"file:///etc/hostname\"><img src=\"image://probe/a\">"_s;
    state_.transcript().append(false, markup);
    state_.transcript().append(true, u"**bold** `code` [link](http://example.com) _u_"_s);
    state_.transcript().append(false, QString());
    load();
    // Draws a frame first, so that an image the view wanted would have been requested by the time
    // the counter is read.
    harness_.grab();

    QQuickItem *words = rowShowing(markup);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->property("text").toString(), markup);
    EXPECT_NE(rowShowing(u"**bold** `code` [link](http://example.com) _u_"_s), nullptr);
    EXPECT_EQ(requests.load(), 0);

    QStringList labels;
    for (QQuickItem *row : rows()) {
        for (QObject *object : objectsUnder(row)) {
            if (object->objectName() == u"speakerLabel"_s)
                labels << object->property("text").toString();
        }
    }
    EXPECT_EQ(labels, (QStringList { u"you"_s, u"nubo"_s, u"you"_s })); // the empty line keeps its label
    EXPECT_FALSE(harness_.find(u"transcriptHint"_s)->isVisible());

    // Rows that already exist must change their labels too; no line is added that would build new
    // ones.
    state_.setLanguage(AppLanguage::portuguese);
    harness_.settle();
    labels.clear();
    for (QQuickItem *row : rows()) {
        for (QObject *object : objectsUnder(row)) {
            if (object->objectName() == u"speakerLabel"_s)
                labels << object->property("text").toString();
        }
    }
    EXPECT_EQ(labels, (QStringList { u"você"_s, u"nubo"_s, u"você"_s }));
}

TEST_F(TranscriptView, HintOnlyWhileEmptyAndWholeWhenNarrow)
{
    load({ 320, 300 });
    QQuickItem *hint = harness_.find(u"transcriptHint"_s);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_GT(hint->property("lineCount").toInt(), 1);
    EXPECT_FALSE(hint->property("truncated").toBool());
    // The hint ends at least 14 px before the right edge of 320, with half a pixel for rounding.
    EXPECT_LE(sceneRect(hint).right(), 320 - 14 + 0.5);
    EXPECT_GE(hint->height(), hint->implicitHeight());

    state_.transcript().append(true, u"hello"_s);
    harness_.settle();
    EXPECT_FALSE(hint->isVisible());
    // The hint has to come back when the lines go, not just be there at the start.
    state_.transcript().replace({});
    harness_.settle();
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(TranscriptView, LabelSitsOnTheWordsFirstBaselineAndBreaksAreTwoPixelsApart)
{
    const QString longWords = QString(u"word "_s).repeated(60);
    state_.transcript().append(true, longWords);
    load();
    QQuickItem *words = rowShowing(longWords);
    ASSERT_NE(words, nullptr);
    QQuickItem *label = nullptr;
    // The label is looked for under the words' parent, which holds only this line's parts, so it
    // can't be another row's.
    for (QObject *object : objectsUnder(words->parentItem())) {
        if (object->objectName() == u"speakerLabel"_s)
            label = qobject_cast<QQuickItem *>(object);
    }
    ASSERT_NE(label, nullptr);
    // Makes sure that the text did wrap, for with a single line the test would not show that the
    // label goes with the first one.
    EXPECT_GT(words->property("lineCount").toInt(), 1);
    // Baselines are measured from each item's own top, so both are mapped to the scene before they
    // are compared.
    const qreal labelBaseline = label->mapToScene({ 0, label->baselineOffset() }).y();
    const qreal wordsBaseline = words->mapToScene({ 0, words->baselineOffset() }).y();
    EXPECT_NEAR(labelBaseline, wordsBaseline, 1.0);

    // The same texts in a bare TextEdit: each line break adds the 2 px.
    ViewHarness bare;
    QQuickItem *edits = bare.loadSource(R"(
        import QtQuick
        import Vantle
        Item {
            property alias one: one
            property alias three: three
            property alias plainOne: plainOne
            property alias plainThree: plainThree
            TextEdit { id: one; textFormat: TextEdit.PlainText; font: Theme.font(13); text: "a"
                TextLineSpacing { document: one.textDocument; spacing: 2 } }
            TextEdit { id: three; textFormat: TextEdit.PlainText; font: Theme.font(13); text: "a\nb\nc"
                TextLineSpacing { document: three.textDocument; spacing: 2 } }
            TextEdit { id: plainOne; textFormat: TextEdit.PlainText; font: Theme.font(13); text: "a" }
            TextEdit { id: plainThree; textFormat: TextEdit.PlainText; font: Theme.font(13); text: "a\nb\nc" }
        })",
        {}, { 200, 200 });
    ASSERT_NE(edits, nullptr);
    auto height = [&](const char *name) {
        return edits->property(name).value<QQuickItem *>()->property("contentHeight").toReal();
    };
    // Taking away the height of one line leaves what the two breaks add. With 2 px for each, the
    // spaced text must gain 4 px over the plain one, whatever the font's height.
    const qreal spaced = height("three") - height("one");
    const qreal plain = height("plainThree") - height("plainOne");
    EXPECT_NEAR(spaced - plain, 2 * 2, 0.5);
}

TEST_F(TranscriptView, AViewOverExistingLinesStaysAtTheTop)
{
    for (int i = 0; i < 80; ++i)
        state_.transcript().append(i % 2 == 0, u"line %1"_s.arg(i));
    load();
    const qreal top = contentY();
    // Long enough for a late or animated scroll to show itself: lines that were there from the
    // start must not cause one.
    QTest::qWait(400);
    EXPECT_EQ(contentY(), top);
    EXPECT_NE(rowShowing(u"line 0"_s), nullptr);
    EXPECT_LE(sceneRect(rowShowing(u"line 0"_s)).top(), 13);
}

TEST_F(TranscriptView, AnAppendBringsTheNewestRowsBottomToTheViewportsBottom)
{
    // A fixed seed gives the same row heights on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    QList<TranscriptLines::Line> lines;
    for (int i = 0; i < 2000; ++i) {
        // Between 2 and 80 repeats of the phrase make rows of very uneven height. A ListView only
        // estimates the height of rows it hasn't built, so the end is hard to hit from such a
        // list.
        const int wrapped = 1 + static_cast<int>(random.bounded(40));
        lines.append({ i % 2 == 1, QString(u"lorem ipsum dolor sit amet "_s).repeated(wrapped * 2) });
    }
    state_.transcript().replace(lines);
    load({ 400, 500 });
    QQuickItem *view = list();
    state_.transcript().append(true, u"the newest line"_s);
    QQuickItem *newest = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // Looked up on each try, because the row doesn't exist until the list has come near it.
        // The bottom measured is that of the item two levels above the words, so the space below
        // them counts.
        newest = rowShowing(u"the newest line"_s);
        return newest && std::abs(sceneRect(newest->parentItem()->parentItem()).bottom() - sceneRect(view).bottom()) <= 1;
    }));
    QTest::qWait(300); // past the animation: it stays
    // Found anew, since the list may have rebuilt its rows during the wait and the old pointer
    // can't be counted on.
    newest = rowShowing(u"the newest line"_s);
    ASSERT_NE(newest, nullptr);
    EXPECT_NEAR(sceneRect(newest->parentItem()->parentItem()).bottom(), sceneRect(view).bottom(), 1.0);
    EXPECT_LT(rows().size(), 60);
}

TEST_F(TranscriptView, ASizeChangeKeepsTheEndInViewOnlyWhenItShowed)
{
    // Lines that wrap at a narrow width and not at a wide one.
    for (int i = 0; i < 60; ++i)
        state_.transcript().append(i % 2 == 0, u"line %1: "_s.arg(i) + QString(u"some words "_s).repeated(i % 5 * 3));
    QQuickItem *root = load();
    QQuickItem *view = list();
    // False as well when the newest line isn't on screen at all, so waiting on it covers both the
    // arrival and the exact place.
    const auto newestAtTheBottom = [&] {
        QQuickItem *newest = rowShowing(u"the newest line"_s);
        return newest
            && std::abs(sceneRect(newest->parentItem()->parentItem()).bottom() - sceneRect(view).bottom())
            <= 1;
    };
    state_.transcript().append(true, u"the newest line"_s);
    ASSERT_TRUE(waitFor(newestAtTheBottom));
    // A size change during the glide would mix two movements; the list has to be at rest first.
    QTest::qWait(300); // past the glide

    // A notice or the pending-edit bar takes room and gives it back; the zoom button and back.
    const QSize sizes[] = { { 400, 220 }, { 400, 140 }, { 400, 300 }, { 250, 300 }, { 900, 300 }, { 400, 300 },
        { 250, 180 }, { 400, 300 } };
    // The sizes follow each other on one live view, so each starts where the last one ended and a
    // small error would add up. Some change the height alone, others the width, which wraps the
    // lines anew and changes the content's height.
    for (const QSize size : sizes) {
        root->setSize(size);
        // The rows wrap anew as the list lays them out for the next frame.
        EXPECT_TRUE(harness_.settleUntil(newestAtTheBottom, 1000)) << size.width() << "x" << size.height();
    }

    // Scrolled up by the learner, with the wheel or the scroll bar: it stays where it is.
    const std::function<void()> scrollUp[] = {
        [&] {
            // Four notches of 120 units, away from the end. The event is sent to the window, which
            // passes it on to the item under the point.
            QWheelEvent wheel(QPointF(200, 100), harness_.window()->mapToGlobal(QPointF(200, 100)), {},
                { 0, 480 }, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(harness_.window(), &wheel);
        },
        [&] {
            QQuickItem *bar = harness_.find(u"transcriptScrollBar"_s);
            // With the list at its end the thumb is at the bottom of the bar, so a point 8 px
            // above the bar's lower edge is on it.
            const QPoint thumb = bar->mapToScene({ bar->width() / 2, bar->height() - 8 }).toPoint();
            QTest::mousePress(harness_.window(), Qt::LeftButton, {}, thumb);
            for (int step = 1; step <= 6; ++step)
                QTest::mouseMove(harness_.window(), thumb - QPoint(0, 10 * step));
            QTest::mouseRelease(harness_.window(), Qt::LeftButton, {}, thumb - QPoint(0, 60));
        },
    };
    for (const auto &scroll : scrollUp) {
        // Both ways of scrolling start from the same size and from the end, whatever the loop's
        // last pass left.
        root->setSize({ 400, 300 });
        ASSERT_TRUE(harness_.settleUntil(newestAtTheBottom, 1000));
        scroll();
        harness_.settle();
        const qreal scrolled = contentY();
        // If the scroll had not moved the list off its end, the checks below would test the wrong
        // rule.
        ASSERT_FALSE(newestAtTheBottom());
        for (const QSize size : { QSize(400, 220), QSize(250, 300), QSize(400, 300) }) {
            root->setSize(size);
            harness_.settle();
            // Within a pixel: the list rounds a fractional place the scroll bar left.
            EXPECT_NEAR(contentY(), scrolled, 1.0) << size.width() << "x" << size.height();
        }
        // A new line brings the end back.
        state_.transcript().replace({});
        // The empty list has to be seen before it is filled again. It held 61 lines and will hold
        // 61 again, and a count that goes and comes back within one turn of the event loop makes
        // no scroll.
        harness_.settle();
        for (int i = 0; i < 60; ++i)
            state_.transcript().append(i % 2 == 0, u"line %1"_s.arg(i));
        state_.transcript().append(true, u"the newest line"_s);
        ASSERT_TRUE(waitFor(newestAtTheBottom));
        QTest::qWait(300);
    }
}

TEST_F(TranscriptView, ALongLineIsShownWholeWithoutHoldingTheMainThread)
{
    // More than a million characters with no place to break; the prose after it has both line
    // breaks and spaces, so each way of cutting is used.
    const QString unbroken = QString(u"x"_s).repeated(1 << 20);
    const QString prose = QString(u"the loop stops when i reaches ten.\n"_s).repeated(1000)
        + QString(u"lorem ipsum dolor sit amet "_s).repeated(8000);
    state_.transcript().append(false, u"before"_s);
    QQuickItem *root = load({ 400, 500 });
    StallWatch stalls;
    // Starts the watch anew for each step, so a slow one is named by its own message and doesn't
    // count against the next. None may hold the main thread for 100 ms at a stretch, however long
    // the step takes in all.
    const auto stall = [&](const char *what, const std::function<void()> &step) {
        stalls.start();
        step();
        EXPECT_LT(stalls.longestMs(), 100) << what;
    };

    stall("shown", [&] {
        state_.transcript().append(true, unbroken);
        state_.transcript().append(false, prose);
        // The first line must have left the screen, which tells that the list moved on to the new
        // ones. Asking for rows as well rules out a moment in which nothing is shown.
        EXPECT_TRUE(waitFor([&] { return rowShowing(u"before"_s) == nullptr && !rows().isEmpty(); }));
        // Still inside the watched step, so that the scroll and the building of rows along the way
        // are timed too.
        QTest::qWait(400);
    });
    for (QQuickItem *row : rows()) {
        if (const QQuickItem *words = itemNamed(row, u"lineWords"_s)) {
            // At most 322.5 px in a view of 400: a run without spaces has to wrap inside its
            // column instead of running out to the right.
            EXPECT_LE(words->property("contentWidth").toReal(), 400 - 28 - 50 + 0.5);
            EXPECT_GT(words->property("lineCount").toInt(), 1) << "chunks wrap";
        }
    }
    stall("wrapped anew", [&] {
        // Each width gets 50 ms of event loop, so the layout it causes takes place while the watch
        // is running.
        for (int width : { 250, 900, 400 }) {
            root->setWidth(width);
            QTest::qWait(50);
        }
    });
    stall("relabelled", [&] {
        // The change of language reaches each row's label, which must not cost a new layout of all
        // the text.
        state_.setLanguage(AppLanguage::spanish);
        QTest::qWait(100);
    });
    QStringList shown;
    stall("scrolled back into view",
        [&] { shown = shownLines(list(), [] { QCoreApplication::processEvents(); }); });
    // Compared inside EXPECT_TRUE, so that a failure prints the message and not more than a
    // million characters.
    EXPECT_TRUE(shown == (QStringList { u"before"_s, unbroken, prose })) << "nothing is cut off";

    // The words of a chunk select and copy as any line's.
    QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, 40), Q_ARG(int, 1));
    // The list was asked to bring row 40 to its centre (mode 1); it needs to settle before the row
    // can be fetched, as itemAtIndex gives null for a row that isn't built.
    harness_.settle();
    QQuickItem *chunk = nullptr;
    QMetaObject::invokeMethod(list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, chunk), Q_ARG(int, 40));
    ASSERT_NE(chunk, nullptr);
    QQuickItem *words = itemNamed(chunk, u"lineWords"_s);
    ASSERT_NE(words, nullptr);
    // A chunk may be taller than the list: start where it crosses the list's middle.
    const QPoint from(int(sceneRect(words).left()) + 2, int(sceneRect(list()).center().y()));
    ASSERT_TRUE(sceneRect(words).contains(from));
    const QString selected = dragOver(words, from, { 150, 60 });
    // The drag goes down as well as across, so it takes in more than a few characters.
    EXPECT_GT(selected.size(), 20);
    EXPECT_TRUE(unbroken.contains(selected));
}

TEST_F(TranscriptView, ADragOverTheWordsSelectsWithoutScrollingAndTheWheelScrolls)
{
    for (int i = 0; i < 40; ++i)
        state_.transcript().append(i % 2 == 0, u"some words to select in line %1"_s.arg(i));
    load();
    QQuickItem *words = rowShowing(u"some words to select in line 1"_s);
    ASSERT_NE(words, nullptr);
    const qreal before = contentY();
    // The drag starts 2 px inside the words and moves 90 px down, enough for a list that takes
    // mouse drags to scroll. The place must be exactly what it was.
    const QString selected = dragOver(words, words->mapToScene({ 2, words->height() / 2 }).toPoint(), { 120, 90 });
    EXPECT_FALSE(selected.isEmpty());
    EXPECT_EQ(contentY(), before);
    // Copies with the keyboard, which works only if the selection and the focus are still with the
    // words after the button is released.
    QTest::keyClick(harness_.window(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);

    // Two notches towards the end, over the same list that didn't move under the drag.
    QWheelEvent wheel(QPointF(200, 150), harness_.window()->mapToGlobal(QPointF(200, 150)), {}, { 0, -240 },
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(harness_.window(), &wheel);
    harness_.settle();
    EXPECT_GT(contentY(), before);
}

namespace {

// The bar is loaded at the width a test asks for, in a window 200 px high. As above, the state is
// declared first so that it outlives the view.
class PendingEditBarView : public ::testing::Test
{
protected:
    QQuickItem *load(int width)
    {
        return harness_.load(u"PendingEditBar"_s, { { u"state"_s, facade(state_) } }, { width, 200 });
    }

    FakeAppState state_;
    ViewHarness harness_;
};


} // namespace

TEST_F(PendingEditBarView, ButtonsCallTheStateInOrder)
{
    state_.setPendingAction(proposedEdit("src/main.py", "Return the sum"));
    load(400);
    harness_.click(harness_.find(u"viewDiffButton"_s));
    // Drops the edit before the apply button is clicked, which is why the last call expected below
    // carries false: it found nothing pending.
    harness_.click(harness_.find(u"ignoreButton"_s));
    harness_.click(harness_.find(u"applyButton"_s));
    EXPECT_EQ(state_.calls,
        (Calls { { u"showDiff"_s, { u"src/main.py"_s } }, { u"clearPendingEdit"_s, {} }, { u"clearEditors"_s, {} },
            { u"applyPendingEdit"_s, { false } } }));
    // The buttons stay enabled with no edit left; the bar doesn't lock itself after a click.
    for (const char *name : { "viewDiffButton", "ignoreButton", "applyButton" })
        EXPECT_TRUE(harness_.find(QString::fromLatin1(name))->isEnabled());
}

TEST_F(PendingEditBarView, ALongPathLosesItsHeadAndKeepsTheFileName)
{
    const std::string path = std::string(288, 'd') + "/config.toml"; // 300 characters
    state_.setPendingAction(proposedEdit(path, ""));
    load(320);
    QQuickItem *shown = harness_.find(u"barPath"_s);
    EXPECT_TRUE(shown->property("truncated").toBool());
    EXPECT_LE(sceneRect(shown).right(), 320 - 14 + 0.5);
    // A long path gives way by being cut, not by running over the caption to its left.
    EXPECT_GE(sceneRect(shown).left(), sceneRect(harness_.find(u"barCaption"_s)).right());

    // The path's right end looks like the file name alone, drawn at the same sub-pixel offset.
    const QRectF pathRect = sceneRect(shown);
    // The path may start at a fraction of a pixel. The area is rounded outwards to whole pixels
    // for the crop, and the fraction left over is given to the lone name: a left edge of 100.25
    // means a crop from 100 and a name at x 0.25. Otherwise the two would be smoothed differently.
    const QRect pathArea(int(std::floor(pathRect.left())), int(std::floor(pathRect.top())),
        int(std::ceil(pathRect.width())) + 1, int(std::ceil(pathRect.height())) + 1);
    ViewHarness probe;
    QQuickItem *name = probe.loadSource(R"(
        import QtQuick
        import Vantle
        PlainText { text: "/config.toml"; font: Theme.monoFont(10.5, Font.Medium); color: Theme.textSecondary })",
        { { u"x"_s, pathRect.left() - pathArea.left() }, { u"y"_s, pathRect.top() - pathArea.top() } }, { 320, 200 });
    ASSERT_NE(name, nullptr);
    const QImage bar = harness_.grab().copy(pathArea);
    const QImage alone = probe.grab().copy(QRect(0, 0, int(std::ceil(name->x() + name->width())) + 2, pathArea.height()));
    // Compared from the rightmost ink of each leftwards, over the width of the name alone.
    auto rightmostInk = [](const QImage &image) {
        for (int x = image.width() - 1; x >= 0; --x)
            for (int y = 0; y < image.height(); ++y)
                if (distance(image.pixelColor(x, y), Theme::base) > 40)
                    return x;
        return -1;
    };
    const int barEnd = rightmostInk(bar);
    const int aloneEnd = rightmostInk(alone);
    // Makes sure that the lone name was drawn at all; two blank images would match perfectly.
    ASSERT_GT(aloneEnd, 20);
    ASSERT_GE(barEnd, aloneEnd);
    // Both images are read from their last ink leftwards, so x = 0 is the end of the name in each
    // and the cut head of the path never comes into it.
    int differing = 0;
    const int rows = std::min(alone.height(), bar.height());
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x <= aloneEnd; ++x)
        {
            // A pixel of the name matches when the path has it within a pixel of the same place.
            int best = 255;
            // Looks one pixel to either side as well, since glyphs may land slightly differently
            // after a longer text. The best match counts, and a place outside the bar's image
            // stays at 255, a mismatch.
            for (int dx = -1; dx <= 1; ++dx) {
                const int bx = barEnd - x + dx;
                if (bx >= 0 && bx < bar.width())
                    best = std::min(best, distance(bar.pixelColor(bx, y), alone.pixelColor(aloneEnd - x, y)));
            }
            differing += best > 60;
        }
    // Up to a twentieth of the pixels may differ: for a name 80 px wide and 14 rows high, fewer
    // than 56.
    EXPECT_LT(differing, (aloneEnd + 1) * rows / 20);
}

TEST_F(PendingEditBarView, EmptyTextsStillGiveAllThreeRows)
{
    state_.setPendingAction(proposedEdit("", ""));
    // With no path and no summary the rows still have to stand one below the other, which the
    // three tops show: caption, summary, buttons.
    QQuickItem *bar = load(400);
    QQuickItem *summary = harness_.find(u"barSummary"_s);
    QQuickItem *apply = harness_.find(u"applyButton"_s);
    EXPECT_GT(sceneRect(apply).top(), sceneRect(summary).top());
    EXPECT_GT(sceneRect(summary).top(), sceneRect(harness_.find(u"barCaption"_s)).top());
    EXPECT_GT(bar->height(), apply->height() + 20);
}

TEST_F(PendingEditBarView, TintTopLineAndButtonPlaces)
{
    state_.setPendingAction(proposedEdit("a.py", "A summary that is long enough to wrap over several lines at a narrow width"));
    for (int width : { 320, 600 }) {
        SCOPED_TRACE(width);
        // Loaded anew for each width, so the items are looked up again inside the loop.
        QQuickItem *bar = load(width);
        const QColor tint = over(Theme::accent, 0.06, Theme::base);
        expectColour(harness_.pixel({ width / 2.0, 0 }), over(Theme::accent, 0.3, tint), 3);
        expectColour(harness_.pixel({ width - 3.0, bar->height() - 3 }), tint, 3);
        QQuickItem *apply = harness_.find(u"applyButton"_s);
        // Taken 4 px in from the button's left edge at half its height, to meet its fill and not
        // its text.
        expectColour(harness_.pixel(sceneRect(apply).topLeft() + QPointF(4, apply->height() / 2)), Theme::accent, 3);
        EXPECT_NEAR(sceneRect(harness_.find(u"viewDiffButton"_s)).left(), 14, 0.5);
        EXPECT_NEAR(sceneRect(apply).right(), width - 14, 0.5);
        // At 320 px the summary must take more than one line; at 600 it is enough that it has one.
        EXPECT_GT(harness_.find(u"barSummary"_s)->property("lineCount").toInt(), width == 320 ? 1 : 0);
    }
}

namespace {

// Loads the composer at 400 by 58 px, bound to a fake state that records what the field and the
// button ask of it.
class ComposerView : public ::testing::Test
{
protected:
    QQuickItem *load()
    {
        return harness_.load(u"Composer"_s, { { u"state"_s, facade(state_) } }, { 400, 58 });
    }
    QQuickItem *field() { return harness_.find(u"questionField"_s); }

    FakeAppState state_;
    ViewHarness harness_;
};

} // namespace

TEST_F(ComposerView, TypingWritesTheDraftAndReturnSendsItOnce)
{
    load();
    EXPECT_TRUE(harness_.find(u"questionPlaceholder"_s)->isVisible());
    // The click gives the field the focus; without it the typed keys would go elsewhere.
    harness_.click(field());
    harness_.type(u"why?"_s);
    harness_.settle();
    EXPECT_EQ(state_.draft(), u"why?"_s);
    EXPECT_FALSE(harness_.find(u"questionPlaceholder"_s)->isVisible());
    // Typing has already written the draft to the state, so those calls are dropped to leave only
    // what Return causes.
    state_.calls.clear();
    QTest::keyClick(harness_.window(), Qt::Key_Return);
    EXPECT_EQ(state_.calls, (Calls { { u"sendDraft"_s, {} } }));

    // The state's own write shows and is not echoed back.
    state_.calls.clear();
    state_.setDraft(QString());
    // The test's own setDraft is in the log too. It is cleared before events run, so a call found
    // after settling could only come from the field writing the value back.
    state_.calls.clear();
    harness_.settle();
    EXPECT_EQ(field()->property("text").toString(), QString());
    EXPECT_TRUE(state_.calls.isEmpty());
    EXPECT_TRUE(harness_.find(u"questionPlaceholder"_s)->isVisible());
}

// A draft at the question's bound stays there: what is typed past it leaves the field too, though
// the state's draft does not change.
TEST_F(ComposerView, AFullDraftTakesNoMoreTyping)
{
    load();
    const QString full(4000, u'x');
    state_.setDraft(full);
    harness_.settle();
    harness_.click(field());
    // Moves the cursor behind the last character, so that the new ones are typed past the bound
    // and not into the middle.
    QTest::keyClick(harness_.window(), Qt::Key_End);
    harness_.type(u"yz"_s);
    // The extra letters may be seen for a moment before the field takes the state's draft again,
    // so the test waits for the end result.
    EXPECT_TRUE(harness_.settleUntil([&] { return field()->property("text").toString() == full; }))
        << field()->property("length").toInt();
    EXPECT_EQ(state_.draft(), full);
}

TEST_F(ComposerView, ADisabledFieldKeepsItsTextAndTheButtonTalks)
{
    load();
    state_.setDraft(u"half a question"_s);
    // Talking isn't possible now, but the phase is Listening, so the button must still work as the
    // way to end it. The field is disabled and keeps the half-written question.
    state_.setCanTalk(false);
    state_.setPhase(Phase::of(PhaseKind::Listening));
    harness_.settle();
    EXPECT_FALSE(field()->isEnabled());
    EXPECT_EQ(field()->property("text").toString(), u"half a question"_s);
    QQuickItem *talk = harness_.find(u"talkButton"_s);
    EXPECT_TRUE(talk->isEnabled());
    EXPECT_EQ(ViewHarness::accessibleName(talk), u"End the conversation"_s);
    EXPECT_EQ(talk->width(), 34);
    EXPECT_EQ(talk->height(), 34);
    state_.calls.clear();
    // This point is about 21 px from the centre, outside a circle of radius 17, so a button that
    // took clicks only within its round shape would miss it.
    harness_.click(sceneRect(talk).topLeft() + QPointF(2, 2)); // a corner of the square counts
    EXPECT_EQ(state_.calls, (Calls { { u"toggleListening"_s, {} } }));
    // Close to the left edge at half height, away from the glyph: the stop colour at 12% over the
    // base.
    expectColour(harness_.pixel(sceneRect(talk).topLeft() + QPointF(4, 17)), over(Theme::stop, 0.12, Theme::base), 4);

    harness_.hover(harness_.sceneCentre(talk));
    QQuickItem *tip = harness_.find(u"talkTip"_s);
    ASSERT_NE(tip, nullptr);
    // The tip need not appear at once when the pointer comes to rest, so the test waits for it.
    EXPECT_TRUE(waitFor([&] { return tip->property("shown").toBool(); }));
    EXPECT_EQ(tip->property("text").toString(), u"End the conversation (Ctrl+Alt+Space)"_s);

    // In this phase there is nothing to end and talking isn't allowed, so the same button is
    // disabled and takes its first name again.
    state_.setPhase(Phase::of(PhaseKind::Thinking));
    harness_.settle();
    EXPECT_FALSE(talk->isEnabled());
    EXPECT_EQ(ViewHarness::accessibleName(talk), u"Talk to the nubo"_s);
}
