/*
 * Drives a TipDelay through timelines of explicit times, so no test sleeps or depends on a real
 * clock. Each step may change whether the tip is wanted, then reads both whether it is shown and
 * how long is left to wait.
 */
#include "views/rules/TipDelay.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using vantle::TipDelay;
using namespace std::chrono_literals;

namespace {

// At `at`, the area becomes wanted or not (when `wanted` is given), then the tip is looked at.
struct Step
{
    // Counted from the start of the row, not from the step before.
    std::chrono::milliseconds at;
    std::optional<bool> wanted;
    bool shown;
    // Empty when there is nothing to wait for: the tip is not wanted or is already shown.
    std::optional<std::chrono::milliseconds> wait;
};

} // namespace

TEST(TipDelay, ShowsOnlyAfterAWholeDelayWantedWithoutABreak)
{
    struct Row
    {
        const char *name;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        { "never wanted",
            { { 0ms, std::nullopt, false, std::nullopt }, { 900ms, std::nullopt, false, std::nullopt } } },
        { "wanted: shows when the delay runs out",
            { { 100ms, true, false, 500ms }, { 599ms, std::nullopt, false, 1ms },
                { 600ms, std::nullopt, true, std::nullopt } } },
        { "no longer wanted: hidden at once",
            { { 0ms, true, false, 500ms }, { 700ms, std::nullopt, true, std::nullopt },
                { 701ms, false, false, std::nullopt } } },
        { "a break starts the delay afresh",
            { { 0ms, true, false, 500ms }, { 400ms, false, false, std::nullopt },
                { 450ms, true, false, 500ms }, { 900ms, std::nullopt, false, 50ms },
                { 950ms, std::nullopt, true, std::nullopt } } },
        { "wanted again while wanted keeps the start",
            { { 0ms, true, false, 500ms }, { 300ms, true, false, 200ms },
                { 500ms, std::nullopt, true, std::nullopt } } },
    };
    // In the break row the delay restarts at 450, so 50 ms remain at 900 and the tip shows at 950;
    // counting from the first start would show it at 500.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TipDelay delay(500ms);
        for (const Step &step : row.steps) {
            SCOPED_TRACE(step.at.count());
            if (step.wanted)
                delay.setWanted(*step.wanted, step.at);
            EXPECT_EQ(delay.shownAt(step.at), step.shown);
            EXPECT_EQ(delay.waitAt(step.at), step.wait);
        }
    }
}
