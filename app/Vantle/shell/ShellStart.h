#pragma once
// The steps of a normal start that come before the application state: the window-system platform
// to ask Qt for, what a second start does when an instance already runs, and how the desktop
// knows the app.

#include <QByteArray>

#include <optional>

class SingleInstance;

namespace ShellStart {

// "xcb" when no platform is asked for and an X display is there (XWayland in a Wayland session
// too: the global hot key and the panel's hints need X); otherwise empty, Qt's own choice.
QByteArray chosenPlatform(const QByteArray &requestedPlatform, const QByteArray &display);
// Sets QT_QPA_PLATFORM by chosenPlatform(); call before the QApplication exists.
void choosePlatform();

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
