#include "audio/AudioSelfTest.h"
#include "screen/OverlaySelfTest.h"

#include <cstdio>

int main(int argc, char **argv)
{
    // The self-tests must run before any GUI application exists: they pick their own platform.
    // With several switches only the first of this order runs (the UI self-test goes first).
    if (const auto status = OverlaySelfTest::runFromCommandLine(argc, argv))
        return *status;
    if (const auto status = AudioSelfTest::runFromCommandLine(argc, argv))
        return *status;

    // Until the panel and the application state exist there is nothing to show; say so rather
    // than sit without a window.
    std::fputs(
        "vantle: the panel is not built yet; available: --audio-selftest, --overlay-selftest\n", stderr);
    return 2;
}
