#include "audio/AudioIO.h"
#include "voice/VoiceAudio.h"

namespace {

// The desktop's devices. What was heard is counted by the speaker itself, in wire samples it
// actually played out, so the barge-in reckoning stays right across network gaps.
class DeviceVoiceAudio final : public VoiceAudio
{
public:
    void start(PcmHandler onPCM) override
    {
        m_io.start(std::move(onPCM), [onLost = m_onLost](const AudioIO::Failure &failure) {
            if (onLost)
                onLost(failure.localizedDescription());
        });
        m_playedBase = m_io.playedSamples();
    }
    void stop() override { m_io.stop(); }
    double play(const QByteArray &chunk) override { return m_io.play(chunk); }
    void restartPlayback() override { m_io.restartPlayback(); }
    bool isRunning() const override { return m_io.isRunning(); }
    bool echoCancelled() const override { return m_io.echoCancelled(); }
    double playedMs() const override
    {
        return double(m_io.playedSamples() - m_playedBase) * 1000.0 / AudioIO::kWireRate;
    }
    double handedMs() const override
    {
        return double(m_io.handedSamples() - m_playedBase) * 1000.0 / AudioIO::kWireRate;
    }
    void setLostHandler(LostHandler onLost) override { m_onLost = std::move(onLost); }

private:
    AudioIO m_io;
    qint64 m_playedBase = 0;
    LostHandler m_onLost;
};

} // namespace

std::unique_ptr<VoiceAudio> makeDeviceVoiceAudio()
{
    return std::make_unique<DeviceVoiceAudio>();
}
