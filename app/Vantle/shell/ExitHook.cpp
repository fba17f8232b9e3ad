#include "shell/ExitHook.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// A plain pointer: it has no destructor of its own among those exit() runs.
std::atomic<ExitHook *> g_armed { nullptr };
// Held while the action runs: another thread that ends the process meanwhile waits for its end.
std::mutex g_running;

} // namespace

ExitHook::ExitHook(std::function<void()> action)
    : m_action(std::move(action))
{
    [[maybe_unused]] static const bool registered = std::atexit(&ExitHook::runArmed) == 0;
    g_armed = this;
}

ExitHook::~ExitHook()
{
    disarm();
}

void ExitHook::disarm()
{
    ExitHook *self = this;
    g_armed.compare_exchange_strong(self, nullptr);
}

void ExitHook::runArmed()
{
    runAndEnd();
}

void ExitHook::runAndEnd()
{
    const std::lock_guard running(g_running);
    // Taken first: whatever the action does, it never runs twice.
    ExitHook *hook = g_armed.exchange(nullptr);
    if (!hook)
        return;
    hook->m_action();
    std::fflush(nullptr);
    std::_Exit(1);
}
