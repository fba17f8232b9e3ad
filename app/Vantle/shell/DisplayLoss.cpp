#include "shell/DisplayLoss.h"

#include "shell/ExitHook.h"
#include "shell/QuitBound.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <thread>

// Last: Xlib's macros (Bool, None, Status) would clash with the names above.
#include <X11/Xlib.h>

namespace {

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Xlib calls exit() itself when this returns: it never returns.
int onConnectionLost(Display *)
{
    if (onMainThread())
        std::exit(1);
    // Another thread, which the main thread may be waiting for: the exit hook runs here and ends
    // the process, without a second exit() racing the main thread's.
    ExitHook::runAndEnd();
    // It ran or runs on the main thread's way out, or the orderly stop is under way: the main
    // thread ends the process, and this one does past the whole of a quit.
    std::this_thread::sleep_for(QuitBound::total());
    std::_Exit(1);
}

} // namespace

namespace DisplayLoss {

void install()
{
    XSetIOErrorHandler(onConnectionLost);
}

} // namespace DisplayLoss
