// test-label: qt
// The setup wizard as QML over a fake state: what each step builds, its layout, the rows' hits, the
// footer and Return, and the wizard's life.
#include "FakeAppState.h"
#include "FakeLinkOpener.h"
#include "FakeMicAccess.h"
#include "LiveObjectCount.h"
#include "ViewHarness.h"
#include "theme/QmlModule.h"
#include "theme/Theme.h"
#include "text/Strings.h"
#include "views/SetupVM.h"
#include "views/orb/OrbItem.h"

#include <ProcessTesting.h>

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace vantle;
using namespace vantle::views_testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// The allowance given to expectColour when the progress capsules' pixels are compared with the
// colours they should have.
constexpr int kFlatTolerance = 3;

// Gives an item's box in the window's scene coordinates, so that items with different parents can
// be compared, clicked or looked up in a grabbed image. The item must not be null.
QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The item named `name` under `root`, or null: unlike ViewHarness::find, absence is an answer.
QQuickItem *itemUnder(QObject *root, const QString &name)
{
    // The first object with the name decides the answer: if it is not a QQuickItem the cast gives
    // null, and the search does not go on to a later object of the same name.
    for (QObject *object : objectsUnder(root)) {
        if (object->objectName() == name)
            return qobject_cast<QQuickItem *>(object);
    }
    // Callers that expect the item to exist must check for null before they read from it.
    return nullptr;
}

// The tests hand the view nothing but the state, and the view brings its own SetupVM, so the model
// has to be dug out of the object tree by its type. Null when the tree holds none.
SetupVM *modelUnder(QObject *root)
{
    for (QObject *object : objectsUnder(root)) {
        if (auto *model = qobject_cast<SetupVM *>(object))
            return model;
    }
    return nullptr;
}

// The wizard at one step, in a window of `size`, the microphone read from a fake.
class WizardView : public ::testing::Test
{
protected:
    // Loads the wizard at step `preview` and leaves it settled with an empty call list. A test may
    // call it again to start over at another step; root_ and model_ then point into the new view,
    // so items found earlier must be looked up again.
    QQuickItem *open(int preview, QSize size = QSize(360, 560))
    {
        // The start step has to be in the state before the load, because the wizard comes up on it
        // without any move being made.
        state_.setPreviewSetupStep(preview);
        state_.setSetupComplete(false);
        root_ = harness_.load(
            u"SetupView"_s, { { u"state"_s, QVariant::fromValue<QObject *>(&state_) } }, size);
        if (!root_)
            return nullptr;
        model_ = modelUnder(root_);
        EXPECT_NE(model_, nullptr);
        if (model_) {
            // The model comes into being during the load, so the fakes can be put in only
            // afterwards. refreshMic then reads the microphone again, this time from mic_, so the
            // step shown does not depend on the machine running the test.
            model_->setMicAccess(&mic_);
            model_->setLinkOpener(&links_);
            model_->refreshMic();
        }
        harness_.settle();
        // Cleared last, so that a test comparing the whole list sees the calls its own actions
        // caused and none from loading.
        state_.calls.clear();
        return root_;
    }
    // Past the content's fade.
    void settleMotion()
    {
        // A wait in real time, because the fade runs on the clock and settling alone does not
        // promise that it has ended.
        QTest::qWait(220);
        harness_.settle();
    }
    QString text(const char *name)
    {
        // Dereferences the item at once, so the name must belong to something the current step has
        // built. It serves labels and buttons alike, since both have a `text` property.
        return harness_.find(QString::fromLatin1(name))->property("text").toString();
    }

    // The key field, focused, for typing and Return.
    QQuickItem *focusKeyField()
    {
        QQuickWindow *window = harness_.window();
        // Key events sent to the window reach the focused item once the window is active, so
        // activation comes before the focus. EXPECT is used because ASSERT cannot appear in a
        // function that returns a value.
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        QQuickItem *field = harness_.find(u"keyField"_s);
        if (field)
            field->forceActiveFocus();
        return field;
    }
    int saves() const
    {
        // Counts by the call's name and ignores its arguments, so a test can ask for exactly one
        // save without spelling out the key.
        return int(std::count_if(state_.calls.begin(), state_.calls.end(),
            [](const FakeAppState::Call &call) { return call.name == u"saveAPIKey"_s; }));
    }

    // The fakes are declared before the harness, so they are destroyed after it. The view and its
    // model hold pointers to them and go with the harness; moving harness_ up would leave those
    // pointers dangling during teardown.
    FakeAppState state_;
    FakeMicAccess mic_;
    FakeLinkOpener links_;
    ViewHarness harness_;
    // Borrowed from the view the harness holds, and valid until the next open().
    QQuickItem *root_ = nullptr;
    SetupVM *model_ = nullptr;
};

} // namespace

// Loads a fresh wizard for each of the seven steps and looks for all seven marker items in it.
// Existence is tested, not visibility, so content that was built and merely hidden would fail.
TEST_F(WizardView, EachStepBuildsOnlyItsOwnContent)
{
    const struct
    {
        int step;
        const char *present;
    } rows[] = {
        { 0, "languageRow0" },
        { 1, "levelRow0" },
        { 2, "keyField" },
        { 3, "micAllowButton" },
        { 4, "shareButton" },
        { 5, "installButton" },
        { 6, "doneOrb" },
    };
    const char *all[] = { "languageRow0", "levelRow0", "keyField", "micAllowButton", "shareButton", "installButton",
        "doneOrb" };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.step);
        ViewHarness harness;
        FakeAppState state;
        state.setPreviewSetupStep(row.step);
        QQuickItem *root = harness.load(
            u"SetupView"_s, { { u"state"_s, QVariant::fromValue<QObject *>(&state) } }, QSize(360, 560));
        ASSERT_NE(root, nullptr);
        // At step 2, for example, keyField must be found and the other six names must give null; a
        // name present on the wrong step fails just as a missing one does.
        for (const char *name : all)
            EXPECT_EQ(itemUnder(root, QString::fromLatin1(name)) != nullptr,
                row.present && qstrcmp(name, row.present) == 0)
                << name;
    }
}

