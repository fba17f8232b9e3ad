// test-label: qt
#include "FakeAppState.h"
#include "ProbeImages.h"
#include "ViewHarness.h"
#include "theme/Theme.h"

#include <QFontMetricsF>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace vantle;
using namespace vantle::views_testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// Colour distances allowed: the small one for flat areas, the larger one for antialiased strokes,
// which may hold no pixel of the pure colour.
constexpr int kFlatTolerance = 3;
constexpr int kGlyphTolerance = 24;

// Tests use the result directly as pixel coordinates in the grabbed image, which relies on one
// image pixel per scene unit.
QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Rows of `area` holding a pixel within `tolerance` of `colour`: the vertical extent of its ink.
std::pair<int, int> inkRows(const QImage &image, const QRect &area, const QColor &colour, int tolerance)
{
    // Both stay -1 when no pixel matches, so a caller must check top before using the pair. One
    // match is enough for a row, and empty rows between inked ones do not end the extent.
    int top = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (distance(image.pixelColor(x, y), colour) <= tolerance) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    return { top, bottom };
}

// QML keeps an attached object as a child of its item. It is found by class name here, and null
// means that the item has no Accessible properties.
QObject *accessibleOf(QQuickItem *item)
{
    for (QObject *child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    }
    return nullptr;
}

// GoogleTest builds a new fixture for every test, so each one loads the two rows afresh and its
// click counters start at zero.
class ChoiceRowRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root_ = harness_.loadSource(R"(
            import QtQuick
            import Vantle
            Column {
                property int selectedClicks: 0
                property int plainClicks: 0
                spacing: 10
                ChoiceRow {
                    objectName: "selected"; width: parent.width; selected: true
                    onClicked: parent.selectedClicks++
                    PlainText { text: "English" }
                    PlainText { text: "en-US"; color: Theme.textMuted }
                }
                ChoiceRow {
                    objectName: "plain"; width: parent.width
                    onClicked: parent.plainClicks++
                    Column {
                        objectName: "threeLines"
                        PlainText { text: "Beginner" }
                        PlainText { text: "New to code" }
                        PlainText { text: "Explain every step" }
                    }
                }
            })",
            {}, QSize(320, 160));
        // A fatal failure in SetUp() keeps the test body from running, so the tests can use root_
        // without checking it again.
        ASSERT_NE(root_, nullptr);
    }

    ViewHarness harness_;
    QQuickItem *root_ = nullptr;
};

} // namespace

TEST_F(ChoiceRowRender, SelectedAndPlainRowsShowTheirFillBorderAndSymbol)
{
    const QImage image = harness_.grab();
    struct Look
    {
        const char *name;
        QColor fill, border, symbol;
        bool selected;
    };
    // The grabbed image holds blended pixels, so translucent colours are first laid over the
    // window's base: the selected fill is 8% accent, its border 70%.
    const Look looks[] = {
        { "selected", over(Theme::accent, 0.08, Theme::base), over(Theme::accent, 0.7, Theme::base),
            Theme::accent, true },
        { "plain", Theme::field, over(QColor(Qt::white), 0.09, Theme::base), Theme::textMuted, false },
    };
    for (const Look &look : looks) {
        SCOPED_TRACE(look.name);
        QQuickItem *row = harness_.find(QString::fromLatin1(look.name));
        ASSERT_NE(row, nullptr);
        // QRect's right() and bottom() name the last pixel inside the rectangle, so the border
        // samples below need no - 1. The alignment check on the symbol adds 1 to get back to the
        // true edge.
        const QRect r = sceneRect(row).toAlignedRect();
        // Six pixels in is past the border but before the 14 px padding ends, so no label pixel
        // can be hit.
        expectColour(image.pixelColor(r.left() + 6, r.center().y()), look.fill, kFlatTolerance);
        expectColour(image.pixelColor(r.center().x(), r.top()), look.border, kFlatTolerance);
        expectColour(image.pixelColor(r.center().x(), r.bottom()), look.border, kFlatTolerance);
        QQuickItem *symbol = nullptr;
        // Both rows contain a choiceSymbol, so the search is limited to this row instead of going
        // through the whole scene.
        for (QObject *object : objectsUnder(row)) {
            if (object->objectName() == u"choiceSymbol"_s)
                symbol = qobject_cast<QQuickItem *>(object);
        }
        ASSERT_NE(symbol, nullptr);
        // One pixel near the expected colour is enough, since the strokes cover just part of the
        // symbol's rectangle.
        EXPECT_LE(nearest(image, sceneRect(symbol).toAlignedRect(), look.symbol), kGlyphTolerance);
        // Right padding 14 from the row's end.
        EXPECT_NEAR(sceneRect(symbol).right(), r.right() + 1 - 14, 0.5);
        // The selection must also reach assistive technology, not just the colours.
        QObject *accessible = accessibleOf(row);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->property("selected").toBool(), look.selected);
    }
}

