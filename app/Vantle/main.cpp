#include "audio/AudioSelfTest.h"
#include "screen/OverlaySelfTest.h"
#include "shell/AppMain.h"
#include "shell/UISelfTest.h"

int main(int argc, char **argv)
{
    // The self-tests run before any application object exists: they pick their own platform. With
    // several switches only the first of this order runs.
    if (const auto status = UISelfTest::runFromCommandLine(argc, argv))
        return *status;
    if (const auto status = OverlaySelfTest::runFromCommandLine(argc, argv))
        return *status;
    if (const auto status = AudioSelfTest::runFromCommandLine(argc, argv))
        return *status;
    return AppMain::run(argc, argv);
}
