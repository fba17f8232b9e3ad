// test-label: qt
#include "views/PromptFit.h"
#include "theme/Theme.h"

#include <QFontMetricsF>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using vantle::PromptFit;
namespace Theme = vantle::Theme;

namespace {

const QString kLong = u"•••••••• guardada. Pega otra para reemplazarla"_s;

double advance(const QString &text, double pixels, bool mono)
{
    return QFontMetricsF(mono ? Theme::monoFont(pixels) : Theme::font(pixels)).horizontalAdvance(text);
}

} // namespace

TEST(PromptFit, TheLargestSizeThatFitsOnOneLineDownToTheSmallest)
{
    for (bool mono : { false, true }) {
        SCOPED_TRACE(mono ? "fixed-width" : "proportional");
        const QFont font = mono ? Theme::monoFont(12.5) : Theme::font(12.5);
        const double whole = advance(kLong, 12.5, mono);
        const double atSmallest = advance(kLong, 10, mono);

        // Room enough: the field's own size.
        EXPECT_EQ(PromptFit::fit(kLong, font, 12.5, whole + 1, 10), (PromptFit::Fit { 12.5, false }));
        EXPECT_EQ(PromptFit::fit(u"sk-…"_s, font, 12.5, 40, 10), (PromptFit::Fit { 12.5, false }));

        // Less room: a quarter-pixel size that fits, and the next one up does not.
        const double room = (whole + atSmallest) / 2;
        const PromptFit::Fit smaller = PromptFit::fit(kLong, font, 12.5, room, 10);
        EXPECT_FALSE(smaller.wraps);
        EXPECT_LT(smaller.pixels, 12.5);
        EXPECT_GE(smaller.pixels, 10);
        EXPECT_LE(advance(kLong, smaller.pixels, mono), room);
        EXPECT_GT(advance(kLong, smaller.pixels + PromptFit::kStepPixels, mono), room);

        // Not even the smallest fits: the smallest, on wrapped lines. Exactly the smallest's width is
        // room enough (hinted sizes a step apart may share that width).
        EXPECT_EQ(PromptFit::fit(kLong, font, 12.5, atSmallest - 1, 10), (PromptFit::Fit { 10, true }));
        const PromptFit::Fit justRoom = PromptFit::fit(kLong, font, 12.5, atSmallest, 10);
        EXPECT_FALSE(justRoom.wraps);
        EXPECT_LE(advance(kLong, justRoom.pixels, mono), atSmallest);
    }
    // No text or no size: nothing to fit; a minimum above the size is the size.
    EXPECT_EQ(PromptFit::fit(QString(), Theme::font(12.5), 12.5, 0, 10), (PromptFit::Fit { 12.5, false }));
    EXPECT_EQ(PromptFit::fit(kLong, Theme::font(12.5), 0, 100, 10), (PromptFit::Fit { 0, false }));
    EXPECT_EQ(PromptFit::fit(kLong, Theme::font(9), 9, 1, 10), (PromptFit::Fit { 9, true }));
}

TEST(PromptFit, AnInputChangeRefitsAndNotifiesOnlyWhenTheFitChanges)
{
    PromptFit fit;
    QSignalSpy changed(&fit, &PromptFit::fitChanged);
    fit.setFont(Theme::font(12.5));
    fit.setPixels(12.5);
    fit.setWidth(1000);
    fit.setText(kLong);
    EXPECT_EQ(fit.fittedPixels(), 12.5);
    const int before = int(changed.count());
    fit.setWidth(999); // still room: the same fit
    EXPECT_EQ(changed.count(), before);
    const double room = advance(kLong, 11, false);
    fit.setWidth(room);
    EXPECT_LT(fit.fittedPixels(), 12.5);
    EXPECT_LE(advance(kLong, fit.fittedPixels(), false), room);
    EXPECT_FALSE(fit.wraps());
    EXPECT_EQ(changed.count(), before + 1);
    fit.setWidth(20);
    EXPECT_TRUE(fit.wraps());
    EXPECT_EQ(fit.fittedPixels(), PromptFit::kDefaultMinimumPixels);
}