TEST_F(ChoiceRowRender, ACornerOutsideTheRoundingRunsTheActionOnce)
{
    QQuickItem *row = harness_.find(u"selected"_s);
    ASSERT_NE(row, nullptr);
    const QRectF r = sceneRect(row);
    // The corner pixel lies outside the 8-px rounding: it shows the window, yet it hits.
    expectColour(harness_.pixel(r.topLeft() + QPointF(0.5, 0.5)), Theme::base, kFlatTolerance);
    harness_.click(r.topLeft() + QPointF(0.5, 0.5));
    EXPECT_EQ(root_->property("selectedClicks").toInt(), 1);
    // The gap between label and symbol hits too.
    harness_.click(QPointF(r.center().x() + 40, r.center().y()));
    // The counter adds up over the test: one click on the corner and one in the gap.
    EXPECT_EQ(root_->property("selectedClicks").toInt(), 2);
    EXPECT_EQ(root_->property("plainClicks").toInt(), 0);
}

TEST_F(ChoiceRowRender, TheSymbolStaysCentredBesideAThreeLineLabel)
{
    QQuickItem *row = harness_.find(u"plain"_s);
    QQuickItem *label = harness_.find(u"threeLines"_s);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(label, nullptr);
    QQuickItem *symbol = nullptr;
    for (QObject *object : objectsUnder(row)) {
        if (object->objectName() == u"choiceSymbol"_s)
            symbol = qobject_cast<QQuickItem *>(object);
    }
    ASSERT_NE(symbol, nullptr);
    // The row's height follows its label, with 20 px of vertical padding in total.
    EXPECT_NEAR(row->height(), label->height() + 20, 0.5);
    // Guards the centring check: a label of 39 px or less would not be the tall, three-line case
    // meant here.
    EXPECT_GT(label->height(), 3 * 13);
    EXPECT_NEAR(sceneRect(symbol).center().y(), sceneRect(row).center().y(), 0.5);
    EXPECT_NEAR(sceneRect(label).left() - sceneRect(row).left(), 14, 0.5);
    // The two-text label's items stand 12 px apart.
    QQuickItem *selected = harness_.find(u"selected"_s);
    ASSERT_NE(selected, nullptr);
    // These texts have no object names, so they are picked out by their content.
    QList<QQuickItem *> texts;
    for (QObject *object : objectsUnder(selected)) {
        const QString text = object->property("text").toString();
        if (text == u"English"_s || text == u"en-US"_s)
            texts << qobject_cast<QQuickItem *>(object);
    }
    ASSERT_EQ(texts.size(), 2);
    // Sorting by x makes texts[0] the left one whatever order objectsUnder() returns, so the gap
    // is measured from right edge to left edge.
    std::sort(texts.begin(), texts.end(), [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
    EXPECT_NEAR(sceneRect(texts[1]).left() - sceneRect(texts[0]).right(), 12, 0.5);
}

TEST(ProgressCapsules, LitUpToTheCurrentStep)
{
    // The first, a middle and the last of the seven steps, which covers both ends of the range.
    for (int current : { 0, 3, 6 }) {
        SCOPED_TRACE(current);
        ViewHarness harness;
        QQuickItem *root = harness.loadSource(R"(
            import QtQuick
            import QtQuick.Layouts
            import Vantle
            RowLayout {
                id: progress
                property int current
                spacing: 4
                Repeater {
                    model: 7
                    ProgressCapsule { required property int index; objectName: "capsule" + index; lit: index <= progress.current }
                }
            })",
            { { u"current"_s, current } }, QSize(284, 3));
        ASSERT_NE(root, nullptr);
        const QImage image = harness.grab();
        for (int step = 0; step < 7; ++step) {
            QQuickItem *capsule = harness.find(u"capsule%1"_s.arg(step));
            ASSERT_NE(capsule, nullptr);
            // Six gaps of 4 px leave 260 px for seven capsules, 37.14 each; the tolerance of 1
            // allows for a layout that rounds to whole pixels.
            EXPECT_NEAR(capsule->width(), (284 - 6 * 4) / 7.0, 1.0); // shared equally
            EXPECT_EQ(capsule->height(), 3);
            // The current step itself is lit, so 0 lights one capsule and 6 lights all seven.
            const QColor wanted
                = step <= current ? Theme::accent : over(QColor(Qt::white), 0.09, Theme::base);
            expectColour(image.pixelColor(sceneRect(capsule).center().toPoint()), wanted, kFlatTolerance);
        }
    }
}

TEST(StatusLine, TheSymbolIsCentredOnAThreeLineText)
{
    ViewHarness harness;
    QQuickItem *line = harness.load(u"StatusLine"_s,
        { { u"text"_s, u"Your editor is connected and ready to answer every question you ask."_s } },
        QSize(150, 80));
    ASSERT_NE(line, nullptr);
    QQuickItem *text = harness.find(u"statusText"_s);
    QQuickItem *symbol = harness.find(u"statusSymbol"_s);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(symbol, nullptr);
    // The narrow window has to wrap the text to three lines; on a single line, centring and top
    // alignment would look much the same.
    EXPECT_GE(text->property("lineCount").toInt(), 3);
    EXPECT_EQ(symbol->width(), 13);
    EXPECT_EQ(text->property("color").value<QColor>().rgba(), Theme::textPrimary.rgba());
    const QImage image = harness.grab();
    // The drawn pixels are measured instead of the item's rectangle, because a glyph can sit off
    // centre inside its own box.
    const auto [top, bottom] = inkRows(image, sceneRect(symbol).toAlignedRect(), Theme::accent, 40);
    ASSERT_GE(top, 0);
    // The rows are inclusive, so the lower edge is bottom + 1: ink in rows 30 to 40 is centred on
    // 35.5.
    const qreal inkCentre = (top + bottom + 1) / 2.0;
    EXPECT_NEAR(inkCentre, sceneRect(text).center().y(), 1.5);
    EXPECT_NEAR(sceneRect(text).left() - sceneRect(symbol).right(), 6, 0.5);
}

TEST(SignalDot, FilledAndHollow)
{
    ViewHarness harness;
    QQuickItem *root = harness.loadSource(R"(
        import QtQuick
        import Vantle
        Row {
            spacing: 10
            SignalDot { objectName: "filled"; fillColor: Theme.accent }
            SignalDot { objectName: "hollow"; ringColor: Theme.textMuted }
        })",
        {}, QSize(40, 10));
    ASSERT_NE(root, nullptr);
    const QImage image = harness.grab();
    QQuickItem *filled = harness.find(u"filled"_s);
    QQuickItem *hollow = harness.find(u"hollow"_s);
    ASSERT_NE(filled, nullptr);
    ASSERT_NE(hollow, nullptr);
    // With 7 px, offsets run from 0 to 6 and offset 3 is the middle, which the samples below use.
    EXPECT_EQ(filled->width(), 7);
    const QRect f = sceneRect(filled).toAlignedRect();
    const QRect h = sceneRect(hollow).toAlignedRect();
    expectColour(image.pixelColor(f.center()), Theme::accent, kFlatTolerance);
    // The middle of the hollow dot must show the window through it.
    expectColour(image.pixelColor(h.left() + 3, h.top() + 3), Theme::base, kFlatTolerance);
    // Sampled at mid-height on the left edge, where the curved ring is antialiased; hence the
    // wider tolerance.
    EXPECT_LE(distance(image.pixelColor(h.left(), h.top() + 3), Theme::textMuted), 40);
    // The filled dot's edge shows no ring.
    EXPECT_LE(distance(image.pixelColor(f.left(), f.top() + 3), Theme::accent), 40);
}

