#include "shell/ShellStart.h"

#include "shell/SingleInstance.h"

#include <cstdio>

namespace ShellStart {

QByteArray chosenPlatform(const QByteArray &requestedPlatform, const QByteArray &display)
{
    if (!requestedPlatform.isEmpty() || display.isEmpty())
        return {};
    return QByteArrayLiteral("xcb");
}

void choosePlatform()
{
    const QByteArray platform = chosenPlatform(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"));
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

std::optional<int> settleInstance(SingleInstance &instance)
{
    if (instance.claim() != SingleInstance::Claim::alreadyRunning)
        return std::nullopt;
    const bool answered = instance.askToShow();
    std::puts(answered ? SingleInstance::kAlreadyRunning : SingleInstance::kNoAnswer);
    std::fflush(stdout);
    return answered ? 0 : 1;
}

} // namespace ShellStart
