/*
 * Keeps at most one overlay window and a single-shot timer that takes it away. A show() first
 * saves what it needs from the old window, then clears it, and opens a new one. Without a
 * compositor the new window is given a picture of the screen beneath, patched where the old
 * overlay may still be visible. The window, the timer and the shown marks are set and reset
 * together.
 */
#include "screen/ScreenOverlay.h"

#include "screen/OverlayWindow.h"
#include "screen/ScreenCapture.h"
#include "screen/X11.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMaxSeconds = 3600;
constexpr int kMaxWindowExtent = 32767; // X11 window sizes are 16-bit

// What is kept of the overlay being replaced; it stays empty if there was none or if that one was
// composited.
struct Previous
{
    QRect frame;
    QImage beneath;
    QRegion shape;
};

// Fills in the alpha byte that the X server leaves at 0; otherwise the grab would be blended as if
// transparent when painted in grabBeneath().
void makeOpaque(QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xff000000u;
    }
}

// The screen beneath `frame` as it looks without any overlay. An overlay that was just taken away
// may still show where it was shaped until the windows beneath repaint; there its own picture of
// the screen beneath stands in.
QImage grabBeneath(const QRect &frame, const Previous &previous)
{
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1;
    // Device pixels with the ratio set, so the painter below works in logical coordinates. Black
    // remains where the screen does not reach.
    QImage beneath(frame.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    beneath.setDevicePixelRatio(ratio);
    beneath.fill(Qt::black);
    if (!screen)
        return beneath;
    QPainter painter(&beneath);
    const QRect screenFrame = screen->geometry();
    QImage grab = ScreenCapture::grabScreen(*screen);
    makeOpaque(grab);
    painter.drawImage(QRectF(screenFrame.topLeft() - frame.topLeft(), screenFrame.size()), grab);
    if (!previous.beneath.isNull() && !previous.shape.isEmpty()) {
        const QPoint offset = previous.frame.topLeft() - frame.topLeft();
        // Both the shape and the old picture are relative to the old frame, so the same offset
        // moves them into the new one.
        painter.setClipRegion(previous.shape.translated(offset));
        painter.drawImage(offset, previous.beneath);
    }
    return beneath;
}

} // namespace

ScreenOverlay::ScreenOverlay(QObject *parent)
    : ScreenOverlay(parent, Options {})
{ }

ScreenOverlay::ScreenOverlay(QObject *parent, Options options)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_hideTimer, &QTimer::timeout, this, &ScreenOverlay::clear);
}

ScreenOverlay::~ScreenOverlay() = default;

std::chrono::milliseconds ScreenOverlay::visibleTime(double seconds, std::size_t marks, double secondsPerMark)
{
    // 5 seconds with 3 marks at 0.8 each gives 7.4, so 7400 ms. A per-mark time that is negative
    // or not finite adds nothing.
    const double base = std::isfinite(seconds) ? std::clamp(seconds, 0.0, kMaxSeconds) : 0.0;
    const double perMark = std::isfinite(secondsPerMark) ? std::max(0.0, secondsPerMark) : 0.0;
    const double total = std::min(kMaxSeconds, base + perMark * static_cast<double>(marks));
    return std::chrono::milliseconds(std::llround(total * 1000));
}

void ScreenOverlay::show(
    const AnnotationDrawing::Annotations &annotations, const QRect &frame, double seconds)
{
    // Must be read before clear(), which destroys the window that holds these.
    Previous previous;
    if (m_window && !m_window->composited())
        previous = { m_window->geometry(), m_window->beneath(), m_window->shape() };
    clear();
    if (annotations.empty())
        return;
    // Tested after clear(), so a frame that cannot be shown still removes the old marks.
    if (frame.width() <= 0 || frame.height() <= 0 || frame.width() > kMaxWindowExtent
        || frame.height() > kMaxWindowExtent)
        return;

    const bool composited = x11::compositorRunning();
    QImage beneath = composited ? QImage() : grabBeneath(frame, previous);
    m_window
        = std::make_unique<OverlayWindow>(annotations, frame, m_options.ink, composited, std::move(beneath));
    m_window->start();
    m_shown = annotations;
    m_shownFrame = frame;
    m_hideTimer.start(visibleTime(seconds, annotations.size(), m_options.secondsPerMark));
}

void ScreenOverlay::clear()
{
    // Also the timer's slot. It can be called with nothing shown, and the timer is stopped so that
    // an old timeout cannot cut a later show() short.
    m_hideTimer.stop();
    m_shown.clear();
    m_shownFrame = QRect();
    if (m_window) {
        m_window->hide();
        m_window.reset();
    }
}

QWindow *ScreenOverlay::window() const
{
    return m_window.get();
}

std::chrono::milliseconds ScreenOverlay::remainingTime() const
{
    if (!m_window || !m_hideTimer.isActive())
        return std::chrono::milliseconds(0);
    return m_hideTimer.remainingTimeAsDuration();
}
