#pragma once
// One still picture of the screen under the pointer, sent with a question so the tutor can see what
// the learner sees: the app's own windows left out, the pointer drawn in, scaled down to a size
// limit and encoded as JPEG, together with the screen's frame for laying marks over it later.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <qcoro/qcorotask.h>

class QScreen;

#include <chrono>
#include <optional>

class ScreenCapture
{
public:
    struct Shot
    {
        QByteArray jpeg;
        QRect screenFrame; // logical desktop coordinates, origin top-left, as the overlay takes them
    };

    struct Failure
    {
        enum Code {
            featureUnsupported = 3328, // no screen, not X11, or the window system gave no picture
            coderInvalidValue = 4866, // the picture could not be encoded
        };
        Code code = featureUnsupported;
    };

    struct Result
    {
        std::optional<Shot> shot;
        Failure failure;
        bool ok() const { return shot.has_value(); }
    };

    struct Options
    {
        // After the app's windows are unmapped, how long the windows beneath get to repaint.
        std::chrono::milliseconds settleDelay { 100 };
        // How long to wait at most for a window manager to take the windows' frames away.
        std::chrono::milliseconds unmapTimeout { 500 };
    };

    // `maxDimension`: the largest width or height of the picture; `quality`: JPEG factor in 0...1.
    static QCoro::Task<Result> capture(double maxDimension, double quality);
    static QCoro::Task<Result> capture(double maxDimension, double quality, Options options);

    // The whole of `screen` in device pixels, Format_RGB32; null when the window system gives nothing.
    // The X server leaves each pixel's pad byte 0, not the 0xff Qt expects: harmless for scaling and
    // encoding, but the pixels must be made opaque before they are composed with alpha.
    static QImage grabScreen(QScreen &screen);

    // The last step of `capture`: `grab` made no larger than `target` with smooth scaling, then
    // encoded as JPEG with `quality` (0...1; not finite counts as 0.7). Empty when encoding fails.
    static QByteArray encode(QImage grab, QSize target, double quality);

    // The screen to capture: the first whose frame holds the pointer (left and top edges inside,
    // right and bottom edges outside), else the primary one, else the first; -1 when there is none.
    static int chooseScreen(QPoint pointer, const QList<QRect> &frames, int primary);

    // The picture's size for a screen of `logical` size: the long side becomes min(maxDimension,
    // long side), the short side is scaled with it and cut to a whole number; never larger.
    static QSize targetSize(QSize logical, double maxDimension);
};
