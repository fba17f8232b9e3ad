#include "views/conversation/TranscriptScroller.h"

#include "views/conversation/TranscriptChunks.h"

#include <QEasingCurve>

namespace vantle {
namespace {

constexpr int kGlideMs = 250;
constexpr int kPositionAtEnd = 2; // ListView.End

qreal real(const QObject *object, const char *name)
{
    return object->property(name).toReal();
}

} // namespace

TranscriptScroller::TranscriptScroller(QObject *parent)
    : QObject(parent)
{
    m_glide.setPropertyName("contentY");
    m_glide.setDuration(kGlideMs);
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_glide.setEasingCurve(easeOut);
    connect(&m_glide, &QPropertyAnimation::finished, this, &TranscriptScroller::glided);
    connect(this, &TranscriptScroller::scrollToEnd, this, &TranscriptScroller::glideTo);
}

void TranscriptScroller::setList(QQuickItem *list)
{
    if (list == m_list)
        return;
    m_glide.stop();
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = list;
    m_glide.setTargetObject(list);
    m_keeper.forget();
    if (list) {
        // Every change of the list's place or shape, whoever made it.
        for (const char *signal : { SIGNAL(contentYChanged()), SIGNAL(originYChanged()),
                 SIGNAL(contentHeightChanged()), SIGNAL(heightChanged()), SIGNAL(widthChanged()),
                 SIGNAL(topMarginChanged()), SIGNAL(bottomMarginChanged()) })
            connect(list, signal, this, SLOT(moved()));
    }
    emit listChanged();
}

void TranscriptScroller::setBar(QQuickItem *bar)
{
    if (bar == m_bar)
        return;
    m_bar = bar;
    emit barChanged();
}

void TranscriptScroller::setModel(TranscriptChunks *model)
{
    if (model == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        connect(model, &TranscriptChunks::lineCountChanged, this, &TranscriptScroller::recount);
        connect(model, &TranscriptChunks::sourceChanged, this, &TranscriptScroller::recount);
        recount();
    }
    emit modelChanged();
}

void TranscriptScroller::recount()
{
    // Before the chunks have lines to follow, their count of none is no first count.
    if (m_model && m_model->source())
        setCount(m_model->lineCount());
}

void TranscriptScroller::setCount(int count)
{
    if (!m_seen) {
        m_count = count;
        m_seen = count;
        emit countChanged();
        return;
    }
    if (count == m_count)
        return;
    m_count = count;
    emit countChanged();
    if (m_scheduled)
        return;
    // Several lines added in one turn (one by one or at once) give one scroll, to the last of them.
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &TranscriptScroller::settle, Qt::QueuedConnection);
}

void TranscriptScroller::settle()
{
    m_scheduled = false;
    if (m_count == *m_seen)
        return;
    m_seen = m_count;
    if (m_count > 0)
        emit scrollToEnd(m_model ? m_model->rowCount() - 1 : m_count - 1);
}

ListViewport TranscriptScroller::viewport() const
{
    if (!m_list)
        return {};
    return { real(m_list, "contentY"), real(m_list, "originY"), real(m_list, "contentHeight"),
        real(m_list, "topMargin"), real(m_list, "bottomMargin"), m_list->height() };
}

void TranscriptScroller::setContentY(qreal contentY)
{
    m_setting = true;
    m_list->setProperty("contentY", contentY);
    m_setting = false;
}

void TranscriptScroller::moved()
{
    if (!m_list || m_setting)
        return;
    if (m_bar && m_bar->property("pressed").toBool()) {
        m_keeper.settle(viewport()); // the learner drags the scroll bar
        return;
    }
    // A new size, rows that grew or shrank (laid out anew at another width, built on the way), or
    // the list keeping itself within its bounds. The list tells its origin and its height one at a
    // time while it lays itself out, and moving it then would not build the rows at its new place:
    // the end is kept once it is done.
    if (m_keeping)
        return;
    m_keeping = true;
    QMetaObject::invokeMethod(this, &TranscriptScroller::keepEnd, Qt::QueuedConnection);
}

void TranscriptScroller::keepEnd()
{
    m_keeping = false;
    // A glide is on its way, or about to start for lines that just came: it brings the end.
    if (!m_list || m_scheduled || m_glide.state() == QAbstractAnimation::Running)
        return;
    const ListViewport now = viewport();
    const qreal kept = m_keeper.follow(now);
    if (kept != now.contentY)
        setContentY(kept);
}

void TranscriptScroller::wheel(qreal pixelDeltaY, qreal angleDeltaY)
{
    if (!m_list)
        return;
    m_glide.stop();
    const ListViewport now = viewport();
    setContentY(now.clamped(now.contentY + wheelStep(pixelDeltaY, angleDeltaY)));
    m_keeper.settle(viewport());
}

void TranscriptScroller::glideTo(int row)
{
    if (!m_list || row < 0)
        return;
    m_glide.stop();
    QQuickItem *list = m_list;
    const ListViewport before = viewport();
    QMetaObject::invokeMethod(list, "forceLayout");
    QQuickItem *built = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, built), Q_ARG(int, row));
    const int rows = list->property("count").toInt();
    qreal to = 0;
    m_setting = true;
    if (built) {
        // Already laid out: its place is known without moving the list there and back.
        const ListViewport now = viewport();
        to = std::max(now.top(), built->y() + built->height() - now.height);
    } else if (row == rows - 1) {
        // The last row ends where the content ends but for the bottom inset. Rows built on the
        // way may correct that estimate; the glide's end puts the row in place.
        const ListViewport now = viewport();
        to = std::max(now.top(), now.originY + now.contentHeight - now.height);
    } else {
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, kPositionAtEnd));
        to = real(list, "contentY");
        list->setProperty("contentY", before.contentY);
    }
    m_setting = false;
    m_glideRow = row;
    m_glide.setStartValue(real(list, "contentY"));
    m_glide.setEndValue(to);
    m_glide.start();
}

void TranscriptScroller::glided()
{
    if (!m_list)
        return;
    const int rows = m_list->property("count").toInt();
    if (m_glideRow >= 0 && m_glideRow < rows) {
        m_setting = true;
        QMetaObject::invokeMethod(
            m_list, "positionViewAtIndex", Q_ARG(int, m_glideRow), Q_ARG(int, kPositionAtEnd));
        m_setting = false;
    }
    m_keeper.settle(viewport());
}

} // namespace vantle
