#include "shell/KeyRepeat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(KeyRepeat, OnlyRealPressesCount)
{
    struct Step
    {
        bool press;
        uint32_t time;
        bool counts; // for presses
    };
    struct Row
    {
        const char *name;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        { "press and release", { { true, 100, true }, { false, 180, false } } },
        { "two quick presses",
            { { true, 100, true }, { false, 150, false }, { true, 200, true }, { false, 260, false } } },
        { "held, detectable repeat: presses without releases",
            { { true, 100, true }, { true, 600, false }, { true, 630, false }, { false, 700, false },
                { true, 900, true } } },
        { "held, plain repeat: release and press at one time",
            { { true, 100, true }, { false, 600, false }, { true, 600, false }, { false, 630, false },
                { true, 630, false }, { false, 700, false }, { true, 900, true } } },
        { "a first press at time 0", { { true, 0, true } } },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        KeyRepeat repeat;
        int index = 0;
        for (const Step &step : row.steps) {
            SCOPED_TRACE(index++);
            if (step.press)
                EXPECT_EQ(repeat.press(step.time), step.counts);
            else
                repeat.release(step.time);
        }
    }
}
