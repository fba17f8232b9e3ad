// test-label: qt
// The self-test's eight panels built in process as its run builds them: what each scene's item tree
// shows, and the pictures taken of them.
#include "ViewHarness.h"
#include "shell/UISelfTest.h"
#include "state/SettingsStore.h"
#include "theme/Theme.h"
#include "views/orb/OrbItem.h"

#include <QDir>
#include <QQuickItem>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace vantle;
using namespace vantle::views_testing;

namespace {

// The tests use the result directly as pixel positions in a scene's picture, which requires one
// picture pixel per scene unit.
QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The shown item named `name` under `root`, or null.
QQuickItem *shownItem(QObject *root, const QString &name)
{
    for (QObject *object : objectsUnder(root)) {
        auto *item = qobject_cast<QQuickItem *>(object);
        if (item && object->objectName() == name && item->isVisible())
            return item;
    }
    return nullptr;
}

// An item that is absent or hidden gives a marker with its name, so a failed comparison says what
// was missing instead of crashing on null.
QString textOf(QObject *root, const QString &name)
{
    QQuickItem *item = shownItem(root, name);
    return item ? item->property("text").toString() : u"<not shown: %1>"_s.arg(name);
}

// One scene staged as the run stages it, settled and captured. Every Qt warning fails the test.
struct Scene
{
    // Declared first, so it is constructed before the stage and destroyed after it, and warnings
    // during staging and teardown count too.
    WarningGuard warnings;
    UISelfTest::Stage stage;
    QImage picture;

    // Numbers start at 1 while the scene list starts at 0. The picture is taken only after
    // settling, and the conversion to RGB32 makes its pixels opaque for the colour checks.
    Scene(int number, const SettingsStore &stored, const QString &folder)
    {
        const UISelfTest::Scene &entry = UISelfTest::scenes().at(std::size_t(number - 1));
        stage = UISelfTest::stage(entry, stored, folder);
        UISelfTest::settle(stage, entry, UISelfTest::Options {});
        picture = UISelfTest::capture(stage).convertToFormat(QImage::Format_RGB32);
    }
    QQuickItem *root() const { return stage.panel->frameItem(); }
};

// The learner's own values, which no scene may show or change.
std::shared_ptr<MemorySettingsStore> storedSettings()
{
    // The values are chosen to clash with the scenes: Spanish against English texts, setup
    // complete against the setup scenes, compact against the full-size ones. A stored value
    // leaking into a scene would therefore show.
    auto stored = std::make_shared<MemorySettingsStore>();
    stored->setValue(u"spokenLanguage"_s, u"es-ES"_s);
    stored->setValue(u"setupComplete"_s, true);
    stored->setValue(u"compactPanel"_s, true);
    stored->setValue(u"shareScreen"_s, false);
    stored->setValue(u"learnerLevel"_s, u"advanced"_s);
    return stored;
}

// Greys have hue -1 and are refused, as are pale colours. The accent's hue is about 189, so the
// accepted range is 177 to 201 and the plain difference is enough; an accent near 0 would need the
// wrap at 360 handled.
bool inAccentHue(const QColor &colour)
{
    const int hue = colour.hsvHue();
    const int wanted = Theme::accent.hsvHue();
    return colour.hsvSaturation() > 60 && hue >= 0 && std::abs(hue - wanted) <= 12;
}

} // namespace

