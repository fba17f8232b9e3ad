#pragma once
// What the application state derives from its phase, for view tests that set a fake state the way
// the real one would show a phase.

#include "state/Phase.h"

namespace vantle::views_testing {

// The orb mode of a phase with no consultation running.
inline OrbMode orbModeOf(PhaseKind kind)
{
    switch (kind) {
    case PhaseKind::Starting:
        return OrbMode::Booting;
    case PhaseKind::NeedsAPIKey:
    case PhaseKind::Failed:
        return OrbMode::NeedsAttention;
    case PhaseKind::Idle:
        return OrbMode::Idle;
    case PhaseKind::Listening:
    case PhaseKind::Speaking:
        return OrbMode::Speaking;
    case PhaseKind::Thinking:
        return OrbMode::Thinking;
    case PhaseKind::Live:
        return OrbMode::Live;
    }
    return OrbMode::Idle;
}

// Whether talking is allowed in a phase, with or without a backend client (not a preview state).
inline bool canTalkIn(PhaseKind kind, bool client)
{
    switch (kind) {
    case PhaseKind::Starting:
    case PhaseKind::NeedsAPIKey:
    case PhaseKind::Listening:
    case PhaseKind::Thinking:
        return false;
    default:
        return client;
    }
}

} // namespace vantle::views_testing
