#pragma once

#include "text/AppLanguage.h"

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// What one connection readout or status dot says: connected, not connected, or something for the
// learner to do.
enum class Signal { On, Off, Attention };

// The dot of a signal: a hollow muted ring for off, a solid accent or warn disc otherwise.
QColor signalRingColour(Signal signal);
QColor signalFillColour(Signal signal);
// The title beside the dot: muted for off.
QColor signalTitleColour(Signal signal);
// The word read out after the title ("on", "needs attention").
QString signalWord(Signal signal, AppLanguage language);

// One cell of the readout row, as QML shows it.
struct Readout
{
    Q_GADGET
    QML_VALUE_TYPE(readout)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString help MEMBER help)
    Q_PROPERTY(QString accessibleName MEMBER accessibleName)
    Q_PROPERTY(QColor ringColour READ ringColour)
    Q_PROPERTY(QColor fillColour READ fillColour)
    Q_PROPERTY(QColor titleColour READ titleColour)

public:
    QString title;
    Signal signal = Signal::Off;
    QString help;
    QString accessibleName; // "TITLE: word"

    QColor ringColour() const { return signalRingColour(signal); }
    QColor fillColour() const { return signalFillColour(signal); }
    QColor titleColour() const { return signalTitleColour(signal); }
    bool operator==(const Readout &) const = default;
};

struct Readouts
{
    Readout editor;
    Readout project;
    Readout screen;
    bool operator==(const Readouts &) const = default;
};

// The editor readout is on with an editor connected (a count of 1 or more) and asks for attention
// otherwise; the project readout is on with access whatever the count, else attention with an
// editor and off without; the screen readout follows sharing. Texts from `language`'s table.
Readouts readouts(int editorWindows, bool projectAccess, bool shareScreen, AppLanguage language);

} // namespace vantle

Q_DECLARE_METATYPE(vantle::Readout)
