#pragma once

#include <QString>

#include <chrono>

// How long the speaker trusts the desktop's synthesizer: a speech service that hangs or cannot
// reach a sound server must never keep a reply "speaking" for good.
struct SpeechBounds
{
    // An utterance the engine has not started by then counts as finished.
    std::chrono::milliseconds startTimeout { 5000 };
    // However the engine behaves, an utterance counts as finished after
    // `perCharacter` × its length + `slack`.
    std::chrono::milliseconds perCharacter { 80 };
    std::chrono::milliseconds slack { 5000 };
    // At shutdown the speech thread gets this long to close the engine; after it, the thread is
    // left behind.
    std::chrono::milliseconds shutdownGrace { 1000 };

    std::chrono::milliseconds longestFor(const QString &text) const
    {
        return perCharacter * text.size() + slack;
    }
};