TEST_F(WizardView, CapsulesAreLitUpToTheCurrentStepAndShareTheWidth)
{
    // What an unlit capsule looks like on screen: white at 9% laid over the panel's base colour.
    // The test reads final pixels, so it needs the blended colour and not the translucent one.
    const QColor hairline = over(QColor(Qt::white), 0.09, Theme::base);
    for (int width : { 320, 600 }) {
        for (int step : { 0, 3, 6 }) {
            SCOPED_TRACE(std::to_string(width) + " px at step " + std::to_string(step));
            ViewHarness harness;
            FakeAppState state;
            state.setPreviewSetupStep(step);
            ASSERT_NE(harness.load(u"SetupView"_s, { { u"state"_s, QVariant::fromValue<QObject *>(&state) } },
                          QSize(width, 560)),
                nullptr);
            const QImage image = harness.grab();
            // The width left after two side margins of 22 and six gaps of 4, split in seven: at
            // 320 px (320 - 44 - 24) / 7 = 36, at 600 px (600 - 44 - 24) / 7 = 76.
            const qreal share = (width - 2 * 22 - 6 * 4) / 7.0;
            for (int i = 0; i < 7; ++i) {
                QQuickItem *capsule = harness.find(u"capsule%1"_s.arg(i));
                ASSERT_NE(capsule, nullptr);
                EXPECT_NEAR(capsule->width(), share, 1.0);
                EXPECT_EQ(capsule->height(), 3);
                // Samples the middle of the capsule, away from its ends. At step 3, capsules 0 to
                // 3 must be in the accent colour and 4 to 6 in the hairline; at step 6 all seven
                // are lit.
                expectColour(image.pixelColor(sceneRect(capsule).center().toPoint()),
                    i <= step ? Theme::accent : hairline, kFlatTolerance);
            }
        }
    }
}

