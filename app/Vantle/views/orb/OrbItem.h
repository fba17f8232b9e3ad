#pragma once

#include "state/Phase.h"
#include "views/orb/OrbCadence.h"
#include "views/orb/OrbClock.h"
#include "views/orb/OrbLayers.h"

#include <QMetaObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The animated orb, drawn centred on the smaller side of the item. A tick takes the time and the
// levels of one frame; painting uses only what the last tick stored, because the scene graph may
// paint more or less often than it ticks, and on its render thread. When ticks come follows
// OrbCadence: while `everyFrame`, something that runs once per display frame (a FrameAnimation with
// `running: orb.everyFrame`) calls `tick()`; in the breath cadence the item ticks itself, at the
// moments nextBreathFrame() gives, so a picture that moves by less than a tenth of a device pixel
// costs no frame; with no cadence nothing ticks. The window counts as shown only while it is exposed
// (not closed, minimised or on another desktop).
//
// `levelSource` is any object that implements OrbLevelSource (views/orb/OrbLevels.h), such as the
// application state's facade; without one the levels are 0. (Not `state`: Item has one already.)
// The item is transparent where nothing is drawn and has no accessible role.
class OrbItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantle::PhaseTypes::OrbMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QObject *levelSource READ levelSource WRITE setLevelSource NOTIFY levelSourceChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    // Whether the picture moves at all: the window is exposed, and motion is not reduced unless the
    // mode is live (whose levels still move the picture).
    Q_PROPERTY(bool animated READ animated NOTIFY animatedChanged)
    // Whether ticks are wanted once per display frame.
    Q_PROPERTY(bool everyFrame READ everyFrame NOTIFY everyFrameChanged)

public:
    explicit OrbItem(QQuickItem *parent = nullptr);
    ~OrbItem() override;

    OrbMode mode() const { return m_mode; }
    void setMode(OrbMode mode);
    QObject *levelSource() const { return m_levelSource; }
    void setLevelSource(QObject *source);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    bool animated() const { return m_cadence != OrbCadence::Cadence::none; }
    bool everyFrame() const { return m_cadence == OrbCadence::Cadence::everyFrame; }
    OrbCadence::Cadence cadence() const { return m_cadence; }
    // The clock's moment of the next tick of the breath cadence, or infinity when none is due.
    double nextBreathTick() const { return m_nextBreath; }

    // Reads the clock once and the levels once, keeps them for painting and asks for a repaint; in
    // the breath cadence it also sets the next tick.
    Q_INVOKABLE void tick();

    // What the next paint draws from; time is already 0 under reduced motion.
    struct Frame
    {
        double time = 0;
        double input = 0;
        double output = 0;
    };
    Frame frame() const;

    void setClock(OrbClock clock);
    void paint(QPainter *painter) override;

signals:
    void modeChanged();
    void levelSourceChanged();
    void reduceMotionChanged();
    void animatedChanged();
    void everyFrameChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);
    void updateCadence();
    // Sets the breath cadence's next tick from the last drawn moment; outside that cadence, none.
    void scheduleBreath();

    OrbClock m_clock;
    OrbMode m_mode = OrbMode::Idle;
    QPointer<QObject> m_levelSource;
    bool m_reduceMotion = false;
    OrbCadence::Cadence m_cadence = OrbCadence::Cadence::none;
    double m_time = 0;
    double m_input = 0;
    double m_output = 0;
    double m_nextBreath;
    QTimer m_breathTimer;
    OrbLayers m_layers;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowVisible;
    QMetaObject::Connection m_windowScreen;
};

} // namespace vantle
