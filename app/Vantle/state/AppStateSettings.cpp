// The learner's settings: each setter stores the value, announces it and runs its handler, also
// when the value is the one already held. Handlers nest as the panel relies on: the compact
// setter runs inside the setup and pending-edit handlers, the pending-edit handler inside a
// session reset.
#include "state/AppState.h"

#include "screen/ScreenOverlay.h"
#include "text/L10n.h"

#include <NuboCore/EditorBridge.h>

namespace vantle {

void AppState::setCompact(bool value)
{
    compact_ = value;
    emit compactChanged();
    if (isPreview_)
        return;
    settings_->setValue(SettingKeys::compactPanel, compact_);
}

void AppState::setSetupComplete(bool value)
{
    setupComplete_ = value;
    emit setupCompleteChanged();
    // The wizard lives in the full panel; this switch happens in previews too.
    if (!setupComplete_)
        setCompact(false);
    if (isPreview_)
        return;
    settings_->setValue(SettingKeys::setupComplete, setupComplete_);
}

void AppState::setLevel(nubo::wire::LearnerLevel level)
{
    level_ = level;
    emit levelChanged();
    // Written in previews too: no sample scene assigns the level.
    settings_->setValue(SettingKeys::learnerLevel, levelText());
    resetSession();
}

void AppState::setLevelText(const QString &text)
{
    if (const auto level = nubo::wire::learnerLevelFromText(text.toStdString()))
        setLevel(*level);
}

void AppState::setShareScreen(bool value)
{
    shareScreen_ = value;
    emit shareScreenChanged();
    if (isPreview_)
        return;
    settings_->setValue(SettingKeys::shareScreen, shareScreen_);
    // On X11 any client may read the screen: there is no permission to ask for.
    if (!shareScreen_)
        overlay_->clear();
}

void AppState::setSaveTranscript(bool value)
{
    saveTranscript_ = value;
    emit saveTranscriptChanged();
    // The transcript writer reads the property before each line; nothing else to do.
    settings_->setValue(SettingKeys::saveTranscript, saveTranscript_);
}

void AppState::setPendingEdit(std::optional<PendingEdit> edit)
{
    const bool hadEdit = pendingEdit_.has_value();
    pendingEdit_ = std::move(edit);
    emit pendingEditChanged();
    if (isPreview_)
        return;
    if (pendingEdit_ && !hadEdit && compact_) {
        // Opened to show the edit; closed again when the edit goes, whatever happened between.
        expandedForEdit_ = true;
        setCompact(false);
    } else if (!pendingEdit_ && hadEdit && expandedForEdit_) {
        expandedForEdit_ = false;
        setCompact(true);
    }
}

void AppState::setLanguage(AppLanguage language)
{
    language_ = language;
    emit languageChanged();
    L10n::setCurrent(language_);
    if (isPreview_)
        return;
    const QString tag = languageTag(language_);
    settings_->setValue(SettingKeys::spokenLanguage, tag);
    // Queued on the bridge before the reset's clear, so editors hear the language first.
    if (bridge_)
        bridge_->setLanguage(tag);
    resetSession();
}

void AppState::setLanguageTag(const QString &tag)
{
    if (const auto language = appLanguageFromTag(tag))
        setLanguage(*language);
}

} // namespace vantle
