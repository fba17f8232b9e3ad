#pragma once

#include <functional>

namespace vantle {

// The orb's drawing time: seconds since 2001-01-01 00:00:00 UTC as a raw double, never wrapped or
// taken relative to when the orb appeared, so every orb on screen moves in step.
using OrbClock = std::function<double()>;

double orbTimeNow();

} // namespace vantle
