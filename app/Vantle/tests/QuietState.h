#pragma once
// The options of a state for window tests that start nothing of their own: settings in memory and
// fake voice audio.

#include "state/AppState.h"
#include "state/SettingsStore.h"

#include <FakeVoiceAudio.h>

#include <memory>

inline vantle::AppState::Options quietStateOptions()
{
    vantle::AppState::Options options;
    options.settings = std::make_shared<vantle::MemorySettingsStore>();
    options.voiceAudio = [] { return std::make_unique<FakeVoiceAudio>(); };
    return options;
}
