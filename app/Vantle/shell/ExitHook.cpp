#include "shell/ExitHook.h"

#include <atomic>
#include <cstdlib>

namespace {

// A plain pointer: it has no destructor of its own among those exit() runs.
std::atomic<ExitHook *> g_armed { nullptr };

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
    // Taken first: whatever the action does, it never runs twice.
    if (ExitHook *hook = g_armed.exchange(nullptr))
        hook->m_action();
}
