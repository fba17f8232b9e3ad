/*
 * Two independent changes to the calling process, each tried even when the other failed; a failure
 * is logged and the start goes on.
 */
#include "shell/ProcessHardening.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/prctl.h>

Q_LOGGING_CATEGORY(lcProcess, "vantle.process")

namespace ProcessHardening {

void apply()
{
    if (!forbidInspection())
        qCWarning(lcProcess, "the process stays dumpable (%s)", std::strerror(errno));
    if (!raiseDescriptorLimit())
        qCWarning(lcProcess, "the descriptor limit stays as it is (%s)", std::strerror(errno));
}

bool forbidInspection()
{
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

bool raiseDescriptorLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    const rlim_t wanted = std::min(limit.rlim_max, kMaxDescriptors);
    // With a soft limit of 1024 and a hard one of 4096, wanted is 4096 and gets set; a soft limit
    // already at wanted or above is left alone.
    if (limit.rlim_cur >= wanted)
        return true;
    limit.rlim_cur = wanted;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

} // namespace ProcessHardening
