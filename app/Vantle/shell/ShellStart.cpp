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
    const auto say = [](const char *line) {
        std::puts(line);
        std::fflush(stdout);
    };
    switch (instance.waitForFirst()) {
    case SingleInstance::Outcome::shown:
        say(SingleInstance::kAlreadyRunning);
        return 0;
    case SingleInstance::Outcome::interrupted:
        return 0;
    case SingleInstance::Outcome::claimed:
        return std::nullopt;
    case SingleInstance::Outcome::noAnswer:
        break;
    }
    say(SingleInstance::kNoAnswer);
    return 1;
}

} // namespace ShellStart
