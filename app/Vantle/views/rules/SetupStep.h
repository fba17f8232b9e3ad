#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vantle {

namespace SetupTypes {
Q_NAMESPACE
QML_NAMED_ELEMENT(Setup)
Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")

// The setup wizard's seven steps, in order; the raw values 0 to 6 are the capsules' positions and
// the counter's numbers less one. QML: Setup.Step.Done.
enum class Step { Language, Level, ApiKey, Microphone, Screen, Editor, Done };
Q_ENUM_NS(Step)

// What the editor step shows: the connected line; the warning that no editor can take the
// extension; or the install button with its notes. QML: Setup.EditorForm.Install.
enum class EditorForm { Connected, NoEditor, Install };
Q_ENUM_NS(EditorForm)
} // namespace SetupTypes

using SetupStep = SetupTypes::Step;
using EditorForm = SetupTypes::EditorForm;

inline constexpr int setupStepCount = 7;

// Only 0 to 6 name a step.
std::optional<SetupStep> setupStepFromRaw(int raw);
// The step a wizard opens with: the sample scenes ask for 1 to 6; anything else is the language step.
SetupStep firstSetupStep(int previewStep);

} // namespace vantle
