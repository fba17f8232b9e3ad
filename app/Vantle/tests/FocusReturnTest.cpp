// test-label: qt
// Giving the keyboard back to the panel after the window over it closed.
#include "views/FocusReturn.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using vantle::FocusReturn;
using namespace std::chrono_literals;

TEST(FocusReturn, AsksUntilThePanelHasTheFocusAtMostTenTimes)
{
    struct Row
    {
        const char *name;
        FocusReturn::Look look;
        bool asks;
    };
    const Row rows[] = {
        { "the first look asks even when the panel counts as active", { 0, true, true, false }, true },
        { "not yet active", { 3, false, true, false }, true },
        { "active after asking: done", { 1, true, true, false }, false },
        { "the window over it showed again", { 2, false, true, true }, false },
        { "the panel is hidden", { 2, false, false, false }, false },
        { "the last try", { 9, false, true, false }, true },
        { "ten tries made", { 10, false, true, false }, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FocusReturn::asksAt(row.look), row.asks);
    }
}

TEST(FocusReturn, GivesTheFocusBackOnlyToAPanelThatHadIt)
{
    QWindow panel;
    panel.resize(200, 200);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QWindow over;
    over.resize(100, 100);
    FocusReturn back;
    back.setPanel(&panel);
    back.setOver(&over);
    back.setInterval(5ms);

    // `holder` has the keyboard; the window over the panel shows and closes with it: whether the
    // panel then asks for it back.
    const auto asksAfterASheetOver = [&](QWindow &holder) {
        holder.show();
        holder.requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&holder));
        back.remember();
        over.show();
        over.requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&over));
        over.hide();
        back.giveBack();
        return back.isAsking();
    };

    QWindow other;
    other.resize(100, 100);
    EXPECT_FALSE(asksAfterASheetOver(other)) << "another window had the keyboard";
    EXPECT_TRUE(asksAfterASheetOver(panel));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !back.isAsking(); }, 2000));
    EXPECT_TRUE(panel.isActive());

    // The next close without a new showing gives nothing back.
    back.giveBack();
    EXPECT_FALSE(back.isAsking());
}