TEST(GlyphButton, ATransparentCornerClicksAndTheNameIsSpoken)
{
    ViewHarness harness;
    QQuickItem *root = harness.loadSource(R"(
        import QtQuick
        import Vantle
        GlyphButton {
            property int clicks: 0
            glyph: "slider.horizontal.3"
            text: "Settings"
            help: "Open settings"
            onClicked: clicks++
        })",
        {}, QSize(40, 40));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->width(), 40); // the harness gave it the window's width; the square is implicit
    EXPECT_EQ(root->implicitWidth(), 22);
    EXPECT_EQ(root->implicitHeight(), 22);
    // Back to the implicit width, so that the button is no longer stretched across the window when
    // its corner is clicked.
    root->setWidth(22);
    // The corner shows the window's colour, which proves that the click below lands on a spot
    // where nothing is drawn.
    expectColour(harness.pixel(QPointF(0.5, 0.5)), Theme::base, kFlatTolerance);
    harness.click(QPointF(0.5, 0.5));
    EXPECT_EQ(root->property("clicks").toInt(), 1);
    // The spoken name comes from text, not from help.
    EXPECT_EQ(ViewHarness::accessibleName(root), u"Settings"_s);
}

namespace {

// The image address leads to the probe provider, so treating this string as markup would show up
// as a request.
const QString kMarkup = u"<b>x</b><img src=\"image://probe/a\">"_s;

} // namespace

