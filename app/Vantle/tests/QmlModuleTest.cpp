// test-label: qt
#include "theme/QmlModule.h"
#include "FakeAppState.h"
#include "state/AppState.h"
#include "state/SettingsStore.h"
#include "ViewHarness.h"
#include "text/L10n.h"
#include "theme/Theme.h"
#include "views/SetupVM.h"

#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace vantle::views_testing;

namespace {

// The fake is a child of `owner` and is never deleted by hand, so `owner` has to outlive the view
// that gets these properties. The variant holds it as a plain QObject pointer under the name
// `state`.
QVariantMap withFakeState(QObject *owner)
{
    return { { u"state"_s, QVariant::fromValue<QObject *>(new FakeAppState(owner)) } };
}

// A wizard model over a fresh fake state, for the wizard's parts.
QVariantMap setupModelFor(QObject *owner)
{
    // Model and fake state are both children of `owner`, so neither needs deleting here and both
    // live as long as the view made from them.
    auto *model = new vantle::SetupVM(owner);
    model->setState(new FakeAppState(owner));
    return { { u"wizard"_s, QVariant::fromValue<QObject *>(model) } };
}

// A never-booted application state on settings in memory, owned by `owner`.
QVariantMap withSampleState(QObject *owner)
{
    vantle::AppState::Options options;
    options.settings = std::make_shared<vantle::MemorySettingsStore>();
    // Unlike the fake, this pointer goes into the variant with its own type, vantle::AppState, and
    // not as a QObject.
    auto *state = new vantle::AppState(options, owner);
    return { { u"state"_s, QVariant::fromValue(state) } };
}

// Module files that cannot be made without properties (file name -> properties). A facade is a
// FakeAppState, made fresh for each file.

const std::map<QString, std::function<QVariantMap(QObject *owner)>> kInitialProperties = {
    { u"PanelFrame.qml"_s, withSampleState },
    { u"PanelRoot.qml"_s, withSampleState },
    // Connection readouts, access strip and compact dots
    { u"Readouts.qml"_s, withFakeState },
    { u"AccessStrip.qml"_s, withFakeState },
    { u"CompactDots.qml"_s, withFakeState },
    { u"OrbButton.qml"_s, withFakeState },
    { u"Hero.qml"_s, withFakeState },
    { u"SettingsSheet.qml"_s, withFakeState },
    { u"Transcript.qml"_s, withFakeState },
    { u"PendingEditBar.qml"_s, withFakeState },
    { u"Composer.qml"_s, withFakeState },
    // Setup wizard
    { u"SetupView.qml"_s, withFakeState },
    { u"WizardFooter.qml"_s, setupModelFor },
    { u"LanguageChoices.qml"_s, setupModelFor },
    { u"LevelChoices.qml"_s, setupModelFor },
    { u"KeyStep.qml"_s, setupModelFor },
    { u"MicStep.qml"_s, setupModelFor },
    { u"ScreenStep.qml"_s, setupModelFor },
    { u"EditorStep.qml"_s, setupModelFor },
    // Panel root, full panel frame, top bar, level menu, settings window, compact strip
    { u"PanelSwitch.qml"_s, withFakeState },
    { u"NuboView.qml"_s, withFakeState },
    { u"TopBar.qml"_s, withFakeState },
    { u"LevelMenu.qml"_s, withFakeState },
    { u"SettingsWindow.qml"_s, withFakeState },
    { u"MiniNuboView.qml"_s, withFakeState },
};

// Inline QML sources against the module, failing on any warning they cause.
class InlineQml : public ::testing::Test
{
protected:
    // Each test gets an engine of its own, prepared before the body runs, so what one source
    // leaves in the engine cannot reach the next.
    void SetUp() override { vantle::prepareQmlEngine(engine_); }

