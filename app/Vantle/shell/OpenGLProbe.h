#pragma once
// Which renderer the chosen platform's OpenGL gives a context made as Qt Quick makes its own,
// asked in a child process of its own, so that the driver is never loaded into the app (Mesa's
// software one alone keeps some 50 MB resident).

#include <QByteArray>

#include <optional>

namespace OpenGLProbe {

// Forks the child that asks. Call while the process has no thread of its own, before the
// application object exists; the child makes its own.
void start();

// The child's answer, waited for: GL_RENDERER, or nothing when there is no OpenGL, when no child
// was started, or when it failed, died or gave no answer within 5 s. The child is reaped; a
// second call gives nothing.
std::optional<QByteArray> renderer();

} // namespace OpenGLProbe
