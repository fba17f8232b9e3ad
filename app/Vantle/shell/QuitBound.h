#pragma once
// How long a quitting app may still hold the instance lock, from its panel hiding to its end: the
// speech thread's grace, one stop grace for all backend children at once (they get SIGTERM
// together), the wait after SIGKILL, and room for the rest of the teardown on a loaded machine.
// A second start that finds the holder quitting waits this long for the lock.

#include "speech/SpeechBounds.h"

#include <NuboCore/BackendProcess.h>

#include <chrono>

namespace QuitBound {

// The panel, the editor bridge's thread and the application object after the backend's stop.
inline constexpr std::chrono::milliseconds kTeardownMargin { 4000 };

constexpr std::chrono::milliseconds total()
{
    constexpr SpeechBounds speech {};
    constexpr nubo::BackendProcess::Timing backend {};
    return speech.shutdownGrace + backend.stopGrace + backend.killWait + kTeardownMargin;
}

} // namespace QuitBound
