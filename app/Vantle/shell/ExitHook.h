#pragma once
// Work that must still be done when the process is ended by exit() from elsewhere while the app
// runs: Qt's X11 layer and Xlib exit by themselves, with status 1, when the display goes away.
// While an ExitHook is armed, an exit() runs its action once and then ends the process at once
// with status 1, skipping the other exit handlers: the threads still running (the scene graph's
// render thread) would use what those destroy. The orderly stop disarms it first. One hook is
// armed at a time.

#include <functional>

class ExitHook
{
public:
    explicit ExitHook(std::function<void()> action);
    ~ExitHook(); // disarms
    ExitHook(const ExitHook &) = delete;
    ExitHook &operator=(const ExitHook &) = delete;

    void disarm();

    // From any thread: runs the armed action and ends the process with status 1. Returns only
    // when nothing is armed: the action ran or runs elsewhere (an exit() that comes meanwhile
    // waits for it), or the orderly stop disarmed it.
    static void runAndEnd();

private:
    static void runArmed();

    std::function<void()> m_action;
};
