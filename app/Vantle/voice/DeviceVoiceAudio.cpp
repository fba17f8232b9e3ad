#include "audio/AudioIO.h"
#include "voice/Playhead.h"
#include "voice/VoiceAudio.h"

#include <chrono>

namespace {

double steadyMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

class DeviceVoiceAudio final : public VoiceAudio
{
public:
    void start(PcmHandler onPCM) override
    {
        m_playhead.reset();
        m_io.start(std::move(onPCM));
    }
    void stop() override
    {
        m_io.stop();
        m_playhead.reset();
    }
    double play(const QByteArray &chunk) override
    {
        const double ms = m_io.play(chunk);
        m_playhead.queued(steadyMs(), ms);
        return ms;
    }
    void restartPlayback() override
    {
        m_io.restartPlayback();
        m_playhead.flush(steadyMs());
    }
    bool isRunning() const override { return m_io.isRunning(); }
    bool echoCancelled() const override { return m_io.echoCancelled(); }
    double playedMs() const override { return m_playhead.played(steadyMs()); }

private:
    AudioIO m_io;
    Playhead m_playhead;
};

} // namespace

std::unique_ptr<VoiceAudio> makeDeviceVoiceAudio()
{
    return std::make_unique<DeviceVoiceAudio>();
}
