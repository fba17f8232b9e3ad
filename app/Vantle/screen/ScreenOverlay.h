#pragma once
// Shows the tutor's marks over the screen that was captured for a few seconds, then takes them away.
// One overlay lives as long as the app; each `show` replaces whatever it showed before.

#include "screen/AnnotationDrawing.h"

#include <QColor>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <chrono>
#include <memory>

class OverlayWindow;
class QWindow;

class ScreenOverlay : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        double secondsPerMark = 0.8; // the time each mark adds to the caller's
        QColor ink = AnnotationDrawing::defaultInk();
    };

    explicit ScreenOverlay(QObject *parent = nullptr);
    ScreenOverlay(QObject *parent, Options options);
    ~ScreenOverlay() override;

    // Draws `annotations` over `frame` (logical desktop coordinates, as ScreenCapture gives it) for
    // `seconds` plus the time per mark. An empty list, or a frame no window can have, shows nothing.
    void show(const AnnotationDrawing::Annotations &annotations, const QRect &frame, double seconds);
    void clear();

    bool isShowing() const { return m_window != nullptr; }
    QWindow *window() const;
    // What is shown now, for tests and diagnostics: the marks and frame of the last `show` while it
    // lasts (empty and null once hidden), and the time until it hides itself (0 when nothing shows).
    const AnnotationDrawing::Annotations &shownAnnotations() const { return m_shown; }
    QRect shownFrame() const { return m_window ? m_shownFrame : QRect(); }
    std::chrono::milliseconds remainingTime() const;

    // seconds + secondsPerMark * marks; the seconds count as 0 when not finite, and both they and the
    // total stay within 0...3600.
    static std::chrono::milliseconds visibleTime(double seconds, std::size_t marks, double secondsPerMark);

private:
    Options m_options;
    std::unique_ptr<OverlayWindow> m_window;
    QTimer m_hideTimer;
    AnnotationDrawing::Annotations m_shown;
    QRect m_shownFrame;
};