TEST_F(WizardView, PortugueseWrapsInANarrowPanelAndTheFooterKeepsItsPlace)
{
    for (int step : { 0, 1 }) {
        SCOPED_TRACE(step);
        ViewHarness harness;
        FakeAppState state;
        state.setLanguage(AppLanguage::portuguese);
        state.setPreviewSetupStep(step);
        QQuickItem *root = harness.load(
            u"SetupView"_s, { { u"state"_s, QVariant::fromValue<QObject *>(&state) } }, QSize(320, 480));
        ASSERT_NE(root, nullptr);
        QQuickItem *title = harness.find(u"stepTitle"_s);
        QQuickItem *body = harness.find(u"stepBody"_s);
        ASSERT_NE(title, nullptr);
        ASSERT_NE(body, nullptr);
        // Makes sure the text really wraps at this width. With a single line, the checks on
        // truncation and height below would prove nothing.
        EXPECT_GE(body->property("lineCount").toInt(), 2);
        for (QQuickItem *text : { title, body }) {
            // Wrapped text could still lose its end, so three things are checked: nothing was cut,
            // eliding is off, and the laid-out text fits in its item, with half a pixel allowed
            // for rounding.
            EXPECT_FALSE(text->property("truncated").toBool());
            EXPECT_EQ(text->property("elide").toInt(), int(Qt::ElideNone));
            EXPECT_LE(text->property("contentHeight").toReal(), text->height() + 0.5);
        }
        // Each body line is the font's height and 2 px.
        const qreal line = QFontMetricsF(Theme::font(12.5)).height() + 2;
        // The 2 px count for the last line as well: three lines must measure 3 × (font height +
        // 2). A line without its 2 px would miss by more than the tolerance of 1.
        EXPECT_NEAR(
            body->property("contentHeight").toReal(), body->property("lineCount").toInt() * line, 1.0);

        QQuickItem *footer = harness.find(u"footer"_s);
        QQuickItem *content = harness.find(u"stepContent"_s);
        ASSERT_NE(footer, nullptr);
        ASSERT_NE(content, nullptr);
        // The footer's bottom edge sits 18 px above the panel's, at 462 in a panel 480 high,
        // however tall the wrapped text has become.
        EXPECT_NEAR(sceneRect(footer).bottom(), 480 - 18, 0.5);
        // The content must end at least 16 px above the footer, so longer text may use up free
        // space but not run into the buttons.
        EXPECT_GE(sceneRect(footer).top() - sceneRect(content).bottom(), 16 - 0.5);
        // The title spans the panel between its 22 px side margins, from 22 to 298 at this width.
        // These are the same margins that the capsules' shares are worked out with.
        EXPECT_NEAR(sceneRect(title).left(), 22, 0.5);
        EXPECT_NEAR(sceneRect(title).right(), 320 - 22, 0.5);
    }
    ViewHarness harness;
    FakeAppState state;
    state.setLanguage(AppLanguage::portuguese);
    state.setPreviewSetupStep(1);
    ASSERT_NE(harness.load(u"SetupView"_s, { { u"state"_s, QVariant::fromValue<QObject *>(&state) } },
                  QSize(320, 480)),
        nullptr);
    // A level's help wraps and its row grows with it.
    QQuickItem *row = harness.find(u"levelRow0"_s);
    ASSERT_NE(row, nullptr);
    QQuickItem *help = itemUnder(row, u"levelHelp"_s);
    QQuickItem *name = itemUnder(row, u"levelName"_s);
    ASSERT_NE(help, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_GE(help->property("lineCount").toInt(), 2);
    EXPECT_FALSE(help->property("truncated").toBool());
    // The row's height is the name, a gap of 3, the wrapped help, and 20 px of padding above and
    // below together. A row of fixed height would fail as soon as the help takes a second line.
    EXPECT_NEAR(row->height(), name->height() + 3 + help->height() + 20, 1.0);
    // The help must wrap before the row's 14 px right padding rather than run into it.
    EXPECT_LE(sceneRect(help).right(), sceneRect(row).right() - 14);
}

// Taps the Portuguese row at five places that hold no text, each of which must act like a tap on
// the name. The first tap already selects the language; the other four must still be passed on to
// the state.
TEST_F(WizardView, EveryPartOfALanguageRowTakesTheTapOnce)
{
    ASSERT_NE(open(0), nullptr);
    QQuickItem *row = harness_.find(u"languageRow2"_s);
    ASSERT_NE(row, nullptr);
    QQuickItem *name = itemUnder(row, u"languageName"_s);
    ASSERT_NE(name, nullptr);
    const QRectF r = sceneRect(row);
    // The points come from the row's own geometry, taken before any tap. The third lies midway
    // between the end of the name and the symbol's left edge, which is the row's right edge less
    // 14 of padding and 15 of symbol.
    const QPointF points[] = {
        QPointF(r.left() + 5, r.center().y()), // the left padding
        QPointF(r.center().x(), r.top() + 4), // the top padding
        QPointF(
            (sceneRect(name).right() + r.right() - 14 - 15) / 2, r.center().y()), // the gap before the symbol
        r.topLeft() + QPointF(0.5, 0.5), // outside the rounding
        r.bottomRight() - QPointF(1, 1),
    };
    int taps = 0;
    for (const QPointF &point : points) {
        SCOPED_TRACE(std::to_string(point.x()) + "," + std::to_string(point.y()));
        harness_.click(point);
        ++taps;
        // The count must grow by exactly one per tap. A tap handled twice, say by the row and by
        // something inside it, would record two calls. ASSERT stops here on a mismatch, so last()
        // is not read from an empty list.
        ASSERT_EQ(state_.calls.size(), taps);
        EXPECT_EQ(
            state_.calls.last(), (FakeAppState::Call { u"setLanguage"_s, { u"pt-BR"_s } }));
        harness_.settle();
    }
    // The tapped language shows at once, on the same step; the rows keep their own names.
    EXPECT_EQ(model_->step(), SetupStep::Language);
    EXPECT_EQ(text("stepTitle"), u"Boas-vindas ao Vantle"_s);
    EXPECT_EQ(text("stepCounter"), u"PASSO 1 DE 7"_s);
    EXPECT_EQ(text("nextButton"), u"Avançar"_s);
    // The row's name is its language's own, so it stays the same while the title, counter and
    // button around it change to Portuguese.
    EXPECT_EQ(ViewHarness::accessibleName(row), u"Português"_s);
}

TEST_F(WizardView, LanguageRowsSpeakTheirOwnNameAndOnlyTheChosenIsSelected)
{
    state_.setLanguage(AppLanguage::spanish);
    ASSERT_NE(open(0), nullptr);
    const QString names[] = { u"English"_s, u"Español"_s, u"Português"_s };
    for (int i = 0; i < 3; ++i) {
        QQuickItem *row = harness_.find(u"languageRow%1"_s.arg(i));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(ViewHarness::accessibleName(row), names[i]);
        // With Spanish set, row 1 is selected and rows 0 and 2 are not.
        EXPECT_EQ(row->property("selected").toBool(), i == 1);
        EXPECT_EQ(itemUnder(row, u"languageName"_s)->property("text").toString(), names[i]);
    }
    QQuickItem *progress = harness_.find(u"progress"_s);
    ASSERT_NE(progress, nullptr);
    bool ignored = false;
    // QML's Accessible attached object is a QObject child of the item it is attached to, and its
    // class is private to Qt, so it is recognised by its class name. `ignored` starts false, so
    // the test also fails if the progress row has no such object.
    for (QObject *child : progress->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            ignored = child->property("ignored").toBool();
    }
    EXPECT_TRUE(ignored);
}

TEST_F(WizardView, TheFlagIsAColourGlyphOrTheCountrysLetters)
{
    ASSERT_NE(open(0), nullptr);
    const QImage image = harness_.grab();
    const QString codes[] = { u"US"_s, u"ES"_s, u"BR"_s };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QQuickItem *flag = itemUnder(harness_.find(u"languageRow%1"_s.arg(i)), u"languageFlag"_s);
        ASSERT_NE(flag, nullptr);
        // Whether flags can be drawn is the model's finding on the machine at hand, so the test
        // accepts either form but holds the view to the one the model chose.
        if (!model_->flagsDrawn()) {
            EXPECT_EQ(flag->property("text").toString(), codes[i]);
            continue;
        }
        EXPECT_EQ(flag->property("text").toString(), languageFlag(allAppLanguages[i]));
        // Clipped to the image, because pixelColor must not be asked for a point outside it.
        const QRect box = sceneRect(flag).toAlignedRect() & image.rect();
        int saturated = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The distance between the strongest and weakest channel: 0 for white or any grey,
                // 255 for pure red. Plain text in white or grey would stay near 0, so more than 20
                // pixels above 120 mean that a coloured glyph was drawn.
                const int spread
                    = std::max({ c.red(), c.green(), c.blue() }) - std::min({ c.red(), c.green(), c.blue() });
                saturated += spread > 120;
            }
        }
        EXPECT_GT(saturated, 20);
    }
}

