#include "shell/ShellStart.h"

#include "shell/SingleInstance.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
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
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

bool softwareSceneGraph(const QByteArray &quickBackend, const QByteArray &rhiBackend,
    const std::function<std::optional<QByteArray>()> &renderer)
{
    if (!quickBackend.isEmpty() || !rhiBackend.isEmpty())
        return false;
    const std::optional<QByteArray> name = renderer();
    if (!name)
        return true;
    const QByteArray lower = name->toLower();
    return lower.contains("llvmpipe") || lower.contains("softpipe");
}

namespace {

// GL_RENDERER of a context made as Qt Quick would make its own.
std::optional<QByteArray> openGLRenderer()
{
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    if (!context.create())
        return std::nullopt;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return std::nullopt;
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    std::optional<QByteArray> renderer;
    if (name)
        renderer = QByteArray(name);
    context.doneCurrent();
    return renderer;
}

} // namespace

void chooseSceneGraph()
{
    if (softwareSceneGraph(qgetenv("QT_QUICK_BACKEND"), qgetenv("QSG_RHI_BACKEND"), &openGLRenderer))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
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
