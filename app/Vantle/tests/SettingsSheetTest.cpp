// test-label: qt
#include "FakeAppState.h"
#include "ViewHarness.h"
#include "text/Strings.h"
#include "theme/Theme.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace vantle;
using namespace vantle::views_testing;
using namespace Qt::Literals::StringLiterals;

namespace {

const QSize kWindow(360, 900);
const QString kGoodKey = u"sk-proj-abcdefghijklmnopqrstuvwxyz"_s;

QVariantMap with(FakeAppState &state)
{
    return { { u"state"_s, QVariant::fromValue(static_cast<QObject *>(&state)) } };
}

QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

int saveCalls(const FakeAppState &state)
{
    return int(std::count_if(state.calls.begin(), state.calls.end(),
        [](const FakeAppState::Call &call) { return call.name == u"saveAPIKey"_s; }));
}

void press(ViewHarness &harness, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(harness.window(), key, modifiers);
    harness.settle();
}

// Replaces what the key field holds, as the learner would.
void typeKey(ViewHarness &harness, const QString &text)
{
    QQuickItem *field = harness.find(u"keyField"_s);
    if (!field->hasActiveFocus())
        harness.click(field);
    press(harness, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        press(harness, Qt::Key_Backspace);
    else
        harness.type(text);
}

} // namespace

TEST(SettingsSheet, StaysNarrowAndWrapsEveryNoteInEveryLanguage)
{
    pinFonts();
    qreal englishHeight = 0;
    for (AppLanguage language : allAppLanguages) {
        SCOPED_TRACE(languageTag(language).toStdString());
        FakeAppState state;
        state.setLanguage(language);
        ViewHarness harness;
        QQuickItem *root = harness.load(u"SettingsSheet"_s, with(state), kWindow);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->implicitWidth(), 360);
        const QRectF sheet = sceneRect(root);
        for (const QString &name :
            { u"languageNote"_s, u"transcriptNote"_s, u"storageNote"_s, u"closingNote"_s, u"keyField"_s,
                u"transcriptSwitch"_s, u"saveButton"_s, u"runSetupButton"_s }) {
            SCOPED_TRACE(name.toStdString());
            QQuickItem *item = harness.find(name);
            EXPECT_LE(sceneRect(item).right(), sheet.right() - 18 + 0.5);
            EXPECT_GE(sceneRect(item).left(), sheet.left() + 18 - 0.5);
            if (item->property("truncated").isValid()) {
                EXPECT_FALSE(item->property("truncated").toBool());
            }
        }
        // The sheet begins with the language section and ends with the buttons.
        EXPECT_NEAR(sceneRect(harness.find(u"languagePicker"_s)).top(), 18 + 8, 12);
        EXPECT_NEAR(sceneRect(harness.find(u"saveButton"_s)).bottom(), sheet.bottom() - 18, 0.5);
        EXPECT_NEAR(sceneRect(harness.find(u"saveButton"_s)).right(), sheet.right() - 18, 0.5);
        EXPECT_LT(sceneRect(harness.find(u"closeButton"_s)).right(),
            sceneRect(harness.find(u"saveButton"_s)).left());
        // The run-setup button keeps its own width.
        EXPECT_LT(harness.find(u"runSetupButton"_s)->width(), 250);
        EXPECT_FALSE(harness.find(u"keyProblem"_s)->isVisible());
        if (language == AppLanguage::english)
            englishHeight = root->height();
        if (language == AppLanguage::spanish) {
            EXPECT_GT(root->height(), englishHeight);
        }
    }
}