TEST_F(WizardView, TheDoneOrbIsCentredAt96)
{
    ASSERT_NE(open(6, QSize(400, 560)), nullptr);
    QQuickItem *orb = harness_.find(u"doneOrb"_s);
    ASSERT_NE(orb, nullptr);
    EXPECT_EQ(orb->width(), 96);
    EXPECT_EQ(orb->height(), 96);
    EXPECT_EQ(orb->property("mode").toInt(), int(OrbMode::Idle));
    // The orb must be bound to the very state object given to the wizard, because that is where it
    // gets its live values.
    EXPECT_EQ(orb->property("state").value<QObject *>(), &state_);
    EXPECT_NEAR(sceneRect(orb).center().x(), 400 / 2.0, 1.0);
    QQuickItem *content = harness_.find(u"stepContent"_s);
    // The orb alone sets the height of the step's content, with nothing added above or below it.
    EXPECT_NEAR(content->height(), 96, 0.5);
    // The orb is drawn: its centre is not the window's background.
    EXPECT_GT(distance(harness_.pixel(sceneRect(orb).center()), Theme::base), 10);
}

// The last step's orb follows the desktop's Reduce Motion as the panel's orbs do: it stands still
// at time 0 and reads no level.
TEST(DoneOrb, StandsStillUnderReduceMotion)
{
    for (bool reduce : { false, true }) {
        SCOPED_TRACE(reduce ? "reduce motion" : "full motion");
        // Set before anything is loaded, so that the orb sees it from the start. Being declared
        // first in the loop body, it is undone after the harness and the state have gone.
        const testsupport::ScopedEnvironment env { { "VANTLE_REDUCE_MOTION", reduce ? "1" : "0" } };
        FakeAppState state;
        // A level other than zero, so that ignoring it under reduced motion can be told apart from
        // having no sound to show.
        state.setLevels({ 0.4f, 0.0f });
        ViewHarness harness;
        ASSERT_NE(harness.load(u"DoneOrb"_s, { { u"levelSource"_s, QVariant::fromValue<QObject *>(&state) } },
                      QSize(200, 120)),
            nullptr);
        auto *orb = qobject_cast<OrbItem *>(harness.find(u"orbItem"_s));
        ASSERT_NE(orb, nullptr);
        EXPECT_EQ(orb->reduceMotion(), reduce);
        EXPECT_EQ(orb->animated(), !reduce);
        // Compares two truths, so it checks both ways: time must be 0 under reduced motion and
        // must have moved on from 0 otherwise.
        EXPECT_EQ(orb->frame().time == 0, reduce);
        // The two branches make this a double, but widening 0.4f is exact, so the comparison holds
        // without a tolerance. Writing 0.4 instead would be a slightly different number and would
        // fail.
        EXPECT_EQ(orb->frame().input, reduce ? 0.0 : 0.4f);
    }
}

TEST_F(WizardView, TheFooterOffersWhatTheStepAllows)
{
    // Skip shows on steps 3 to 5 while they are unmet. The key step offers neither Skip nor an
    // enabled Next until there is a key, so it cannot be passed by. Back is missing on the first
    // step alone.
    const struct
    {
        int step;
        bool back, skip, nextEnabled;
        const char *next;
    } rows[] = {
        { 0, false, false, true, "Next" },
        { 1, true, false, true, "Next" },
        { 2, true, false, false, "Next" }, // nothing stored or typed
        { 3, true, true, false, "Next" }, // the microphone not allowed
        { 4, true, true, false, "Next" },
        { 5, true, true, false, "Next" },
        { 6, true, false, true, "Start" },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.step);
        ASSERT_NE(open(row.step), nullptr);
        EXPECT_EQ(harness_.find(u"backButton"_s)->isVisible(), row.back);
        EXPECT_EQ(harness_.find(u"skipButton"_s)->isVisible(), row.skip);
        QQuickItem *next = harness_.find(u"nextButton"_s);
        EXPECT_EQ(next->isEnabled(), row.nextEnabled);
        EXPECT_EQ(next->property("text").toString(), QString::fromLatin1(row.next));
    }
}

TEST_F(WizardView, BackSkipAndNextWalkTheStepsAndStartCompletesSetup)
{
    ASSERT_NE(open(1), nullptr);
    harness_.click(harness_.find(u"backButton"_s));
    harness_.settle();
    EXPECT_EQ(model_->step(), SetupStep::Language);
    // There is nothing before the first step, so Back goes away on arriving there.
    EXPECT_FALSE(harness_.find(u"backButton"_s)->isVisible());

    ASSERT_NE(open(4), nullptr);
    harness_.click(harness_.find(u"skipButton"_s));
    harness_.settle();
    EXPECT_EQ(model_->step(), SetupStep::Editor);
    // An editor connecting turns Skip into an enabled Next by itself.
    state_.setEditorWindows(1);
    harness_.settle();
    EXPECT_FALSE(harness_.find(u"skipButton"_s)->isVisible());
    harness_.click(harness_.find(u"nextButton"_s));
    harness_.settle();
    EXPECT_EQ(model_->step(), SetupStep::Done);
    // Walking the steps must leave no trace in the state: neither Back, Skip nor Next on these
    // steps may record a call.
    EXPECT_TRUE(state_.calls.isEmpty());
    // Lets the last step's fade finish before its button is pressed.
    settleMotion();
    // Start is the same button as Next with another label, so it is found under the same name.
    harness_.click(harness_.find(u"nextButton"_s));
    EXPECT_EQ(state_.calls, (QList<FakeAppState::Call> { { u"setSetupComplete"_s, { true } } }));
}

