// A second start against the quit it may meet, from the constants the app runs with.
#include "shell/QuitBound.h"
#include "shell/SingleInstance.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(QuitBound, ASecondStartWaitsForAQuittingHolderLongerThanTheQuitCanTake)
{
    const SingleInstance::Options waits;
    const SpeechBounds speech;
    const nubo::BackendProcess::Timing backend;
    // The quit: the speech thread's grace, then one grace and one kill wait for all children.
    const auto stops = speech.shutdownGrace + backend.stopGrace + backend.killWait;
    EXPECT_GE(waits.quittingWait, stops + 2s) << "room for the teardown around the stops";
    // A holder that listens and never answers is not waited for so long.
    EXPECT_LT(waits.lockWait, waits.quittingWait);
}
