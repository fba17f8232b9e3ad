/*
 * Helpers for the start of a self-test run that work on the raw arguments and on process-wide
 * state; the platform variables must be set before the application object is created, since Qt
 * reads them then.
 */
#include "screen/SelfTestRun.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace SelfTestRun {

namespace {
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) { }
} // namespace

bool requested(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return true;
    }
    return false;
}

void silenceProcess()
{
    qInstallMessageHandler(dropMessage);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // If /dev/null cannot be opened, both descriptors stay as they were.
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
}

void useOffscreenPlatform()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
}

} // namespace SelfTestRun