// Sends the keys to the window with no field focused by the test, so Return has to work from
// wherever the wizard itself leaves the focus.
TEST_F(WizardView, ReturnAdvancesOnlyWhileNextIsEnabled)
{
    ASSERT_NE(open(0), nullptr);
    QQuickWindow *window = harness_.window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Return);
    harness_.settle();
    EXPECT_EQ(model_->step(), SetupStep::Level);
    // Qt::Key_Enter is the keypad's key and Qt::Key_Return the main one; they arrive as different
    // codes, and both must advance.
    QTest::keyClick(window, Qt::Key_Enter);
    harness_.settle();
    EXPECT_EQ(model_->step(), SetupStep::ApiKey);
    // Nothing stored or typed: Next is disabled, and so is Return.
    QTest::keyClick(window, Qt::Key_Return);
    harness_.settle();
    EXPECT_EQ(model_->step(), SetupStep::ApiKey);
    // A key already stored is enough to enable Next, even with the field empty.
    state_.setHasAPIKey(true);
    harness_.settle();
    QTest::keyClick(window, Qt::Key_Return);
    QTest::qWait(20);
    harness_.settle();
    EXPECT_EQ(model_->step(), SetupStep::Microphone);
    // Going on with a stored key must not save it again, so no call is recorded.
    EXPECT_TRUE(state_.calls.isEmpty());
}

TEST_F(WizardView, ALanguageChangedElsewhereRelabelsTheWholeStep)
{
    ASSERT_NE(open(1), nullptr);
    // Set on the state directly, not through the wizard, as when another part of the program
    // changes it. The wizard must follow without going back to its first step.
    state_.setLanguage(AppLanguage::spanish);
    harness_.settle();
    EXPECT_EQ(model_->step(), SetupStep::Level);
    EXPECT_EQ(text("stepCounter"), u"PASO 2 DE 7"_s);
    EXPECT_EQ(text("stepTitle"), u"¿Cuánta ayuda quieres?"_s);
    EXPECT_EQ(text("stepBody"), u"Puedes cambiarlo cuando quieras desde la parte de arriba del panel."_s);
    EXPECT_EQ(text("backButton"), u"Atrás"_s);
    EXPECT_EQ(text("nextButton"), u"Siguiente"_s);
    EXPECT_EQ(itemUnder(harness_.find(u"levelRow0"_s), u"levelName"_s)->property("text").toString(),
        u"Principiante"_s);
}

TEST_F(WizardView, ALevelTapSetsItEveryTime)
{
    // Row 1 is Intermediate and row 2 Advanced, so the test starts with a selection that the taps
    // have to move.
    state_.setLevel(nubo::wire::LearnerLevel::Intermediate);
    ASSERT_NE(open(1), nullptr);
    EXPECT_TRUE(harness_.find(u"levelRow1"_s)->property("selected").toBool());
    harness_.click(harness_.find(u"levelRow2"_s));
    harness_.settle();
    harness_.click(harness_.find(u"levelRow2"_s));
    harness_.settle();
    const FakeAppState::Call advanced { u"setLevel"_s, { int(nubo::wire::LearnerLevel::Advanced) } };
    // Two taps on the same row give two identical calls: the second is sent although that level is
    // already the chosen one.
    EXPECT_EQ(state_.calls, (QList<FakeAppState::Call> { advanced, advanced }));
    EXPECT_TRUE(harness_.find(u"levelRow2"_s)->property("selected").toBool());
    EXPECT_FALSE(harness_.find(u"levelRow1"_s)->property("selected").toBool());
    // Choosing a level does not advance the wizard; that takes Next or Return.
    EXPECT_EQ(model_->step(), SetupStep::Level);
}

// Runs two wizards one after the other on the same state. The first is left on the key step, and
// the second must still open on step 1, which shows that progress is kept in the model and not in
// the state.
TEST(WizardLife, EachWizardStartsAfreshAndGoesWithItsModel)
{
    FakeAppState state;
    // A QPointer turns null when its object is deleted, so it can tell after the inner block
    // whether the model went with its view.
    QPointer<SetupVM> first;
    {
        ViewHarness harness;
        QQuickItem *root = harness.load(
            u"SetupView"_s, { { u"state"_s, QVariant::fromValue<QObject *>(&state) } }, QSize(360, 560));
        ASSERT_NE(root, nullptr);
        first = modelUnder(root);
        ASSERT_NE(first, nullptr);
        first->move(+1);
        first->move(+1);
        harness.settle();
        EXPECT_EQ(first->step(), SetupStep::ApiKey);
    }
    EXPECT_TRUE(first.isNull());
    ViewHarness harness;
    QQuickItem *root = harness.load(
        u"SetupView"_s, { { u"state"_s, QVariant::fromValue<QObject *>(&state) } }, QSize(360, 560));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(modelUnder(root)->step(), SetupStep::Language);
    EXPECT_EQ(harness.find(u"stepCounter"_s)->property("text").toString(), u"STEP 1 OF 7"_s);
}

TEST(WizardLife, TornDownBeforeItsFirstTurnItLeavesNothingQueued)
{
    // Declared first and so destroyed last, after the view and the engine, which keeps it in place
    // while they are torn down.
    WarningGuard guard;
    // Declared ahead of the component and the view, because QML objects must not outlive the
    // engine that made them.
    QQmlEngine engine;
    prepareQmlEngine(engine);
    FakeAppState state;
    FakeMicAccess mic;
    QQmlComponent component(&engine);
    component.setData("import Vantle\nSetupView {}", QUrl(u"qrc:/test/Torn.qml"_s));
    std::unique_ptr<QObject> view(
        component.createWithInitialProperties({ { u"state"_s, QVariant::fromValue<QObject *>(&state) } }));
    // Reported before the null check below, so that a view that failed to build leaves its reasons
    // in the log.
    for (const QQmlError &error : component.errors())
        ADD_FAILURE() << error.toString().toStdString();
    ASSERT_NE(view, nullptr);
    SetupVM *model = modelUnder(view.get());
    ASSERT_NE(model, nullptr);
    // No events have been processed since the view was created, so a microphone read that was put
    // off to the first turn is still waiting and would go to this fake.
    model->setMicAccess(&mic);
    model->move(+1); // a notification queued too
    // Deletes the view, and its model with it, while that work is still queued. The fake lives on,
    // so a late read would be counted.
    view.reset();
    // Two turns, so that something queued by the first would run in the second. Anything still
    // aimed at the deleted view would show up here.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(mic.reads, 0);
}

