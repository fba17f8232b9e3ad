#pragma once

#include <NuboCore/AppError.h>

#include <QString>

#include <stdexcept>

// Why a live conversation could not start. The description is read from the text table that is
// current when it is asked for.
class RealtimeVoiceError : public std::runtime_error, public nubo::AppError
{
public:
    enum class Kind { AudioUnavailable, MicrophoneDenied, BadCredentials };

    static RealtimeVoiceError audioUnavailable(const QString &detail);
    static RealtimeVoiceError microphoneDenied();
    static RealtimeVoiceError badCredentials();

    Kind kind() const { return m_kind; }
    QString detail() const { return m_detail; }
    QString localizedDescription() const override;

private:
    RealtimeVoiceError(Kind kind, QString detail);
    Kind m_kind;
    QString m_detail;
};