TEST(UISelfTestScenes, EachPanelShowsItsSceneInPlainTextAndNothingCutShort)
{
    QTemporaryDir folder;
    const auto stored = storedSettings();
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        // The scene is given a subfolder that does not exist, so even creating it would make the
        // check for an empty folder fail at the end.
        Scene scene(n, *stored, folder.path() + u"/Vantle"_s);
        ASSERT_NE(scene.root(), nullptr);
        const bool compact = n == 4 || n == 5;
        EXPECT_EQ(scene.picture.size(), compact ? QSize(60, 136) : QSize(340, 560));
        expectPlainTextUnder(scene.root());
        for (QObject *object : objectsUnder(scene.root())) {
            auto *item = qobject_cast<QQuickItem *>(object);
            // Items without a truncated property yield an invalid value, which reads as false, so
            // only texts that report being cut are caught.
            if (item && item->isVisible() && object->property("truncated").toBool()) {
                ADD_FAILURE() << "cut short: " << object->objectName().toStdString() << " \""
                              << object->property("text").toString().toStdString() << "\"";
            }
        }
        if (!compact) {
            // The setup section belongs to scenes 6 to 8 and must be absent from the other
            // full-size ones; compact panels are not asked.
            EXPECT_EQ(shownItem(scene.root(), u"setupSection"_s) != nullptr, n >= 6);
        }
        switch (n) {
        case 2:
            EXPECT_EQ(textOf(scene.root(), u"statusWord"_s), u"READY"_s);
            break;
        case 3:
            EXPECT_EQ(textOf(scene.root(), u"barPath"_s), u"src/services/cart.py"_s);
            EXPECT_EQ(textOf(scene.root(), u"noticeText"_s), u"Not found in the project: routes.py."_s);
            break;
        case 6:
        case 7:
        case 8:
            // Scene 6 is step 1, so scene 8 reads "STEP 3 OF 7".
            EXPECT_EQ(textOf(scene.root(), u"stepCounter"_s), u"STEP %1 OF 7"_s.arg(n - 5));
            break;
        default:
            break;
        }
        if (n == 8) {
            // The key field must be empty with its prompt showing; the prompt is searched for
            // under the field itself, so one elsewhere in the panel would not count.
            QQuickItem *field = shownItem(scene.root(), u"keyField"_s);
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->property("length").toInt(), 0);
            EXPECT_EQ(textOf(field, u"secureFieldPrompt"_s), u"sk-…"_s);
        }
    }
    // Staging may read the learner's settings but must not write the scene's own values back into
    // them.
    EXPECT_EQ(stored->value(u"spokenLanguage"_s), QVariant(u"es-ES"_s));
    EXPECT_EQ(stored->value(u"compactPanel"_s), QVariant(true));
    EXPECT_EQ(stored->value(u"learnerLevel"_s), QVariant(u"advanced"_s));
    EXPECT_TRUE(QDir(folder.path()).isEmpty()) << "staging a scene writes nothing";
}

TEST(UISelfTestScenes, ThePicturesShowTheOrbTheProgressAndTheProposedEdit)
{
    QTemporaryDir folder;
    const auto stored = storedSettings();
    // One full-size and one compact scene, as the orb has to appear in both layouts.
    for (const int n : { 1, 4 }) {
        SCOPED_TRACE(n);
        Scene scene(n, *stored, folder.path());
        QQuickItem *orb = nullptr;
        for (QObject *object : objectsUnder(scene.root())) {
            if (auto *found = qobject_cast<OrbItem *>(object))
                orb = found;
        }
        ASSERT_NE(orb, nullptr);
        // The centre of the orb is judged by hue and not by exact colour, which leaves its
        // brightness free.
        const QColor centre = scene.picture.pixelColor(sceneRect(orb).center().toPoint());
        EXPECT_TRUE(inAccentHue(centre)) << centre.name().toStdString();
    }
    for (const int n : { 6, 7, 8 }) {
        SCOPED_TRACE(n);
        Scene scene(n, *stored, folder.path());
        std::vector<bool> lit;
        for (int i = 0; i < 7; ++i) {
            QQuickItem *capsule = shownItem(scene.root(), u"capsule%1"_s.arg(i));
            ASSERT_NE(capsule, nullptr);
            // A capsule counts as lit when its middle pixel is within a distance of 3 from the
            // accent.
            lit.push_back(distance(scene.picture.pixelColor(sceneRect(capsule).center().toPoint()), Theme::accent) <= 3);
        }
        std::vector<bool> wanted(7, false);
        // The first n - 5 capsules are lit, so scene 7 expects two lit and five dark; comparing
        // whole vectors also catches the right number in the wrong places.
        std::fill_n(wanted.begin(), n - 5, true);
        EXPECT_EQ(lit, wanted);
    }
    {
        SCOPED_TRACE(3);
        Scene scene(3, *stored, folder.path());
        QQuickItem *bar = shownItem(scene.root(), u"pendingEditBar"_s);
        QQuickItem *strip = shownItem(scene.root(), u"noticeStrip"_s);
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(strip, nullptr);
        const QRectF band = sceneRect(bar);
        const QRectF notice = sceneRect(strip);
        // Equal edges mean neither a gap nor an overlap between the two.
        EXPECT_EQ(band.bottom(), notice.top()) << "the bar stands directly above the strip";
        // Left of the bar's content, just above its lower edge; then just inside the strip.
        const QPoint inBand(int(band.left()) + 4, int(band.bottom()) - 3);
        const QPoint inStrip(int(notice.left()) + 4, int(notice.top()) + 4);
        // The bar is a 6 per cent accent tint over the base. In green that is 0.06 * 0.88 + 0.94 *
        // 0.055, about 0.105 against 0.055 for the bare base, so a missing tint would be some 13
        // levels of 255 off.
        expectColour(scene.picture.pixelColor(inBand), over(Theme::accent, 0.06, Theme::base), 3);
        expectColour(scene.picture.pixelColor(inStrip), Theme::raised, 3);
    }
}
