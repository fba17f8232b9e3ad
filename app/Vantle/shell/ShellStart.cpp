#include "shell/ShellStart.h"

#include "shell/SingleInstance.h"
#include "views/orb/AppIcon.h"

#include <QGuiApplication>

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

void presentApplication()
{
    // Qt takes the window class from the application name, which would otherwise follow argv[0].
    QCoreApplication::setApplicationName(QStringLiteral("Vantle"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vantle"));
    QGuiApplication::setWindowIcon(vantle::AppIcon::icon());
}

} // namespace ShellStart
