/*
 * Converts integers to setup steps, with the language step as the fallback for opening.
 */
#include "views/rules/SetupStep.h"

namespace vantle {

std::optional<SetupStep> setupStepFromRaw(int raw)
{
    if (raw < 0 || raw >= setupStepCount)
        return std::nullopt;
    return static_cast<SetupStep>(raw);
}

SetupStep firstSetupStep(int previewStep)
{
    if (previewStep < 1)
        return SetupStep::Language;
    // 6 opens Done; 7 falls back to Language.
    return setupStepFromRaw(previewStep).value_or(SetupStep::Language);
}

} // namespace vantle
