#pragma once
// The app's floating panel: a frameless window above ordinary windows on every desktop that shows
// without taking the focus, hosts the QML panel frame (and inside it the panel's root), switches
// between the full panel and the compact strip, and keeps its frame between runs.

#include "shell/PanelGeometry.h"

#include <QPointer>
#include <QQuickView>
#include <QTimer>
#include <QVariantAnimation>

#include <chrono>
#include <optional>

class FrameStore;

class FloatingPanel : public QQuickView
{
    Q_OBJECT
public:
    static constexpr const char *kFrameKey = "VantlePanel/frame";
    static constexpr const char *kTitle = "Vantle";
    // Presses this close to an edge of the full panel resize it.
    static constexpr int kResizeMargin = 6;

    struct Options
    {
        // Where the frame is restored from and saved to; none: the panel neither restores nor saves.
        FrameStore *frameStore = nullptr;
        std::chrono::milliseconds saveDelay { 500 };
        std::chrono::milliseconds animation { 200 };
    };

    // `rootProperties`: the initial properties of the QML root (its `state`). The panel is not shown.
    explicit FloatingPanel(const QVariantMap &rootProperties, Options options);
    explicit FloatingPanel(const QVariantMap &rootProperties);
    ~FloatingPanel() override; // saves a pending frame

    // Shows the full panel or the compact strip, keeping the top-right corner, inside the screen.
    // Animated, the frame moves over Options::animation; a later call stops an animation under way.
    void apply(bool compact, bool animated);
    bool isCompact() const { return m_mode.compact; }
    bool isAnimating() const;

    // Saves the frame now when a save is pending.
    void flushFrame();

    // The panel's top-level QML object; null when it failed to load (the errors are logged).
    QQuickItem *frameItem() const;

public slots:
    // Full mode only: fills the screen's available area, or goes back to the frame before.
    void zoom();

signals:
    // A right press that no item took, at this global position: the delegate opens its menu.
    void menuRequested(const QPoint &globalPosition);
    // An apply has put the frame and the size limits in place (after its animation).
    void applied();

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::optional<QRect> availableArea(const QRect &frame) const;
    void setLimits(const PanelGeometry::Limits &limits);
    void finishApply();
    void frameChanged();
    void saveFrame();

    Options m_options;
    PanelGeometry::Mode m_mode;
    PanelGeometry::Limits m_targetLimits = PanelGeometry::limits(false);
    QVariantAnimation m_animation;
    QTimer m_saveTimer;
    bool m_restoring = true;
    std::optional<QRect> m_unzoomed;

    // A move or resize by the left button, from a press no item took.
    struct Drag
    {
        Qt::Edges edges; // none: a move
        QPointF pressGlobal;
        QRect startFrame;
    };
    std::optional<Drag> m_drag;
};
