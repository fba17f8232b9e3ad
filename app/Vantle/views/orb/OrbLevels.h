#pragma once

#include "audio/LevelMeter.h"

#include <QObject>

namespace vantle {

// What the orb reads its two levels from once per frame. The object given as the orb's
// `levelSource` implements it (declare `Q_INTERFACES(vantle::OrbLevelSource)`), so the orb needs nothing else
// of the application state. Each call advances the meter's smoothing.
class OrbLevelSource
{
public:
    virtual ~OrbLevelSource() = default;
    virtual LevelMeter::Levels readLevels() = 0;
};

} // namespace vantle

#define VantleOrbLevelSource_iid "org.vantle.OrbLevelSource"
Q_DECLARE_INTERFACE(vantle::OrbLevelSource, VantleOrbLevelSource_iid)
