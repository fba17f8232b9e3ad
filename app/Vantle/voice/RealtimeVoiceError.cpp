/*
 * Gives a voice failure two texts: a fixed English one for what(), chosen at construction, and a
 * localized one looked up from the kind and detail on each call.
 */
#include "voice/RealtimeVoiceError.h"

#include "text/L10n.h"

namespace {
const char *kindName(RealtimeVoiceError::Kind kind)
{
    switch (kind) {
    case RealtimeVoiceError::Kind::AudioUnavailable:
        return "audio unavailable";
    case RealtimeVoiceError::Kind::MicrophoneDenied:
        return "microphone denied";
    case RealtimeVoiceError::Kind::BadCredentials:
        return "bad voice credentials";
    }
    // Reached only by a value outside the enumerators; std::runtime_error must not be built from a
    // null pointer.
    return "voice error";
}
} // namespace

// The detail stays out of what(), which names the kind alone.
RealtimeVoiceError::RealtimeVoiceError(Kind kind, QString detail)
    : std::runtime_error(kindName(kind))
    , m_kind(kind)
    , m_detail(std::move(detail))
{ }

RealtimeVoiceError RealtimeVoiceError::audioUnavailable(const QString &detail)
{
    return RealtimeVoiceError(Kind::AudioUnavailable, detail);
}

RealtimeVoiceError RealtimeVoiceError::microphoneDenied()
{
    return RealtimeVoiceError(Kind::MicrophoneDenied, {});
}

RealtimeVoiceError RealtimeVoiceError::badCredentials()
{
    return RealtimeVoiceError(Kind::BadCredentials, {});
}

QString RealtimeVoiceError::localizedDescription() const
{
    const vantle::Strings &s = vantle::L10n::current();
    switch (m_kind) {
    case Kind::AudioUnavailable:
        // Only this text takes the detail; the other two factories leave it empty.
        return s.audioUnavailable(m_detail);
    case Kind::MicrophoneDenied:
        return s.micDenied;
    case Kind::BadCredentials:
        return s.badVoiceCredentials;
    }
    return s.badVoiceCredentials;
}
