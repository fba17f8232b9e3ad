#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vantle {

namespace MicTypes {
Q_NAMESPACE
QML_NAMED_ELEMENT(Mic)
Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")

// The microphone permission as the setup wizard last read it: not asked yet (or not knowable),
// allowed, refused.
enum class MicStatus { Unknown, Granted, Denied };
Q_ENUM_NS(MicStatus)
} // namespace MicTypes

using MicStatus = MicTypes::MicStatus;

// The setup wizard's reading of the microphone permission. Linux keeps no per-app record of one:
// with no capture device at all the microphone cannot be used (denied); otherwise nothing has
// been decided (unknown). Reading it opens no device and shows no prompt. Tests hand the wizard a
// fake instead (testing/views/FakeMicAccess.h).
class MicAccess
{
public:
    virtual ~MicAccess();
    virtual MicStatus status() const;

    // The one the app uses.
    static MicAccess &system();
};

} // namespace vantle
