#pragma once

#include "state/Phase.h"
#include "text/AppLanguage.h"

#include <QString>

#include <functional>

namespace vantle {

// The line under the orb. A failure shows its message as it stands; a dictation shows what has
// been recognised so far (untrimmed, untranslated) once there is any; a live conversation says
// whether the nubo is looking at code, speaking or waiting. `isNuboSpeaking` is asked only in a
// live conversation with no consultation running.
QString caption(const Phase &phase, AppLanguage language, bool consulting, const QString &partial,
    const std::function<bool()> &isNuboSpeaking);

} // namespace vantle
