#pragma once

#include "voice/VoiceAudio.h"

#include <functional>
#include <memory>

namespace vantle {

// Opens the real audio only when a conversation first starts, so making the state touches no
// device. Until then it is a stopped device that has played nothing.
class OnDemandVoiceAudio final : public VoiceAudio
{
public:
    using Factory = std::function<std::unique_ptr<VoiceAudio>()>;
    explicit OnDemandVoiceAudio(Factory factory) : factory_(std::move(factory)) { }

    void start(PcmHandler onPCM) override
    {
        if (!audio_)
            audio_ = factory_ ? factory_() : makeDeviceVoiceAudio();
        audio_->start(std::move(onPCM));
    }
    void stop() override
    {
        if (audio_)
            audio_->stop();
    }
    double play(const QByteArray &chunk) override { return audio_ ? audio_->play(chunk) : 0; }
    void restartPlayback() override
    {
        if (audio_)
            audio_->restartPlayback();
    }
    bool isRunning() const override { return audio_ && audio_->isRunning(); }
    bool echoCancelled() const override { return audio_ && audio_->echoCancelled(); }
    double playedMs() const override { return audio_ ? audio_->playedMs() : 0; }

    // The device, once made (tests reach their fake through it).
    VoiceAudio *made() const { return audio_.get(); }

private:
    Factory factory_;
    std::unique_ptr<VoiceAudio> audio_;
};

} // namespace vantle
