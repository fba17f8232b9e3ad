/*
 * Supplies the compact orb's help text and its three status dots. The dots take their signals from
 * readouts(), so they agree with the full readout row, and only some of their texts differ.
 */
#include "views/rules/CompactRules.h"

#include "text/Strings.h"

namespace vantle {

QString compactHelp(const Phase &phase, AppLanguage language)
{
    if (phase.kind == PhaseKind::Failed)
        return phase.message;
    const Strings &text = Strings::forLanguage(language);
    switch (phase.kind) {
    case PhaseKind::Starting:
        return text.miniStarting;
    case PhaseKind::NeedsAPIKey:
        return text.miniNeedsKeys;
    case PhaseKind::Idle:
        return text.miniIdle;
    case PhaseKind::Listening:
    case PhaseKind::Live:
        return text.miniLive;
    case PhaseKind::Thinking:
        return text.captionLooking;
    case PhaseKind::Speaking:
        return text.captionSpeaking;
    case PhaseKind::Failed:
        break;
    }
    return phase.message;
}

CompactDots compactDots(int editorWindows, bool projectAccess, bool shareScreen, AppLanguage language)
{
    const Strings &text = Strings::forLanguage(language);
    const Readouts row = readouts(editorWindows, projectAccess, shareScreen, language);
    // Editor and project swap in the mini text when they are not on, while the screen keeps the
    // readout's help. With no editor but with project access, the editor dot asks for attention
    // and the project dot is on.
    return {
        .editor = { row.editor.signal, row.editor.signal == Signal::On ? text.editorOnHelp : text.miniEditorOff },
        .project = { row.project.signal, projectAccess ? text.projectOnHelp : text.miniProjectOff },
        .screen = { row.screen.signal, row.screen.help },
    };
}

} // namespace vantle