    // Compiles `source` and creates its root object, which the caller owns. The result is null
    // when either step fails, so a test has to assert on it before reading properties. The URL
    // only gives the source a name in messages and a base for relative references; no file has to
    // exist there.
    std::unique_ptr<QObject> make(const QByteArray &source)
    {
        QQmlComponent component(&engine_);
        component.setData(source, QUrl(u"qrc:/test/Inline.qml"_s));
        std::unique_ptr<QObject> object(component.create());
        // The list is read after create(), so it covers compile errors as well as creation errors.
        // ADD_FAILURE does not return, so all of them are reported and the caller still gets its
        // null.
        for (const QQmlError &error : component.errors())
            ADD_FAILURE() << error.toString().toStdString();
        return object;
    }

    // Declared before the engine and so destroyed after it: warnings that come while the engine is
    // torn down are still caught.
    WarningGuard guard_;
    QQmlEngine engine_;
};

} // namespace

// Walks the QML files in the module's resource folder and takes one of two ways for each: a
// singleton is read through a small user object, and any other file is created, drawn and searched
// for text that is not plain. A new file is picked up by itself, but one with required properties
// also needs an entry in kInitialProperties.
TEST(QmlModule, EveryFileLoadsCleanlyWithPlainTextOnly)
{
    QQmlEngine engine;
    vantle::prepareQmlEngine(engine);
    QStringList files;
    for (QDirIterator it(u":/qt/qml/Vantle"_s, { u"*.qml"_s }, QDir::Files); it.hasNext();)
        files << it.next();
    // The iterator promises no order; sorting makes every run visit the files, and report
    // failures, in the same order.
    files.sort();
    // With no files the loop would check nothing and the test would pass, for example after a
    // change of the resource path.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        QFile text(file);
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        // The last part of the path is the key of the property table: ":/qt/qml/Vantle/Hero.qml"
        // gives "Hero.qml".
        const QString name = file.section(u'/', -1);
        // A search of the raw text, so these words inside a comment would also send a file down
        // the singleton branch.
        if (text.readAll().contains("pragma Singleton")) {
            // Reached the way its users reach it, which also shows that the module registered it as one.
            WarningGuard guard;
            // QML refuses to create a singleton type as an ordinary component, so a one-property
            // object is compiled that refers to it by name. The type name is the file name without
            // its last four characters, ".qml".
            QQmlComponent user(&engine);
            user.setData("import QtQml\nimport Vantle\nQtObject { property QtObject instance: "
                    + name.chopped(4).toUtf8() + " }",
                QUrl(u"qrc:/test/SingletonUser.qml"_s));
            std::unique_ptr<QObject> made(user.create());
            for (const QQmlError &error : user.errors())
                ADD_FAILURE() << error.toString().toStdString();
            ASSERT_NE(made, nullptr);
            EXPECT_NE(made->property("instance").value<QObject *>(), nullptr) << "not a singleton";
            // Deleted while the guard is still in scope, so a warning on destruction counts
            // against this file.
            made.reset();
            continue;
        }

        WarningGuard guard;
        // The path already starts with ":/", so putting "qrc" in front makes a full URL such as
        // "qrc:/qt/qml/Vantle/Hero.qml".
        QQmlComponent component(&engine, QUrl(u"qrc"_s + file));
        // Declared before `root`, so that even when an assertion leaves the test early the view is
        // destroyed before the state it is bound to.
        QObject owner;
        const auto initial = kInitialProperties.find(name);
        // Initial properties are set before creation completes, which is what satisfies a
        // `required property`; setting them afterwards would be too late. Files without an entry
        // are created bare, so a missing entry shows up as a creation error.
        std::unique_ptr<QObject> root(initial == kInitialProperties.end()
                ? component.create()
                : component.createWithInitialProperties(initial->second(&owner)));
        for (const QQmlError &error : component.errors())
            ADD_FAILURE() << error.toString().toStdString();
        ASSERT_NE(root, nullptr);
        // Work that was posted during creation runs now, and drawing follows, so warnings that
        // come later than creation still fall under this file's guard.
        QCoreApplication::processEvents();
        renderOffscreen(root.get());

        expectPlainTextUnder(root.get());
        root.reset();
    }
}

