/*
 * Chooses one caption from the phase; a failure's message and a dictation's partial text return
 * before the language table is looked up.
 */
#include "views/rules/CaptionRule.h"

#include "text/Strings.h"

namespace vantle {

QString caption(const Phase &phase, AppLanguage language, bool consulting, const QString &partial,
    const std::function<bool()> &isNuboSpeaking)
{
    if (phase.kind == PhaseKind::Failed)
        return phase.message;
    if (phase.kind == PhaseKind::Listening && !partial.isEmpty())
        return partial;
    const Strings &text = Strings::forLanguage(language);
    switch (phase.kind) {
    case PhaseKind::Starting:
        return text.captionStarting;
    case PhaseKind::NeedsAPIKey:
        return text.captionNeedsKeys;
    case PhaseKind::Idle:
        return text.captionIdle;
    case PhaseKind::Listening:
        return text.captionListening;
    case PhaseKind::Thinking:
        return text.captionLooking;
    case PhaseKind::Speaking:
        return text.captionSpeaking;
    case PhaseKind::Live:
        // Consulting outranks speaking, so the looking caption stays even if the nubo is talking.
        if (consulting)
            return text.captionLooking;
        // An unset callback counts as not speaking and gives the go-ahead caption.
        return isNuboSpeaking && isNuboSpeaking() ? text.captionSpeaking : text.captionGoAhead;
    // Failed has already returned at the top.
    case PhaseKind::Failed:
        break;
    }
    return phase.message;
}

} // namespace vantle
