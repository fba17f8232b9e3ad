// test-label: qt
#include "ViewHarness.h"
#include "theme/QmlModule.h"
#include "theme/Theme.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;
namespace Theme = vantle::Theme;
using vantle::views_testing::distance;
using vantle::views_testing::expectColour;
using vantle::views_testing::over;

namespace {

class InstrumentButtonRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vantle::prepareQmlEngine(engine_);
        QQmlComponent component(&engine_);
        component.setData(R"(
            import QtQuick
            import QtQuick.Window
            import Vantle
            Window {
                width: 480; height: 120; visible: true; color: Theme.base
                property Item outlined: outlinedButton
                property Item pressed: pressedButton
                property Item filled: filledButton
                property Item disabled: disabledButton
                Row {
                    x: 10; y: 10; spacing: 20
                    InstrumentButton { id: outlinedButton; text: "Ignore"; tint: Theme.warn }
                    InstrumentButton { id: pressedButton; text: "Ignore"; tint: Theme.warn }
                    InstrumentButton { id: filledButton; text: "Apply"; tint: Theme.accent; filled: true }
                    InstrumentButton {
                        id: disabledButton; text: "Apply"; tint: Theme.accent; filled: true; enabled: false
                    }
                }
            })",
            QUrl(u"qrc:/test/Buttons.qml"_s));
        window_.reset(qobject_cast<QQuickWindow *>(component.create()));
        for (const QQmlError &error : component.errors())
            ADD_FAILURE() << error.toString().toStdString();
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    QQuickItem *button(const char *name) { return window_->property(name).value<QQuickItem *>(); }

    QRect rectOf(QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    }

    QImage grab() { return window_->grabWindow().convertToFormat(QImage::Format_RGB32); }

    // Background just inside the left padding, border on the left edge, both at mid-height.
    QColor backgroundOf(const QImage &image, QQuickItem *item)
    {
        const QRect r = rectOf(item);
        return image.pixelColor(r.left() + 4, r.center().y());
    }
    QColor borderOf(const QImage &image, QQuickItem *item)
    {
        const QRect r = rectOf(item);
        return image.pixelColor(r.left(), r.center().y());
    }
    // The label pixel nearest to `wanted` (glyph cores reach the full text colour).
    int labelDistance(const QImage &image, QQuickItem *item, const QColor &wanted)
    {
        const QRect r = rectOf(item).adjusted(10, 5, -10, -5);
        int best = 255;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                best = std::min(best, distance(image.pixelColor(x, y), wanted));
        return best;
    }

    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
};

constexpr int kFlatTolerance = 3;
constexpr int kGlyphTolerance = 24;

} // namespace

TEST_F(InstrumentButtonRender, OutlinedIsTintedAtTenPercentWithAnOutline)
{
    QQuickItem *outlined = button("outlined");
    ASSERT_NE(outlined, nullptr);
    const QImage image = grab();
    const QColor background = over(Theme::warn, 0.10, Theme::base);
    expectColour(backgroundOf(image, outlined), background, kFlatTolerance);
    const QColor border = over(Theme::warn, 0.45, Theme::base);
    expectColour(borderOf(image, outlined), border, kFlatTolerance);
    EXPECT_LE(labelDistance(image, outlined, Theme::warn), kGlyphTolerance);
    EXPECT_EQ(outlined->property("padding").toReal(), 0); // the four paddings below are the rule
    EXPECT_EQ(outlined->property("leftPadding").toReal(), 10);
    EXPECT_EQ(outlined->property("topPadding").toReal(), 5);
}

TEST_F(InstrumentButtonRender, PressedOutlinedRisesToTwentyTwoPercent)
{
    QQuickItem *pressed = button("pressed");
    ASSERT_NE(pressed, nullptr);
    const QPoint centre = rectOf(pressed).center();
    QTest::mousePress(window_.get(), Qt::LeftButton, {}, centre);
    const QImage image = grab();
    QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, centre);

    const QColor background = over(Theme::warn, 0.22, Theme::base);
    expectColour(backgroundOf(image, pressed), background, kFlatTolerance);
    const QColor border = over(Theme::warn, 0.45, Theme::base);
    expectColour(borderOf(image, pressed), border, kFlatTolerance);
    EXPECT_LE(labelDistance(image, pressed, Theme::warn), kGlyphTolerance);
    // Released, it is back to the resting tint.
    expectColour(backgroundOf(grab(), pressed), over(Theme::warn, 0.10, Theme::base), kFlatTolerance);
}

TEST_F(InstrumentButtonRender, FilledIsSolidWithBaseTextAndNoBorder)
{
    QQuickItem *filled = button("filled");
    ASSERT_NE(filled, nullptr);
    const QImage image = grab();
    expectColour(backgroundOf(image, filled), Theme::accent, kFlatTolerance);
    expectColour(borderOf(image, filled), Theme::accent, kFlatTolerance);
    EXPECT_LE(labelDistance(image, filled, Theme::base), kGlyphTolerance);

    // A filled button shows no change while pressed.
    const QPoint centre = rectOf(filled).center();
    QTest::mousePress(window_.get(), Qt::LeftButton, {}, centre);
    const QImage pressed = grab();
    QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, centre);
    expectColour(backgroundOf(pressed, filled), Theme::accent, kFlatTolerance);
}

TEST_F(InstrumentButtonRender, DisabledIsTheWholeButtonAtFortyPercent)
{
    QQuickItem *disabled = button("disabled");
    ASSERT_NE(disabled, nullptr);
    const QImage image = grab();
    const QColor background = over(Theme::accent, 0.4, Theme::base);
    expectColour(backgroundOf(image, disabled), background, kFlatTolerance);
    // Composited as one layer, the base-coloured label fades into the base window behind it.
    EXPECT_LE(labelDistance(image, disabled, Theme::base), kGlyphTolerance);
}
