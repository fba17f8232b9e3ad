#pragma once
// The window that carries the live marks: frameless, click-through, never focused, on every desktop,
// above everything, redrawn on every frame while it is shown. Without a compositing manager an X
// window cannot be translucent, so it is shaped to the marks it paints each frame and paints them
// over a picture of the screen beneath, which keeps their soft edges and fading captions right.

#include "screen/AnnotationDrawing.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRasterWindow>
#include <QRegion>
#include <QTimer>

class OverlayWindow : public QRasterWindow
{
    Q_OBJECT
public:
    // `beneath` is the screen under `frame`, grabbed before the window appears; it is only used
    // when `composited` is false.
    OverlayWindow(AnnotationDrawing::Annotations annotations, const QRect &frame, const QColor &ink,
        bool composited, QImage beneath);

    // Shows the window and starts the drawing's clock.
    void start();

    bool composited() const { return m_composited; }
    const QImage &beneath() const { return m_beneath; }
    // The part of the window shown on screen when there is no compositor.
    QRegion shape() const { return m_shape; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void nextFrame();

    AnnotationDrawing::Annotations m_annotations;
    QColor m_ink;
    bool m_composited;
    QImage m_beneath;
    QElapsedTimer m_clock;
    QTimer m_frameTimer;
    std::vector<AnnotationDrawing::Mark> m_marks;
    AnnotationDrawing::MarkCache m_cache;
    QRegion m_painted;
    QRegion m_shape;
};
