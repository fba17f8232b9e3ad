/*
 * Checks two start-up choices of ShellStart against tables of rows: which platform name to ask
 * for, and whether to draw the scene graph in software. Both functions get their inputs as
 * arguments, so the rows need no environment variables, and the renderer comes through a callback
 * that lets the test count how often it is asked for.
 */
#include "shell/ShellStart.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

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
    // An empty result means that no platform is asked for: with ":0" an empty request gives "xcb",
    // but "offscreen" gives "".
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.requested) + " / " + row.display);
        EXPECT_EQ(ShellStart::chosenPlatform(row.requested, row.display), QByteArray(row.chosen));
    }
}

TEST(ShellStart, SoftwareSceneGraphWhereOpenGLWouldBeDrawnBySoftwareUnlessTheUserChose)
{
    struct Row
    {
        const char *quickBackend;
        const char *rhiBackend;
        std::optional<const char *> renderer; // none: no OpenGL context
        bool software;
    };
    // The renderer decides only while both backends are empty. In the AMD row LLVM appears among
    // the driver details of a hardware renderer, so matching on "LLVM" alone would fail it. A
    // missing context counts as software, an empty name does not.
    const Row rows[] = {
        { "", "", "llvmpipe (LLVM 15.0.6, 256 bits)", true },
        { "", "", "softpipe", true },
        { "", "", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
        { "", "", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false },
        { "", "", std::nullopt, true },
        { "", "", "", false },
        { "software", "", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
        { "software", "", "llvmpipe (LLVM 15.0.6, 256 bits)", false },
        { "", "opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", false },
        { "", "opengl", std::nullopt, false },
        { "rhi", "", "softpipe", false },
        { "", "vulkan", std::nullopt, false },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.quickBackend) + " / " + row.rhiBackend + " / " + row.renderer.value_or("no OpenGL"));
        int asked = 0;
        const auto renderer = [&]() -> std::optional<QByteArray> {
            ++asked;
            if (!row.renderer)
                return std::nullopt;
            return QByteArray(*row.renderer);
        };
        EXPECT_EQ(ShellStart::softwareSceneGraph(row.quickBackend, row.rhiBackend, renderer), row.software);
        // A choice of the user's costs no OpenGL context.
        const bool userChose = *row.quickBackend || *row.rhiBackend;
        // Without a choice the count must be exactly one, so asking twice fails the row too.
        EXPECT_EQ(asked, userChose ? 0 : 1);
    }
}
