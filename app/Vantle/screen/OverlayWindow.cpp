#include "screen/OverlayWindow.h"

#include "screen/X11.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFallbackRefreshHz = 60;

// A shape may not be empty: an empty mask means "no mask", which would show the whole window.
const QRegion kHiddenShape(0, 0, 1, 1);

} // namespace

OverlayWindow::OverlayWindow(AnnotationDrawing::Annotations annotations, const QRect &frame,
    const QColor &ink, bool composited, QImage beneath)
    : m_annotations(std::move(annotations))
    , m_ink(ink)
    , m_composited(composited)
    , m_beneath(std::move(beneath))
{
    // Bypassing the window manager keeps the window on every desktop, out of the task bar and the
    // window cycle, and unfocused; the hints say the same to whatever still reads them.
    setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
        | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
    if (m_composited) {
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setAlphaBufferSize(8);
        setFormat(format);
    }
    setGeometry(frame);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &OverlayWindow::nextFrame);
}

void OverlayWindow::start()
{
    create();
    if (!m_composited) {
        m_shape = kHiddenShape;
        setMask(m_shape);
    }
    m_clock.start();
    setVisible(true);
    double hz = screen() ? screen()->refreshRate() : kFallbackRefreshHz;
    if (!(hz >= 1 && hz <= 1000))
        hz = kFallbackRefreshHz;
    m_frameTimer.start(std::max(1, static_cast<int>(std::lround(1000 / hz))));
    nextFrame();
}

void OverlayWindow::nextFrame()
{
    const double t = static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
    m_marks = AnnotationDrawing::layout(m_annotations, QSizeF(size()), t);
    const QRegion painted = m_cache.paintedRegion(m_marks) & QRect(QPoint(), size());
    if (!m_composited) {
        const QRegion shape = painted.isEmpty() ? kHiddenShape : painted;
        if (shape != m_shape) {
            m_shape = shape;
            setMask(m_shape);
        }
    }
    // Only what was painted last frame or is painted now can change.
    update(m_painted | painted);
    m_painted = painted;
    // The panel may have been raised since; the marks must stay above it. (Only X lets a window
    // restack itself; elsewhere the request would merely warn on every frame.)
    if (x11::available())
        raise();
}

void OverlayWindow::paintEvent(QPaintEvent *event)
{
    // Rectangle by rectangle rather than through a clip: the shape has hundreds of them, and the
    // raster engine's complex clipping would cost more than the whole frame may. The marks lie
    // inside what was updated, so they need no clip at all.
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : event->region()) {
        if (m_composited)
            painter.fillRect(r, Qt::transparent);
        else
            painter.drawImage(r.topLeft(), m_beneath,
                QRectF(QPointF(r.topLeft()) * m_beneath.devicePixelRatio(),
                    QSizeF(r.size()) * m_beneath.devicePixelRatio()));
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_cache.paint(painter, m_marks, m_ink);
}