TEST(PlainTextComponents, MarkupIsShownLiterallyAndFetchesNothing)
{
    for (const QString &type : { u"PlainText"_s, u"Note"_s, u"Warning"_s }) {
        SCOPED_TRACE(type.toStdString());
        // Declared before the harness and so destroyed after the engine, whose provider counts in
        // it.
        std::atomic<int> requests = 0;
        ViewHarness harness;
        // The engine takes ownership of the provider. It is registered before loading so that even
        // the first image request would be counted.
        harness.engine().addImageProvider(u"probe"_s, new ProbeImages(requests));
        QQuickItem *text
            = harness.load(type, { { u"text"_s, kMarkup }, { u"width"_s, 600 } }, QSize(600, 60));
        ASSERT_NE(text, nullptr);
        harness.grab();
        EXPECT_EQ(text->property("text").toString(), kMarkup);
        // The full literal string is measured in the item's own font; the factor 0.8 leaves room
        // for small differences between the two measurements.
        const QFontMetricsF metrics(text->property("font").value<QFont>());
        // Read as markup it would be one bold "x" and an image.
        EXPECT_GT(text->property("contentWidth").toReal(), 0.8 * metrics.horizontalAdvance(kMarkup));
        EXPECT_EQ(text->property("lineCount").toInt(), 1);
        EXPECT_EQ(requests, 0);
    }
}