// Objects the JS heap still holds (the contexts of unloaded steps) go at its next collection.
int liveAfterCollecting(ViewHarness &harness, const LiveObjectCount &live)
{
    // The order matters. Pending events run first, then deferred deletions are sent by hand, since
    // processEvents does not deliver them here. Only then can the collector see what is
    // unreferenced. It passes QObjects on for deferred deletion in turn, so those are sent once
    // more before counting.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    harness.engine().collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return live.now();
}

// Qt makes a few objects on first use only (each Behavior's animation, the animation timer, the
// threads of a pool that grows under load), so a walk may add one or two of them; a step left
// behind would add at least one object for each of a walk's twelve moves.
TEST(WizardLife, WalkingThereAndBackLeavesNoObjectsBehind)
{
    LiveObjectCount live;
    FakeAppState state;
    ViewHarness harness;
    QQuickItem *root = harness.load(
        u"SetupView"_s, { { u"state"_s, QVariant::fromValue<QObject *>(&state) } }, QSize(360, 560));
    ASSERT_NE(root, nullptr);
    SetupVM *model = modelUnder(root);
    ASSERT_NE(model, nullptr);
    constexpr int kWalks = 4;
    constexpr int kMovesPerWalk = 12;
    int afterFirstWalk = 0;
    for (int walk = 0; walk < kWalks; ++walk) {
        SCOPED_TRACE(walk);
        // Six moves forward go from Language to Done, and six back return to Language, so each
        // walk ends where it began and the counts are taken on the same step.
        for (int offset : { +1, -1 }) {
            for (int i = 0; i < kMovesPerWalk / 2; ++i) {
                model->move(offset);
                harness.settle();
                // Draws each step as well, so objects made only for rendering are part of what is
                // counted.
                harness.grab();
            }
        }
        EXPECT_EQ(model->step(), SetupStep::Language);
        const int now = liveAfterCollecting(harness, live);
        if (walk == 0)
            afterFirstWalk = now;
        // Growth is measured from the end of the first walk and summed over the later ones, not
        // per walk. One object left behind per move would add 12 by the second walk, and 12 is not
        // below 12, so the test would fail there.
        EXPECT_LT(now - afterFirstWalk, kMovesPerWalk);
    }
}

TEST_F(WizardView, ReturnInTheKeyFieldSavesOnceWhetherOrNotNextIsEnabled)
{
    const QString good = u"sk-proj-abcdefghijklmnopqrstuvwxyz0123"_s;
    // Nothing typed, nothing stored: Next is disabled, so only the field's own Return gets there.
    ASSERT_NE(open(2), nullptr);
    QQuickWindow *window = harness_.window();
    ASSERT_NE(focusKeyField(), nullptr);
    QTest::keyClick(window, Qt::Key_Return);
    harness_.settle();
    // Return in the field checks the key even with Next disabled: an empty field gets the warning,
    // and nothing is saved.
    EXPECT_EQ(text("keyProblem"), Strings::forLanguage(AppLanguage::english).setupKeyLooksWrong);
    EXPECT_TRUE(harness_.find(u"keyProblem"_s)->isVisible());
    EXPECT_EQ(saves(), 0);
    EXPECT_FALSE(model_->saving());

    // A good key: Return twice, then Next, while the save is held: one save.
    state_.holdSaves();
    harness_.type(good);
    harness_.settle();
    ASSERT_TRUE(model_->canAdvance());
    // The first Return starts the save, which is held, and the second arrives while it is still
    // under way. It must neither start another save nor queue one for later.
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Return);
    harness_.settle();
    EXPECT_TRUE(model_->saving());
    // While a save is under way both the field and Next are disabled, which is what the click and
    // the third Return below run into.
    EXPECT_FALSE(harness_.find(u"keyField"_s)->isEnabled());
    EXPECT_FALSE(harness_.find(u"nextButton"_s)->isEnabled());
    harness_.click(harness_.find(u"nextButton"_s));
    QTest::keyClick(window, Qt::Key_Return);
    // The step changes only after the save has been let through; until here the wizard has stayed
    // on the key step.
    state_.releaseSaves();
    harness_.settle();
    EXPECT_EQ(saves(), 1);
    EXPECT_EQ(model_->step(), SetupStep::Microphone);
}

// With a valid key typed, Return could be taken by the field and also as the wizard's own Return.
// One press must lead to one save and one step.
TEST_F(WizardView, ReturnWithNextEnabledRunsNextOnce)
{
    ASSERT_NE(open(2), nullptr);
    QQuickWindow *window = harness_.window();
    ASSERT_NE(focusKeyField(), nullptr);
    state_.holdSaves();
    harness_.type(u"sk-proj-abcdefghijklmnopqrstuvwxyz0123"_s);
    harness_.settle();
    QTest::keyClick(window, Qt::Key_Return);
    harness_.settle();
    EXPECT_EQ(saves(), 1);
    state_.releaseSaves();
    harness_.settle();
    EXPECT_EQ(model_->step(), SetupStep::Microphone);
}

