#include "shell/ShellStart.h"

#include <gtest/gtest.h>

TEST(ShellStart, AsksForXcbOnlyWhenNothingIsAskedAndADisplayIsThere)
{
    struct Row
    {
        const char *requested;
        const char *display;
        const char *chosen;
    };
    const Row rows[] = {
        { "", ":0", "xcb" },
        { "", "", "" },
        { "offscreen", ":0", "" },
        { "wayland", ":1", "" },
        { "xcb", "", "" },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.requested) + " / " + row.display);
        EXPECT_EQ(ShellStart::chosenPlatform(row.requested, row.display), QByteArray(row.chosen));
    }
}
