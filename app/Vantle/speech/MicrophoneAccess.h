#pragma once

#include <functional>

// Whether the app may use the microphone. Linux has no per-app microphone permission (and Qt 6.4
// no permission API), so the real check grants; tests inject a refusal to drive the denied paths.
namespace MicrophoneAccess {
using Check = std::function<bool()>;
inline bool granted()
{
    return true;
}
} // namespace MicrophoneAccess
