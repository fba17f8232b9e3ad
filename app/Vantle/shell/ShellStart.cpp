/*
 * Settles how Qt will draw, whether this process goes on as the app, and how the desktop knows it.
 * The platform is chosen first, since the renderer probe depends on it. The scene graph is decided
 * in two halves: chooseSceneGraph() starts the probe, and a routine that Qt runs while
 * constructing the application object collects the answer. The decisions themselves take their
 * inputs as arguments; thin wrappers feed them the environment.
 */
#include "shell/ShellStart.h"

#include "shell/OpenGLProbe.h"
#include "shell/SingleInstance.h"
#include "views/orb/AppIcon.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>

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
    // An empty result leaves the variable untouched, so a platform the user asked for stays in
    // force.
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

namespace {

bool userChoseSceneGraph(const QByteArray &quickBackend, const QByteArray &rhiBackend)
{
    return !quickBackend.isEmpty() || !rhiBackend.isEmpty();
}

// Run at the end of the application object's constructor: the probe worked meanwhile.
void finishSceneGraphChoice()
{
    if (softwareSceneGraph(qgetenv("QT_QUICK_BACKEND"), qgetenv("QSG_RHI_BACKEND"), &OpenGLProbe::renderer))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace

bool softwareSceneGraph(const QByteArray &quickBackend, const QByteArray &rhiBackend,
    const std::function<std::optional<QByteArray>()> &renderer)
{
    if (userChoseSceneGraph(quickBackend, rhiBackend))
        return false;
    const std::optional<QByteArray> name = renderer();
    if (!name)
        return true;
    const QByteArray lower = name->toLower();
    return lower.contains("llvmpipe") || lower.contains("softpipe");
}

void chooseSceneGraph()
{
    // With the user's choice made, no probe is started and no routine is registered.
    if (userChoseSceneGraph(qgetenv("QT_QUICK_BACKEND"), qgetenv("QSG_RHI_BACKEND")))
        return;
    OpenGLProbe::start();
    qAddPreRoutine(&finishSceneGraphChoice);
}

std::optional<int> settleInstance(SingleInstance &instance)
{
    if (instance.claim() != SingleInstance::Claim::alreadyRunning)
        return std::nullopt;
    const auto say = [](const char *line) {
        std::puts(line);
        // Output to a pipe or a file is buffered; the flush hands the line over at once.
        std::fflush(stdout);
    };
    switch (instance.waitForFirst()) {
    case SingleInstance::Outcome::shown:
        say(SingleInstance::kAlreadyRunning);
        return 0;
    case SingleInstance::Outcome::interrupted:
        return 0;
    // waitForFirst() has already called claim() by now, so the start goes on without claiming
    // again.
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