TEST(SettingsSheet, TheKeyFieldShowsNothingOfTheKey)
{
    FakeAppState state;
    ViewHarness harness;
    QQuickItem *root = harness.load(u"SettingsSheet"_s, with(state), kWindow);
    ASSERT_NE(root, nullptr);
    QQuickItem *field = harness.find(u"keyField"_s);
    EXPECT_EQ(field->height(), 30);
    const QRect area = sceneRect(field).toAlignedRect();
    auto rendered = [&](const QString &text) {
        field->setProperty("text", text);
        root->forceActiveFocus();
        return harness.grab().copy(area);
    };
    const QImage first = rendered(QString(40, u'a'));
    const QImage second = rendered(u"sk-"_s + QString(37, u'W'));
    EXPECT_EQ(first, second);
    EXPECT_NE(first, rendered(QString())); // the prompt, which the mask hid

    QGuiApplication::clipboard()->setText(u"before"_s);
    field->setProperty("text", kGoodKey);
    harness.click(field);
    press(harness, Qt::Key_A, Qt::ControlModifier);
    press(harness, Qt::Key_C, Qt::ControlModifier);
    press(harness, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s);
    EXPECT_EQ(field->property("text").toString(), kGoodKey);
}

TEST(SettingsSheet, SaveAndReturnFollowTheTypedKey)
{
    FakeAppState state;
    state.holdSaves();
    ViewHarness harness;
    ASSERT_NE(harness.load(u"SettingsSheet"_s, with(state), kWindow), nullptr);
    QQuickItem *save = harness.find(u"saveButton"_s);
    EXPECT_DOUBLE_EQ(save->opacity(), 0.4);

    typeKey(harness, u"\u00a0\t "_s);
    EXPECT_DOUBLE_EQ(save->opacity(), 0.4);
    press(harness, Qt::Key_Return);
    EXPECT_FALSE(harness.find(u"keyProblem"_s)->isVisible());
    EXPECT_EQ(saveCalls(state), 0);

    typeKey(harness, u"  "_s + kGoodKey);
    EXPECT_DOUBLE_EQ(save->opacity(), 1.0);
    press(harness, Qt::Key_Return);
    press(harness, Qt::Key_Return);
    harness.click(save);
    EXPECT_EQ(saveCalls(state), 1);
    EXPECT_DOUBLE_EQ(save->opacity(), 0.4);
    state.releaseSaves();
    harness.settle();
    EXPECT_FALSE(state.showingSettings());
}

TEST(SettingsSheet, TheProblemLineTakesRoomOnlyWhileShown)
{
    FakeAppState state;
    state.setLanguage(AppLanguage::spanish);
    state.setShowingSettings(true);
    state.setSaveKeyResult(false);
    ViewHarness harness;
    ASSERT_NE(harness.load(u"SettingsSheet"_s, with(state), kWindow), nullptr);
    QQuickItem *closing = harness.find(u"closingNote"_s);
    // A frame lays the columns out again.
    auto closingTop = [&] {
        harness.grab();
        return sceneRect(closing).top();
    };
    const qreal without = closingTop();

    typeKey(harness, u"sk-nope"_s);
    press(harness, Qt::Key_Return);
    QQuickItem *problem = harness.find(u"keyProblem"_s);
    ASSERT_TRUE(problem->isVisible());
    EXPECT_EQ(
        problem->property("text").toString(), Strings::forLanguage(AppLanguage::spanish).setupKeyLooksWrong);
    EXPECT_NEAR(closingTop(), without + problem->height() + 8, 0.5);

    typeKey(harness, kGoodKey); // a good key the store refuses
    harness.click(harness.find(u"saveButton"_s));
    EXPECT_FALSE(problem->isVisible());
    EXPECT_NEAR(closingTop(), without, 0.5);
    EXPECT_EQ(harness.find(u"keyField"_s)->property("text").toString(), kGoodKey);
    EXPECT_TRUE(state.showingSettings());
    EXPECT_EQ(state.phase().kind, PhaseKind::Failed);
    EXPECT_DOUBLE_EQ(harness.find(u"saveButton"_s)->opacity(), 1.0);

    // A refused key's message stays in the language it was given in.
    typeKey(harness, u"sk-ant-api03-abcdefghijklmnopqrst"_s);
    press(harness, Qt::Key_Return);
    state.setLanguage(AppLanguage::english);
    harness.settle();
    EXPECT_EQ(
        problem->property("text").toString(), Strings::forLanguage(AppLanguage::spanish).setupKeyIsAnthropic);
    EXPECT_EQ(
        closing->property("text").toString(), Strings::forLanguage(AppLanguage::english).setupKeyOnlyOpenAI);
}

