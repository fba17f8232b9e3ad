#pragma once
// The steps of a normal start that come before the application state: the window-system platform
// to ask Qt for, what a second start does when an instance already runs, and how the desktop
// knows the app.

#include <QByteArray>

#include <functional>
#include <optional>

class SingleInstance;

namespace ShellStart {

// "xcb" when no platform is asked for and an X display is there (XWayland in a Wayland session
// too: the global hot key and the panel's hints need X); otherwise empty, Qt's own choice.
QByteArray chosenPlatform(const QByteArray &requestedPlatform, const QByteArray &display);
// Sets QT_QPA_PLATFORM by chosenPlatform(); call before the QApplication exists.
void choosePlatform();

// Whether Qt Quick draws with its software scene graph, which repaints only what changed, rather
// than through OpenGL: yes where the OpenGL it would use is a software rasteriser (Mesa's llvmpipe
// or softpipe) or there is none (`renderer` gives the GL_RENDERER string, or nothing without a
// context). A QT_QUICK_BACKEND or QSG_RHI_BACKEND of the user's decides instead; then `renderer`
// is not asked.
bool softwareSceneGraph(const QByteArray &quickBackend, const QByteArray &rhiBackend,
    const std::function<std::optional<QByteArray>()> &renderer);
// Sets the software scene graph by softwareSceneGraph(). The renderer is asked of the chosen
// platform's OpenGL in a child process that works while the application object is made; the
// choice is set at the end of its constructor. Call after choosePlatform() and before the
// QApplication exists, while the process has no thread of its own.
void chooseSceneGraph();

// Claims the instance. A second start asks the running one to show its panel, prints
// SingleInstance::kAlreadyRunning and gives the exit status 0; interrupted while it waits, it ends
// with 0 and says nothing; with neither an answer nor the lock in time it prints
// SingleInstance::kNoAnswer and gives 1. The first, a start whose wait ended with the lock, and a
// start that could make no lock get none and go on.
std::optional<int> settleInstance(SingleInstance &instance);

// How the desktop knows the app: "Vantle" as the class of its windows (WM_CLASS, the desktop
// entry's StartupWMClass), the entry `vantle.desktop`, and the application icon on every window.
// Call once the application object exists and before its first window.
void presentApplication();

} // namespace ShellStart
