#pragma once

#include "state/Phase.h"
#include "text/AppLanguage.h"
#include "views/rules/ReadoutRules.h"

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The compact orb's help: a failure's message as it stands; otherwise one text per phase, the
// conversation phases sharing one and thinking and speaking taking the captions.
QString compactHelp(const Phase &phase, AppLanguage language);

// One status dot of the compact strip: drawn as the readout of the same signal, with the help text
// as its tooltip and spoken name.
struct CompactDot
{
    Q_GADGET
    QML_VALUE_TYPE(compactDot)
    Q_PROPERTY(QString help MEMBER help)
    Q_PROPERTY(QColor ringColour READ ringColour)
    Q_PROPERTY(QColor fillColour READ fillColour)

public:
    Signal signal = Signal::Off;
    QString help;

    // The dot's one colour, and whether it is a disc (else a ring).
    QColor colour() const { return filled() ? fillColour() : ringColour(); }
    bool filled() const { return signal != Signal::Off; }
    QColor ringColour() const { return signalRingColour(signal); }
    QColor fillColour() const { return signalFillColour(signal); }
    bool operator==(const CompactDot &) const = default;
};

struct CompactDots
{
    CompactDot editor;
    CompactDot project;
    CompactDot screen;
    bool operator==(const CompactDots &) const = default;
};

// The readouts' signals; where the learner has something to do about the editor or the project,
// the texts send them to the full panel.
CompactDots compactDots(int editorWindows, bool projectAccess, bool shareScreen, AppLanguage language);

} // namespace vantle

Q_DECLARE_METATYPE(vantle::CompactDot)