TEST(SettingsSheet, AVeryLongPasteStaysOneLine)
{
    FakeAppState state;
    ViewHarness harness;
    ASSERT_NE(harness.load(u"SettingsSheet"_s, with(state), kWindow), nullptr);
    QQuickItem *field = harness.find(u"keyField"_s);
    QGuiApplication::clipboard()->setText(u"sk-"_s + QString(9997, u'x').replace(5000, 1, u'\n'));
    harness.click(field);
    QElapsedTimer timer;
    timer.start();
    press(harness, Qt::Key_V, Qt::ControlModifier);
    press(harness, Qt::Key_Return);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_EQ(field->height(), 30);
    EXPECT_EQ(field->property("length").toInt(), 10000);
    EXPECT_EQ(harness.find(u"keyProblem"_s)->property("text").toString(),
        Strings::forLanguage(AppLanguage::english).setupKeyLooksWrong);
}

TEST(SettingsSheet, APickedLanguageRetitlesTheOpenSheetFromAThemedPopup)
{
    FakeAppState state;
    ViewHarness harness;
    ASSERT_NE(harness.load(u"SettingsSheet"_s, with(state), kWindow), nullptr);
    QQuickItem *picker = harness.find(u"languagePicker"_s);
    EXPECT_EQ(ViewHarness::accessibleName(picker), u"LANGUAGE"_s);
    EXPECT_EQ(picker->property("displayText").toString(), u"English"_s);
    harness.click(picker);
    QQuickItem *background = harness.find(u"languagePopupBackground"_s);
    ASSERT_TRUE(background->isVisible());
    const QPointF inside(sceneRect(background).center().x(), sceneRect(background).bottom() - 2);
    expectColour(harness.pixel(inside), Theme::field, 3);

    // The third row: Português.
    harness.click(sceneRect(background).bottomLeft() + QPointF(20, -16));
    const QList<FakeAppState::Call> expected = { { u"setLanguage"_s, { u"pt-BR"_s } } };
    EXPECT_EQ(state.calls, expected);
    EXPECT_EQ(picker->property("displayText").toString(), u"Português"_s);
    EXPECT_EQ(ViewHarness::accessibleName(picker), u"IDIOMA"_s);
    EXPECT_EQ(harness.find(u"saveButton"_s)->property("text").toString(), u"Salvar"_s);
}

TEST(SettingsSheet, ButtonsAndTheToggleReachTheState)
{
    FakeAppState state;
    ViewHarness harness;
    ASSERT_NE(harness.load(u"SettingsSheet"_s, with(state), kWindow), nullptr);
    harness.click(harness.find(u"transcriptSwitch"_s));
    harness.click(harness.find(u"closeButton"_s));
    const QList<FakeAppState::Call> expected
        = { { u"setSaveTranscript"_s, { true } }, { u"setShowingSettings"_s, { false } } };
    EXPECT_EQ(state.calls, expected);
    EXPECT_TRUE(harness.find(u"transcriptSwitch"_s)->property("checked").toBool());
}

TEST(SettingsSheet, AReopenedSheetStartsEmpty)
{
    FakeAppState state;
    state.setShowingSettings(true);
    ViewHarness harness;
    ASSERT_NE(harness.load(u"SettingsSheet"_s, with(state), kWindow), nullptr);
    typeKey(harness, u"sk-nope"_s);
    press(harness, Qt::Key_Return);
    ASSERT_TRUE(harness.find(u"keyProblem"_s)->isVisible());
    harness.click(harness.find(u"closeButton"_s));
    ASSERT_FALSE(state.showingSettings());

    state.setShowingSettings(true);
    ASSERT_NE(harness.load(u"SettingsSheet"_s, with(state), kWindow), nullptr);
    EXPECT_TRUE(harness.find(u"keyField"_s)->property("text").toString().isEmpty());
    EXPECT_FALSE(harness.find(u"keyProblem"_s)->isVisible());
    EXPECT_DOUBLE_EQ(harness.find(u"saveButton"_s)->opacity(), 0.4);
}
