#pragma once
// Tells a key's real presses from the ones the X server makes up while the key is held: with
// detectable autorepeat they come as presses without a release between, without it as a release
// and a press that carry one server time.

#include <cstdint>
#include <optional>

class KeyRepeat
{
public:
    // Whether this press is a real one.
    bool press(uint32_t serverTime)
    {
        const bool wasDown = m_down;
        m_down = true;
        if (wasDown)
            return false;
        return !(m_lastRelease && *m_lastRelease == serverTime);
    }
    void release(uint32_t serverTime)
    {
        m_down = false;
        m_lastRelease = serverTime;
    }

private:
    bool m_down = false;
    std::optional<uint32_t> m_lastRelease;
};
