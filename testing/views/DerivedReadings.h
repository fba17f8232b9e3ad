#pragma once
// What the application state derives from its phase, for view tests that set a fake state the way
// the real one would show a phase.

#include "state/Phase.h"

#include <QString>

#include <array>

namespace vantle::views_testing {

// The orb mode of a phase with no consultation running.
inline OrbMode orbModeOf(PhaseKind kind)
{
    return orbModeFor(kind, false);
}

// What the talk button shows and allows in each phase, with and without a backend client.
struct TalkButtonRow
{
    Phase phase;
    bool enabledWithClient = false;
    bool enabledWithout = false;
    bool mic = false; // the microphone over the orb
    bool ends = false; // the end texts rather than the talk texts
};

inline const std::array<TalkButtonRow, 8> &talkButtonTable()
{
    static const std::array<TalkButtonRow, 8> rows { {
        { Phase::of(PhaseKind::Starting), false, false, false, false },
        { Phase::of(PhaseKind::NeedsAPIKey), false, false, false, false },
        { Phase::of(PhaseKind::Idle), true, false, true, false },
        { Phase::of(PhaseKind::Listening), true, true, false, true },
        { Phase::of(PhaseKind::Thinking), false, false, false, false },
        { Phase::of(PhaseKind::Speaking), true, false, false, false },
        { Phase::of(PhaseKind::Live), true, false, false, true },
        { Phase::failed(QStringLiteral("Could not start the nubo's backend.")), true, false, false, false },
    } };
    return rows;
}

} // namespace vantle::views_testing
