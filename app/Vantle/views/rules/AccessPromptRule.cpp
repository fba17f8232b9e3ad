/*
 * Picks at most one prompt by testing conditions in order of precedence: a phase or edit that
 * rules prompts out, then a missing editor, then missing project access.
 */
#include "views/rules/AccessPromptRule.h"

#include "text/Strings.h"

namespace vantle {

std::optional<AccessPrompt> accessPrompt(const Phase &phase, bool pendingEdit, int editorWindows,
    bool projectAccess, const QString &projectName, bool installingExtension,
    const std::function<bool()> &canInstall, const QString &packageFolder, AppLanguage language)
{
    if (phase.kind == PhaseKind::Starting || phase.kind == PhaseKind::NeedsAPIKey || pendingEdit)
        return std::nullopt;
    const Strings &text = Strings::forLanguage(language);
    if (editorWindows < 1) {
        // An unset function counts as unable to install; calling it would throw.
        if (canInstall && canInstall()) {
            return AccessPrompt { text.noExtension,
                installingExtension ? text.installing : text.installExtension, installingExtension,
                AccessAction::Install };
        }
        return AccessPrompt { text.noExtensionManual(packageFolder), {}, false, AccessAction::None };
    }
    // The editor test comes first, so project access does not hide the prompt about a missing
    // editor.
    if (projectAccess)
        return std::nullopt;
    return AccessPrompt { text.projectLocked,
        projectName.isEmpty() ? text.allowProject : text.allowProjectNamed(projectName), false,
        AccessAction::Allow };
}

} // namespace vantle
