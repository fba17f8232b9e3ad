#pragma once

#include <QCoro/QCoroTask>

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>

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
// with no capture device at all the microphone cannot be used (denied); once a request has heard
// the microphone in this process it is allowed (granted); otherwise nothing has been decided
// (unknown). Reading it opens no device and shows no prompt. Tests hand the wizard a fake instead
// (testing/views/FakeMicAccess.h).
class MicAccess
{
public:
    // A fresh sound server takes about two seconds to start its first device.
    static constexpr std::chrono::milliseconds kDefaultProbeBound { 3000 };

    explicit MicAccess(std::chrono::milliseconds probeBound = kDefaultProbeBound);
    virtual ~MicAccess();
    virtual MicStatus status() const;
    // Asks by listening: opens the default input, waits up to the bound for its first bytes,
    // discards everything it hears and closes it again. Sound heard: granted; no input, a
    // refused or silent device: denied. Never unknown.
    virtual QCoro::Task<MicStatus> request() const;

    // The one the app uses.
    static MicAccess &system();

private:
    std::chrono::milliseconds m_probeBound;
};

} // namespace vantle