// A plain text search over the sources: `ToolTip.text` is found even in a comment, and so is
// `PlainToolTip.` when a dot follows the name, while `PlainToolTip {` passes.
TEST(QmlModule, NoFileUsesTheAttachedToolTip)
{
    // The attached tooltip shows its text as rich text; PlainToolTip is the module's own.
    for (QDirIterator it(u":/qt/qml/Vantle"_s, { u"*.qml"_s }, QDir::Files); it.hasNext();) {
        const QString file = it.next();
        QFile text(file);
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        EXPECT_FALSE(QString::fromUtf8(text.readAll()).contains(u"ToolTip."_s)) << file.toStdString();
    }
}

TEST_F(InlineQml, TextBindingsFollowTheLanguageSwitch)
{
    // `text`, `step`, `named` and `installed` are bindings that read L10n.current, so they are
    // evaluated again when it changes. `frozen` is assigned once on completion and has no binding
    // to follow.
    auto object = make(R"(
        import QtQuick
        import Vantle
        Text {
            property string frozen
            text: L10n.current.statusReady
            property string step: L10n.current.setupStep(3, 7)
            property string named: L10n.current.allowProjectNamed("shop")
            property string installed: L10n.current.extensionInstalled(["VS Code", "Cursor"])
            textFormat: Text.PlainText
            Component.onCompleted: frozen = L10n.current.statusReady
        })");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->property("text").toString(), u"READY"_s);
    EXPECT_EQ(object->property("step").toString(), u"STEP 3 OF 7"_s);
    EXPECT_EQ(object->property("named").toString(), u"Allow reading “shop”"_s);

    // No events are processed between the switch and the checks, so the bindings have to update
    // within this call.
    vantle::L10n::setCurrent(vantle::AppLanguage::portuguese);
    EXPECT_EQ(object->property("text").toString(), u"PRONTO"_s);
    EXPECT_EQ(object->property("step").toString(), u"PASSO 3 DE 7"_s);
    EXPECT_EQ(object->property("named").toString(), u"Permitir ler “shop”"_s);
    EXPECT_TRUE(
        object->property("installed").toString().startsWith(u"Extensão instalada no VS Code e Cursor."_s));
    // A value taken once keeps its language.
    EXPECT_EQ(object->property("frozen").toString(), u"READY"_s);
    // The language is shared by the whole process, so it is put back for the tests that run after
    // this one. The only ASSERT comes before the switch, so a failed expectation cannot skip this
    // line.
    vantle::L10n::setCurrent(vantle::AppLanguage::english);
    EXPECT_EQ(object->property("text").toString(), u"READY"_s);
}

TEST_F(InlineQml, ThemeSingletonServesThePaletteAndPixelFonts)
{
    // The item takes its colours and font from Theme by binding, so the values read back below
    // have gone through QML's own conversions.
    auto object = make(R"(
        import QtQuick
        import Vantle
        Text {
            text: "Ag"
            textFormat: Text.PlainText
            color: Theme.warn
            property color hairline: Theme.hairline
            font: Theme.font(11.5, Font.DemiBold)
        })");
    ASSERT_NE(object, nullptr);
    // QML keeps colours at 8 bits a channel.
    EXPECT_EQ(object->property("color").value<QColor>().rgba(), vantle::Theme::warn.rgba());
    EXPECT_EQ(object->property("hairline").value<QColor>().rgba(), vantle::Theme::hairline.rgba());
    const QFont font = object->property("font").value<QFont>();
    const qreal dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    // The font carries points while the theme is asked for pixels, so the size is converted back
    // with the screen's rounded DPI. At 96 DPI, 11.5 pixels are 8.625 points, and 8.625 * 96 / 72
    // is 11.5 again.
    EXPECT_NEAR(font.pointSizeF() * dpi / 72.0, 11.5, 1e-9);
    EXPECT_EQ(font.weight(), QFont::DemiBold);
}
