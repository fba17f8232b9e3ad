#pragma once
// The few X11 facts the capture and the overlay need beyond Qt: whether a compositing manager runs,
// the pointer's image, and whether a window is really off the screen. All of it goes over the Qt
// application's own X connection; without one (another platform) every answer is the safe default.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWindow>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace x11 {

// True when the Qt application runs on the xcb platform.
bool available();

// The Qt application's own X connection and the root window of its screen; null and 0 off X11.
xcb_connection_t *connection();
uint32_t rootWindow();

// The hints of a panel that belongs to no desktop and to no task list: shown on every desktop,
// above ordinary windows, left out of task bars and pagers. Set while the window is not mapped
// (window managers read them at the map); does nothing off X11.
void setPanelHints(WId window);

// Whether some client owns _NET_WM_CM_S<screen>. Off X11 the answer is true: every other platform
// blends translucent windows itself.
bool compositorRunning();

struct Pointer
{
    QImage image; // premultiplied ARGB, in device pixels
    QPoint topLeft; // where the image goes, in root-window pixels
};
std::optional<Pointer> pointerImage();

// The root window's pixels in `area` (device pixels) as Format_RGB32, through shared memory so that a
// large screen is not copied through the socket; null when the server or its format does not allow it.
QImage grabRoot(const QRect &area);

// A round trip: every request sent before it has been handled by the server.
void sync();

// Whether the window, and any frame a window manager put around it, is no longer viewable.
bool offScreen(WId window);

} // namespace x11
