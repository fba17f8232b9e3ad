/*
 * Maps a phase to a status word, a tone and a conversation flag, and a tone to its colours. The
 * word comes from the language table, while a failure's own message is given out by statusHelp().
 */
#include "views/rules/StatusRules.h"

#include "text/Strings.h"
#include "theme/Theme.h"

namespace vantle {

Status statusFor(const Phase &phase, AppLanguage language)
{
    const Strings &text = Strings::forLanguage(language);
    switch (phase.kind) {
    case PhaseKind::Starting:
        return { text.statusStarting, StatusTone::Muted, false };
    case PhaseKind::NeedsAPIKey:
        return { text.statusNoKeys, StatusTone::Warn, false };
    case PhaseKind::Idle:
        return { text.statusReady, StatusTone::Muted, false };
    // Listening and Live are the two phases that set the flag, in step with inConversation();
    // talkButton() reads it to choose its texts.
    case PhaseKind::Listening:
        return { text.statusListening, StatusTone::Accent, true };
    case PhaseKind::Thinking:
        return { text.statusThinking, StatusTone::Accent, false };
    case PhaseKind::Speaking:
        return { text.statusSpeaking, StatusTone::Accent, false };
    case PhaseKind::Live:
        return { text.statusLive, StatusTone::Accent, true };
    case PhaseKind::Failed:
        break;
    }
    return { text.statusError, StatusTone::Warn, false };
}

QString statusHelp(const Phase &phase)
{
    return phase.kind == PhaseKind::Failed ? phase.message : QString();
}

QColor toneColour(StatusTone tone)
{
    switch (tone) {
    case StatusTone::Accent:
        return Theme::accent;
    case StatusTone::Warn:
        return Theme::warn;
    case StatusTone::Muted:
        break;
    }
    return Theme::textMuted;
}

QColor statusWordColour(StatusTone tone)
{
    // Muted is the one tone where word and dot differ: the word takes textSecondary, the dot
    // textMuted.
    return tone == StatusTone::Muted ? Theme::textSecondary : toneColour(tone);
}

} // namespace vantle
