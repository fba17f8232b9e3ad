#pragma once

#include "state/Phase.h"

namespace vantle {

// Whether the talk action now ends something (a dictation or a live conversation) rather than
// starting one.
inline bool inConversation(PhaseKind kind)
{
    return kind == PhaseKind::Listening || kind == PhaseKind::Live;
}

} // namespace vantle
