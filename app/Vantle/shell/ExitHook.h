#pragma once
// Work that must still be done when the process is ended by exit() from elsewhere while the app
// runs: Qt's X11 layer exits by itself, with status 1, when the display goes away. While an
// ExitHook is armed its action runs at exit, once, on the way out; the orderly stop disarms it
// first. One hook is armed at a time.

#include <functional>

class ExitHook
{
public:
    explicit ExitHook(std::function<void()> action);
    ~ExitHook(); // disarms
    ExitHook(const ExitHook &) = delete;
    ExitHook &operator=(const ExitHook &) = delete;

    void disarm();

private:
    static void runArmed();

    std::function<void()> m_action;
};
