#include "audio/MicAccess.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace vantle {

MicAccess::~MicAccess() = default;

MicStatus MicAccess::status() const
{
    // The device list only: no stream is opened, so no sound server asks the user anything.
    return QMediaDevices::audioInputs().isEmpty() ? MicStatus::Denied : MicStatus::Unknown;
}

MicAccess &MicAccess::system()
{
    static MicAccess access;
    return access;
}

} // namespace vantle
