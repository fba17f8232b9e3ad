#pragma once

#include "state/Phase.h"
#include "views/orb/OrbClock.h"

#include <QMetaObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The animated orb, drawn centred on the smaller side of the item. Something that runs once per
// frame (a FrameAnimation with `running: orb.animated`) calls `tick()`, which takes the time and
// the levels of that frame; painting uses only what the last tick stored, because the scene graph
// may paint more or less often than it ticks, and on its render thread.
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
    // Whether ticks are wanted: the window is visible, and motion is not reduced unless the mode is
    // live (whose levels still move the picture).
    Q_PROPERTY(bool animated READ animated NOTIFY animatedChanged)

public:
    explicit OrbItem(QQuickItem *parent = nullptr);
    ~OrbItem() override;

    OrbMode mode() const { return m_mode; }
    void setMode(OrbMode mode);
    QObject *levelSource() const { return m_levelSource; }
    void setLevelSource(QObject *source);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    bool animated() const { return m_animated; }

    // Reads the clock once and the levels once, keeps them for painting and asks for a repaint.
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

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void watchWindow(QQuickWindow *window);
    void updateAnimated();

    OrbClock m_clock;
    OrbMode m_mode = OrbMode::Idle;
    QPointer<QObject> m_levelSource;
    bool m_reduceMotion = false;
    bool m_animated = false;
    double m_time = 0;
    double m_input = 0;
    double m_output = 0;
    QMetaObject::Connection m_windowVisible;
};

} // namespace vantle
