/*
 * Gives each refusal two texts: a fixed English one for what(), and one for the user from the
 * current text table.
 */
#include "speech/SpeechFallbackError.h"

#include "text/L10n.h"

namespace {
const char *kindName(SpeechFallbackError::Kind kind)
{
    switch (kind) {
    case SpeechFallbackError::Kind::NotBundled:
        return "speech recognizer not installed";
    case SpeechFallbackError::Kind::Denied:
        return "microphone access denied";
    case SpeechFallbackError::Kind::Unavailable:
        return "speech recognizer unavailable";
    }
    // Reached only by a value outside the enumerators.
    return "speech recognizer error";
}
} // namespace

SpeechFallbackError::SpeechFallbackError(Kind kind)
    : std::runtime_error(kindName(kind))
    , m_kind(kind)
{ }

QString SpeechFallbackError::localizedDescription() const
{
    // Looked up on each call, so an error created before a language change is described in the new
    // language.
    const vantle::Strings &s = vantle::L10n::current();
    switch (m_kind) {
    case Kind::NotBundled:
        return s.fallbackNeedsApp;
    case Kind::Denied:
        return s.fallbackDenied;
    case Kind::Unavailable:
        return s.fallbackUnavailable;
    }
    return s.fallbackUnavailable;
}
