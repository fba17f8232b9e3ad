#pragma once

#include "text/AppLanguage.h"
#include "views/rules/SetupStep.h"

#include <QString>

// The setup wizard's counter, step title and step text, always from the table of the language
// given (the wizard's own state's), never from the app-wide current table: a sample state in
// English reads English while the app shows Spanish.
namespace vantle::WizardTexts {

QString title(SetupStep step, AppLanguage language);
QString body(SetupStep step, AppLanguage language);
// "STEP 3 OF 7" on the key step.
QString counter(SetupStep step, AppLanguage language);

} // namespace vantle::WizardTexts
