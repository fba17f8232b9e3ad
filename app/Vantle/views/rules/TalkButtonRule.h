#pragma once

#include "state/Phase.h"
#include "text/AppLanguage.h"

#include <QString>

namespace vantle {

struct TalkButton
{
    bool enabled = false;
    bool showMic = false; // the microphone glyph over the orb
    QString help; // tooltip
    QString label; // accessible name
    bool operator==(const TalkButton &) const = default;
};

// The talk button of a phase: pressable when talking is allowed, and during a dictation (which a
// press ends); the glyph whenever the orb is idle, enabled or not; talk or end texts by whether a
// conversation is open, from the table of `language`.
TalkButton talkButton(const Phase &phase, bool canTalk, OrbMode orbMode, AppLanguage language);

} // namespace vantle
