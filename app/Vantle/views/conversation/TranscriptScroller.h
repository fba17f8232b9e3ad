#pragma once

#include "views/rules/EndKeeper.h"

#include <QObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vantle {

class TranscriptChunks;

// How the transcript's list scrolls:
//     TranscriptScroller { id: scroller; list: list; bar: scrollBar; model: vm.rows }
//     WheelHandler { onWheel: (event) => scroller.wheel(event.pixelDelta.y, event.angleDelta.y) }
// - The number of lines is compared, once per event-loop turn, with the number it last saw; a
//   different count over a list that is not empty glides (0.25 s, ease-out) to the last row, its
//   bottom at the viewport's bottom. The first count it sees (the lines already there when the view
//   appears) asks for none, so such a list stays at its top. The count follows the model's lines;
//   `count` can also be set directly.
// - A list that showed its end keeps it across every change of its size or its rows' heights
//   (`EndKeeper`); where the learner scrolled to (with the wheel or the scroll bar) stays put.
// - The wheel scrolls within the list's bounds.
class TranscriptScroller : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *list READ list WRITE setList NOTIFY listChanged)
    Q_PROPERTY(QQuickItem *bar READ bar WRITE setBar NOTIFY barChanged)
    Q_PROPERTY(vantle::TranscriptChunks *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)

public:
    explicit TranscriptScroller(QObject *parent = nullptr);

    // A ListView (any vertical Flickable with the item view's invokable methods).
    QQuickItem *list() const { return m_list; }
    void setList(QQuickItem *list);
    // The list's scroll bar: while it is held, the learner moves the list.
    QQuickItem *bar() const { return m_bar; }
    void setBar(QQuickItem *bar);
    TranscriptChunks *model() const { return m_model; }
    void setModel(TranscriptChunks *model);
    int count() const { return m_count; }
    void setCount(int count);

    Q_INVOKABLE void wheel(qreal pixelDeltaY, qreal angleDeltaY);

signals:
    void listChanged();
    void barChanged();
    void modelChanged();
    void countChanged();
    // Asked for a glide to `row`, the last one.
    void scrollToEnd(int row);

private:
    void recount();
    void settle();
    void glideTo(int row);
    void glided();
    Q_SLOT void moved();
    void keepEnd();
    ListViewport viewport() const;
    void setContentY(qreal contentY);

    QPointer<QQuickItem> m_list;
    QPointer<QQuickItem> m_bar;
    QPointer<TranscriptChunks> m_model;
    int m_count = 0;
    std::optional<int> m_seen;
    bool m_scheduled = false;
    EndKeeper m_keeper;
    bool m_setting = false;
    bool m_keeping = false; // a keepEnd is queued
    int m_glideRow = -1;
    QPropertyAnimation m_glide;
};

} // namespace vantle
