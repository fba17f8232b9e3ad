#pragma once

#include "state/Phase.h"

namespace vantle::OrbCadence {

// When the orb draws a new frame.
enum class Cadence {
    // Never: its window is not exposed, or motion is reduced outside a live conversation.
    none,
    // Once per display frame: the arcs turn, the spokes wave or the levels move the picture.
    everyFrame,
    // Only the breath moves the picture: a frame when some point has moved far enough.
    breath,
};

Cadence cadenceOf(OrbMode mode, bool reduceMotion, bool exposed);

// How far, in device pixels, the point of the picture that moves most travels while the breath
// goes from 0 to 1, for the orb of `mode` in a width × height area at `pixelRatio`. Only the modes
// of the breath cadence have such a bound (their picture is linear in the breath); others give
// infinity.
double breathReach(OrbMode mode, double width, double height, double pixelRatio);

// The moment after `drawn` at which, with `reach` from breathReach(), some point of the picture
// would have moved `step` device pixels from where the frame drawn at `drawn` shows it; infinity
// when the breath never takes any point that far, and for a reach that is not a finite number
// (the modes that draw every frame have no breath frames). Times are the orb's clock in seconds.
inline constexpr double kBreathStep = 0.1;
double nextBreathFrame(double drawn, double reach, double step = kBreathStep);

} // namespace vantle::OrbCadence
