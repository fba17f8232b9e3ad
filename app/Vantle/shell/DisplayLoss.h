#pragma once
// When the X server goes away, Qt's X11 layer ends the process from the main thread, and Xlib's
// default ends it too, from whichever thread meets the broken connection first (the scene graph's
// render thread, drawing through GLX): two exit() calls at once race in the exit handlers and
// crash, and the exit hook may not run. With this, another thread that meets the broken connection
// runs the exit hook and ends the process itself, without a second exit() (the main thread may be
// waiting for that very thread, and never come).

namespace DisplayLoss {

// Once the QApplication exists on the xcb platform.
void install();

} // namespace DisplayLoss
