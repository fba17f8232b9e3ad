#pragma once

#include "state/Phase.h"
#include "text/AppLanguage.h"

#include <QString>

#include <functional>
#include <optional>

namespace vantle {

// What the access strip's button does.
enum class AccessAction { None, Install, Allow };

struct AccessPrompt
{
    QString message;
    QString button; // empty: no button
    bool busy = false; // an install runs: the button shows but does not press
    AccessAction action = AccessAction::None;
    bool operator==(const AccessPrompt &) const = default;
};

// What the learner can do now to let the nubo reach more. Nothing while starting, without a key or
// while an edit waits; with no editor, the install prompt, or the manual note when nothing can be
// installed (`canInstall` looks at the disk, so it is asked on that path only), naming the folder
// where the installer looks for the package; with an editor and no access, the project prompt
// naming the project when its name is not empty.
std::optional<AccessPrompt> accessPrompt(const Phase &phase, bool pendingEdit, int editorWindows,
    bool projectAccess, const QString &projectName, bool installingExtension,
    const std::function<bool()> &canInstall, const QString &packageFolder, AppLanguage language);

} // namespace vantle
