#pragma once

#include "state/Phase.h"
#include "text/AppLanguage.h"

#include <QColor>
#include <QString>

namespace vantle {

// How loud the status is: quiet, active, or asking for the learner's attention.
enum class StatusTone { Muted, Accent, Warn };

struct Status
{
    QString word;
    StatusTone tone = StatusTone::Muted;
    // The talk action would end something (dictation or a live conversation) rather than start it.
    bool inConversation = false;

    bool operator==(const Status &) const = default;
};

// The status word of `phase` in `language`'s table (a failure's message is never part of it).
Status statusFor(const Phase &phase, AppLanguage language);
// What the status word stands for when it alone says too little: a failure's message; else empty.
QString statusHelp(const Phase &phase);

// The one place a tone becomes a palette colour: the status dot's colour.
QColor toneColour(StatusTone tone);
// The status word's colour: textSecondary for a quiet status, the tone's colour otherwise.
QColor statusWordColour(StatusTone tone);

} // namespace vantle
