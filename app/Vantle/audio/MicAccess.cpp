#include "audio/MicAccess.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QDeadlineTimer>
#include <QIODevice>
#include <QMediaDevices>

#include <QCoro/QCoroSignal>

#include <memory>

namespace vantle {

namespace {

// Set once a request has heard the microphone; the sound server's answer holds for the process.
bool g_heard = false;

} // namespace

MicAccess::MicAccess(std::chrono::milliseconds probeBound)
    : m_probeBound(probeBound)
{ }

MicAccess::~MicAccess() = default;

MicStatus MicAccess::status() const
{
    // The device list only: no stream is opened, so no sound server asks the user anything.
    if (QMediaDevices::audioInputs().isEmpty())
        return MicStatus::Denied;
    return g_heard ? MicStatus::Granted : MicStatus::Unknown;
}

QCoro::Task<MicStatus> MicAccess::request() const
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        co_return MicStatus::Denied;
    auto source = std::make_unique<QAudioSource>(device, device.preferredFormat());
    QIODevice *input = source->start();
    bool heard = false;
    if (input) {
        // The first bytes answer; what they hold is thrown away unread.
        const QDeadlineTimer deadline(m_probeBound);
        while (!heard) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
            if (left.count() <= 0)
                break;
            if (input->bytesAvailable() <= 0) {
                auto arrival = qCoro(input, &QIODevice::readyRead, left);
                const auto fired = co_await std::move(arrival);
                if (!fired)
                    break;
            }
            heard = !input->readAll().isEmpty();
        }
    }
    source->stop();
    source.reset();
    if (heard)
        g_heard = true;
    co_return heard ? MicStatus::Granted : MicStatus::Denied;
}

MicAccess &MicAccess::system()
{
    static MicAccess access;
    return access;
}

} // namespace vantle