TEST(PlainToolTip, ShowsOverADisabledControlLiterallyAndNeverWhenEmpty)
{
    std::atomic<int> requests = 0;
    ViewHarness harness;
    harness.engine().addImageProvider(u"probe"_s, new ProbeImages(requests));
    QQuickItem *root = harness.loadSource(R"(
        import QtQuick
        import QtQuick.Templates as T
        import Vantle
        Column {
            property alias helpText: withHelp.text
            PlainToolTip {
                id: withHelp
                objectName: "withHelp"
                T.AbstractButton { width: 40; height: 40; enabled: false }
            }
            PlainToolTip {
                objectName: "empty"
                T.AbstractButton { width: 40; height: 40 }
            }
        })",
        { { u"helpText"_s, kMarkup } }, QSize(300, 160));
    ASSERT_NE(root, nullptr);
    QQuickItem *withHelp = harness.find(u"withHelp"_s);
    QQuickItem *empty = harness.find(u"empty"_s);
    ASSERT_NE(withHelp, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(withHelp->width(), 40);

    // The empty tip is tried first. That something does not appear cannot be awaited, so the test
    // waits a fixed 800 ms before looking.
    harness.hover(harness.sceneCentre(empty));
    QTest::qWait(800);
    EXPECT_FALSE(empty->property("shown").toBool());

    harness.hover(harness.toScene(withHelp, QPointF(35, 5)));
    EXPECT_TRUE(waitFor([&] { return withHelp->property("shown").toBool(); }));
    harness.settle();
    harness.grab();
    QQuickItem *tipText = nullptr;
    // The search starts at the window, so the tip is found wherever in the scene it is placed.
    // PlainToolTip has a text property with the same value, and asking for textFormat as well
    // narrows the match to the item that draws it.
    for (QObject *object : objectsUnder(harness.window())) {
        if (object->property("text").toString() == kMarkup && object->property("textFormat").isValid())
            tipText = qobject_cast<QQuickItem *>(object);
    }
    ASSERT_NE(tipText, nullptr);
    EXPECT_TRUE(tipText->isVisible());
    EXPECT_EQ(requests, 0);

    // A point inside the window but right of both 40 px buttons, so the pointer leaves the control
    // and the tip must hide.
    harness.hover(QPointF(200, 150));
    EXPECT_TRUE(waitFor([&] { return !withHelp->property("shown").toBool(); }));
}

namespace {

// Width and height each depend on the other plus one, so no pair of values satisfies both. The
// harness is local here and in the two functions below, so even a failure reported on its
// destruction falls within the call being watched.
void loadWithBindingLoop()
{
    ViewHarness harness;
    harness.loadSource(R"(
        import QtQuick
        Rectangle { width: height + 1; height: width + 1 })",
        {}, QSize(10, 10));
}

// An unset var property is undefined, and reading size from undefined raises a TypeError.
void loadWithTypeError()
{
    ViewHarness harness;
    harness.loadSource(R"(
        import QtQuick
        Item { property var missing; width: missing.size })",
        {}, QSize(10, 10));
}

// The Text is created by a Loader, so the harness must also look at items that are not declared
// directly under the root. Its format is left at the default, which detects markup.
void loadRichText()
{
    ViewHarness harness;
    harness.loadSource(R"(
        import QtQuick
        Item { Loader { sourceComponent: Text { text: "<b>x</b>" } } })",
        {}, QSize(10, 10));
}

} // namespace

TEST(ViewHarness, FailsOnABindingLoopATypeErrorAndTextThatIsNotPlain)
{
    // The macro passes when the call raises exactly one non-fatal failure and its message contains
    // the given words, so a second report from the same scene would fail the test.
    EXPECT_NONFATAL_FAILURE(loadWithBindingLoop(), "Binding loop");
    EXPECT_NONFATAL_FAILURE(loadWithTypeError(), "TypeError");
    EXPECT_NONFATAL_FAILURE(loadRichText(), "not Text.PlainText");
}
