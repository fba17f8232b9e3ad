/*
 * Builds the talk button's state, taking the choice between the talk and end texts from
 * statusFor().
 */
#include "views/rules/TalkButtonRule.h"

#include "text/Strings.h"
#include "views/rules/StatusRules.h"

namespace vantle {

TalkButton talkButton(const Phase &phase, bool canTalk, OrbMode orbMode, AppLanguage language)
{
    const Strings &text = Strings::forLanguage(language);
    const bool ending = statusFor(phase, language).inConversation;
    // Listening enables the button even when canTalk is false, so a dictation can still be ended.
    return {
        .enabled = canTalk || phase.kind == PhaseKind::Listening,
        .showMic = orbMode == OrbMode::Idle,
        .help = ending ? text.endHelp : text.talkHelp,
        .label = ending ? text.endLabel : text.talkLabel,
    };
}

} // namespace vantle
