#pragma once

#include <NuboCore/AppError.h>

#include <stdexcept>

// Why the on-device recognizer cannot be used. The description is read from the text table that
// is current when it is asked for.
class SpeechFallbackError : public std::runtime_error, public nubo::AppError
{
public:
    enum class Kind {
        NotBundled, // the recognizer's model files are not installed
        Denied, // microphone access is not granted
        Unavailable, // no recognizer for the language, or not usable now
    };

    explicit SpeechFallbackError(Kind kind);
    Kind kind() const { return m_kind; }
    QString localizedDescription() const override;
    bool operator==(const SpeechFallbackError &other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};