TEST_F(WizardView, TheKeyFieldsShapeAndWhatItShows)
{
    ASSERT_NE(open(2, QSize(360, 560)), nullptr);
    QQuickItem *field = harness_.find(u"keyField"_s);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->height(), 34);
    EXPECT_EQ(field->property("cornerRadius").toReal(), 8);
    EXPECT_EQ(field->property("leftPadding").toReal(), 10);
    // The field fills the content's whole width, whatever the panel's size.
    EXPECT_EQ(field->width(), harness_.find(u"stepContent"_s)->width());
    EXPECT_EQ(field->property("font").value<QFont>().family(), Theme::monoFont(12.5).family());
    EXPECT_EQ(itemUnder(field, u"secureFieldPrompt"_s)->property("text").toString(), u"sk-…"_s);
    // The children, top to bottom, 10 apart; the warning only while there is a problem.
    EXPECT_FALSE(harness_.find(u"keyProblem"_s)->isVisible());
    EXPECT_EQ(sceneRect(harness_.find(u"keyOnlyNote"_s)).top(), sceneRect(field).bottom() + 10);
    EXPECT_EQ(text("keyLinkButton"), u"Create a key at OpenAI"_s);

    harness_.click(harness_.find(u"keyLinkButton"_s));
    harness_.settle();
    ASSERT_EQ(links_.opened.size(), 1);
    // Checks the scheme alone, so the page can move without breaking the test, while a link that
    // is not encrypted would still fail.
    EXPECT_EQ(links_.opened.front().scheme(), u"https"_s);
    // Opening the link leaves the wizard on its step, ready for the key to be entered on return.
    EXPECT_EQ(model_->step(), SetupStep::ApiKey);
}

TEST_F(WizardView, TheKeyFieldIsMaskedAndLooksDisabledWhileSaving)
{
    ASSERT_NE(open(2), nullptr);
    QQuickItem *field = focusKeyField();
    ASSERT_NE(field, nullptr);
    // Cuts the field out of a picture of the whole window, so that two states of it can be
    // compared pixel by pixel.
    auto fieldImage = [&] {
        harness_.settle();
        return harness_.grab().copy(sceneRect(field).toAlignedRect());
    };
    // Empties the field, types the text as keystrokes, then moves the focus away and takes the
    // picture. Emptying it first matters, since otherwise each call would add to what the last one
    // typed.
    auto typed = [&](const QString &what) {
        field->setProperty("text", QString());
        field->forceActiveFocus();
        harness_.type(what);
        harness_.find(u"stepTitle"_s)->forceActiveFocus(); // unfocused: no cursor in the picture
        return fieldImage();
    };
    const QImage secret = typed(u"sk-proj-SECRET"_s);
    // Both texts have 14 characters, so if the field shows nothing but their number the pictures
    // are identical. Any visible letter would make them differ.
    EXPECT_EQ(secret, typed(u"xx-xxxx-xxxxxx"_s)); // as many other characters
    // Guards against the comparison above passing for a field that draws nothing: 13 characters
    // must look different from 14.
    EXPECT_NE(secret, typed(u"sk-proj-SECRE"_s)); // one fewer shows
    const QImage enabled = typed(u"sk-proj-abcdefghijklmnopqrstuvwxyz0123"_s);
    state_.holdSaves();
    // With saves held, the model stays in its saving state, which gives time to picture the
    // disabled field.
    model_->next();
    const QImage disabled = fieldImage();
    EXPECT_FALSE(field->isEnabled());
    EXPECT_NE(disabled, enabled);
    // Fainter: the field's fill moves towards the panel's base colour.
    const QPoint inside(disabled.width() - 4, disabled.height() / 2);
    // The same point is read in both pictures, 4 px in from the right edge at half height, so the
    // difference comes from the fill's colour.
    EXPECT_LT(distance(disabled.pixelColor(inside), Theme::base), distance(enabled.pixelColor(inside), Theme::base));
    // Lets the held save finish before the fixture is taken down.
    state_.releaseSaves();
    harness_.settle();
}

TEST_F(WizardView, WhatWasTypedIsStillThereAfterBackAndNext)
{
    ASSERT_NE(open(2), nullptr);
    ASSERT_NE(focusKeyField(), nullptr);
    harness_.type(u"sk-typed"_s);
    harness_.settle();
    // Leaving the step removes the field altogether, since each step builds its own content. What
    // was typed therefore has to be kept outside the field to survive the trip.
    harness_.click(harness_.find(u"backButton"_s));
    harness_.settle();
    harness_.click(harness_.find(u"nextButton"_s));
    settleMotion();
    // The eight characters of "sk-typed". The length is enough here, and the prompt must stay
    // hidden because the new field is not empty.
    EXPECT_EQ(harness_.find(u"keyField"_s)->property("length").toInt(), 8);
    EXPECT_FALSE(itemUnder(harness_.find(u"keyField"_s), u"secureFieldPrompt"_s)->isVisible());
}

