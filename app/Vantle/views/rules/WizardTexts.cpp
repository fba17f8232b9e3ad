/*
 * Maps a setup step to a pair of pointers to members of Strings and applies them to the table of
 * the requested language, so one switch serves both title and body.
 */
#include "views/rules/WizardTexts.h"

#include "text/Strings.h"

namespace vantle::WizardTexts {

namespace {

struct StepFields
{
    QString Strings::*title;
    QString Strings::*body;
};

StepFields fieldsOf(SetupStep step)
{
    switch (step) {
    // Leaves the switch for the welcome texts below, which also cover a value outside the
    // enumerators.
    case SetupStep::Language:
        break;
    case SetupStep::Level:
        return { &Strings::setupLevelTitle, &Strings::setupLevelBody };
    case SetupStep::ApiKey:
        return { &Strings::setupKeyTitle, &Strings::setupKeyBody };
    case SetupStep::Microphone:
        return { &Strings::setupMicTitle, &Strings::setupMicBody };
    case SetupStep::Screen:
        return { &Strings::setupScreenTitle, &Strings::setupScreenBody };
    case SetupStep::Editor:
        return { &Strings::setupEditorTitle, &Strings::setupEditorBody };
    case SetupStep::Done:
        return { &Strings::setupDoneTitle, &Strings::setupDoneBody };
    }
    return { &Strings::setupWelcomeTitle, &Strings::setupWelcomeBody };
}

} // namespace

QString title(SetupStep step, AppLanguage language)
{
    return Strings::forLanguage(language).*fieldsOf(step).title;
}

QString body(SetupStep step, AppLanguage language)
{
    return Strings::forLanguage(language).*fieldsOf(step).body;
}

QString counter(SetupStep step, AppLanguage language)
{
    // The step's value counts from 0 and the shown number from 1: ApiKey has the value 2 and reads
    // as step 3.
    return Strings::forLanguage(language).setupStep(static_cast<int>(step) + 1, setupStepCount);
}

} // namespace vantle::WizardTexts
