#pragma once

#include "views/rules/TipDelay.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

namespace vantle {

// A help text's own window: whether it shows (after the delay, while its area is wanted) and where
// (beside the area, placed as it shows and again when the panel moves or the tip's size changes
// while it shows).
class HelpTipVM : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *area READ area WRITE setArea NOTIFY areaChanged)
    Q_PROPERTY(bool wanted READ wanted WRITE setWanted NOTIFY wantedChanged)
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QPoint position READ position NOTIFY positionChanged)

public:
    using Clock = std::function<TipDelay::Time()>;

    explicit HelpTipVM(QObject *parent = nullptr);

    QQuickItem *area() const { return m_area; }
    void setArea(QQuickItem *area);
    bool wanted() const { return m_wanted; }
    void setWanted(bool wanted);
    QSizeF size() const { return m_size; }
    void setSize(QSizeF size);
    bool shown() const { return m_shown; }
    QPoint position() const { return m_position; }

    // The delay and the clock it is measured on (tests give their own and call recheck()).
    void setTiming(std::chrono::milliseconds delay, Clock clock);

public slots:
    // Looks at the clock again: shows the tip once its delay has run out.
    void recheck();

signals:
    void areaChanged();
    void wantedChanged();
    void sizeChanged();
    void shownChanged();
    void positionChanged();

private:
    void followWindow();
    void place();
    void placeIfShown();
    void setShown(bool shown);

    QPointer<QQuickItem> m_area;
    QMetaObject::Connection m_windowMoves[2];
    bool m_wanted = false;
    QSizeF m_size;
    bool m_shown = false;
    QPoint m_position;
    TipDelay m_delay;
    Clock m_clock;
    QTimer m_timer;
};

} // namespace vantle