TEST_F(WizardView, TheMicrophoneStepShowsOneArrangementAtATime)
{
    // An empty directory takes the place of where tools are looked for, so the result does not
    // depend on what the machine has installed.
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    // Replaced before open(), which gives the model the address of links_. Assigning to the same
    // object keeps that address good.
    links_ = FakeLinkOpener({ tools.path() });
    ASSERT_NE(open(3), nullptr);
    auto shown = [&](const char *name) { return harness_.find(QString::fromLatin1(name))->isVisible(); };
    EXPECT_TRUE(shown("micAllowButton"));
    // Joined with "or" inside EXPECT_FALSE, so one visible item is enough to fail: before anything
    // is asked, the allow button stands alone.
    EXPECT_FALSE(shown("micGranted") || shown("micDenied") || shown("soundSettingsButton"));

    mic_.requestAnswer = MicStatus::Denied;
    harness_.click(harness_.find(u"micAllowButton"_s));
    harness_.settle();
    EXPECT_TRUE(shown("micDenied"));
    EXPECT_FALSE(shown("micAllowButton") || shown("micGranted"));
    EXPECT_FALSE(shown("soundSettingsButton")); // no tool installed: no button
    EXPECT_TRUE(harness_.find(u"skipButton"_s)->isVisible());

    QFile tool(QDir(tools.path()).filePath(u"pavucontrol"_s));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.close();
    // The file is empty, but it must be executable to count as an installed program.
    tool.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    model_->refreshMic(); // the fake still reads unknown: the allow button comes back
    harness_.settle();
    mic_.requestAnswer = MicStatus::Denied;
    harness_.click(harness_.find(u"micAllowButton"_s));
    harness_.settle();
    // The tool appeared after the wizard was opened, so the search for it must be made again and
    // not remembered from the start.
    ASSERT_TRUE(shown("soundSettingsButton"));
    harness_.grab(); // lays the column out again
    EXPECT_EQ(sceneRect(harness_.find(u"soundSettingsButton"_s)).top(),
        sceneRect(harness_.find(u"micDenied"_s)).bottom() + 10);
    harness_.click(harness_.find(u"soundSettingsButton"_s));
    harness_.settle();
    // One click starts one program, and it is merely noted in the fake, so nothing is launched by
    // the test.
    EXPECT_EQ(links_.started.size(), 1);

    mic_.requestAnswer = MicStatus::Granted;
    // `answer` is what a plain read gives and `requestAnswer` what asking the user gives. Unknown
    // on the read brings the allow button back, so that the next click can ask and be granted.
    mic_.answer = MicStatus::Unknown;
    model_->refreshMic();
    harness_.settle();
    harness_.click(harness_.find(u"micAllowButton"_s));
    harness_.settle();
    EXPECT_TRUE(shown("micGranted"));
    EXPECT_FALSE(shown("micAllowButton") || shown("micDenied"));
    // Being granted meets the step: Next is enabled and Skip goes away, without another refresh.
    EXPECT_TRUE(harness_.find(u"nextButton"_s)->isEnabled());
    EXPECT_FALSE(harness_.find(u"skipButton"_s)->isVisible());
}

TEST_F(WizardView, TheScreenStepHasNoSettingsButton)
{
    ASSERT_NE(open(4), nullptr);
    EXPECT_TRUE(harness_.find(u"shareButton"_s)->isVisible());
    EXPECT_FALSE(harness_.find(u"sharingLine"_s)->isVisible());
    harness_.click(harness_.find(u"shareButton"_s));
    harness_.settle();
    // The click sends one request to the state, and the step then changes to its sharing form
    // because the state says so.
    EXPECT_EQ(state_.calls, (QList<FakeAppState::Call> { { u"setShareScreen"_s, { true } } }));
    EXPECT_FALSE(harness_.find(u"shareButton"_s)->isVisible());
    EXPECT_TRUE(harness_.find(u"sharingLine"_s)->isVisible());
    EXPECT_TRUE(harness_.find(u"sharingNote"_s)->isVisible());
    EXPECT_EQ(itemUnder(harness_.find(u"sharingLine"_s), u"statusText"_s)->property("text").toString(),
        u"Screen sharing is on."_s);
    for (QObject *object : objectsUnder(harness_.find(u"stepContent"_s))) {
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            // Looks at every item in the step, not at one name, so the button could not slip in
            // under another name. An item without a `text` property gives an empty string and does
            // not match.
            EXPECT_NE(item->property("text").toString(), Strings::forLanguage(AppLanguage::english).setupOpenSettings);
        }
    }
    EXPECT_TRUE(harness_.find(u"nextButton"_s)->isEnabled());
}

TEST_F(WizardView, TheEditorStepsInstallFormAndItsNotice)
{
    ASSERT_NE(open(5), nullptr);
    QQuickItem *button = harness_.find(u"installButton"_s);
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(harness_.find(u"editorWaiting"_s)->isVisible());
    EXPECT_FALSE(harness_.find(u"editorNotice"_s)->isVisible());
    harness_.click(button);
    harness_.settle();
    // The click above only records the call in the fake, so the test plays the installation
    // itself: it turns the flag on here and off again below.
    state_.setInstallingExtension(true);
    harness_.settle();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->property("text").toString(), u"Installing…"_s);
    // Pressed while disabled. That it does nothing is shown below, where the list still holds the
    // single call from the first click.
    harness_.click(button);
    state_.setNotice(u"The extension is installed in VS Code."_s);
    state_.setInstallingExtension(false);
    harness_.settle();
    EXPECT_TRUE(button->isEnabled());
    // The whole list is compared, so a second install request or any other call would fail here.
    EXPECT_EQ(state_.calls, (QList<FakeAppState::Call> { { u"installExtension"_s, {} } }));
    // The notice stays up after the installation has ended, and the waiting line is still there
    // above it, as no editor has connected yet.
    QQuickItem *notice = harness_.find(u"editorNotice"_s);
    EXPECT_TRUE(notice->isVisible());
    harness_.grab(); // lays the column out again
    EXPECT_EQ(sceneRect(notice).top(), sceneRect(harness_.find(u"editorWaiting"_s)).bottom() + 10);

    // A connected editor replaces everything the step showed before: the button, the waiting line
    // and the notice all go, and Next takes the place of Skip.
    state_.setEditorWindows(1);
    harness_.settle();
    EXPECT_TRUE(harness_.find(u"editorConnected"_s)->isVisible());
    EXPECT_FALSE(button->isVisible() || notice->isVisible() || harness_.find(u"editorWaiting"_s)->isVisible());
    EXPECT_FALSE(harness_.find(u"skipButton"_s)->isVisible());
    EXPECT_TRUE(harness_.find(u"nextButton"_s)->isEnabled());
}
