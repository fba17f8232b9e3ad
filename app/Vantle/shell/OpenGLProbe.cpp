#include "shell/OpenGLProbe.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OpenGLProbe {
namespace {

// How long the probe may take before its answer counts as no OpenGL.
constexpr int kProbeWaitMs = 5000;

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
    std::optional<QByteArray> found;
    if (name)
        found = QByteArray(name);
    context.doneCurrent();
    return found;
}

// The child's side: a Qt application of its own on the chosen platform asks OpenGL, writes "R" and
// the renderer (or "N" for none) and ends without running any of the parent's exit code.
[[noreturn]] void answerProbe(int out)
{
    for (const int number : { SIGTERM, SIGINT, SIGHUP })
        ::signal(number, SIG_DFL);
    if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    int argc = 1;
    char name[] = "vantle";
    char *argv[] = { name, nullptr };
    const QGuiApplication app(argc, argv);
    const std::optional<QByteArray> found = openGLRenderer();
    const QByteArray answer = found ? "R" + *found : QByteArray("N");
    qsizetype written = 0;
    while (written < answer.size()) {
        const ssize_t n = ::write(out, answer.constData() + written, size_t(answer.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    ::_exit(0);
}

// The probe under way: its child and the read end of its answer.
struct Probe
{
    pid_t child = -1;
    int answer = -1;
};
Probe g_probe;

} // namespace

void start()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        answerProbe(fds[1]);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        return;
    }
    g_probe = { child, fds[0] };
}

std::optional<QByteArray> renderer()
{
    const Probe probe = std::exchange(g_probe, Probe {});
    if (probe.child < 0)
        return std::nullopt;
    QByteArray answer;
    QElapsedTimer waited;
    waited.start();
    bool ended = false;
    while (!ended && waited.elapsed() < kProbeWaitMs) {
        pollfd readable { probe.answer, POLLIN, 0 };
        const int ready = ::poll(&readable, 1, int(kProbeWaitMs - waited.elapsed()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[256];
        const ssize_t n = ::read(probe.answer, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ended = true;
        else
            answer.append(buffer, n);
    }
    ::close(probe.answer);
    if (!ended)
        ::kill(probe.child, SIGKILL);
    while (::waitpid(probe.child, nullptr, 0) < 0 && errno == EINTR) { }
    if (!ended || !answer.startsWith('R'))
        return std::nullopt;
    return answer.mid(1);
}

} // namespace OpenGLProbe
