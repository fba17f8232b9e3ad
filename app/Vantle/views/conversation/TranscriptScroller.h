#pragma once

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vantle {

// When the transcript scrolls to its newest line: the number of lines is compared, once per
// event-loop turn, with the number it last saw; a different count over a list that is not empty
// asks for one scroll to the last row. The first count it sees (the lines already there when the
// view appears) asks for none, so such a list stays at its top.
//     TranscriptScroller { model: vm.lines; onScrollToEnd: (row) => ... }
// The count follows the model's rows; `count` can also be set directly.
//
// It also keeps the end in view across a change of the list's height (a notice or the pending-edit
// bar above it): `contentYForHeight` gives the list's new contentY.
class TranscriptScroller : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)

public:
    explicit TranscriptScroller(QObject *parent = nullptr);

    QObject *model() const { return m_model; }
    void setModel(QObject *model);
    int count() const { return m_count; }
    void setCount(int count);

    // Where a vertical list stands, in its own terms (Flickable's contentY, originY, contentHeight
    // and margins), and its height.
    struct Viewport
    {
        qreal contentY = 0;
        qreal originY = 0;
        qreal contentHeight = 0;
        qreal topMargin = 0;
        qreal bottomMargin = 0;
        qreal height = 0;
    };
    // The contentY after the height becomes `newHeight`. A list that showed its end (its last row
    // whole, so within the bottom margin of the very end) keeps the same distance from the end; any
    // other keeps its contentY, so what the learner scrolled to stays where it is.
    static qreal contentYForHeight(const Viewport &before, qreal newHeight);
    Q_INVOKABLE qreal contentYForHeight(qreal contentY, qreal originY, qreal contentHeight, qreal topMargin,
        qreal bottomMargin, qreal oldHeight, qreal newHeight) const;

signals:
    void modelChanged();
    void countChanged();
    // Bring `row`, the last one, into view with its bottom at the viewport's bottom.
    void scrollToEnd(int row);

private:
    void recount();
    void settle();

    QPointer<QAbstractItemModel> m_model;
    int m_count = 0;
    std::optional<int> m_seen;
    bool m_scheduled = false;
};

} // namespace vantle
