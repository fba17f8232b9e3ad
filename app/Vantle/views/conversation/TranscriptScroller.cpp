#include "views/conversation/TranscriptScroller.h"

#include <algorithm>

namespace vantle {
namespace {

// Scroll positions are fractional; a list within this of its end counts as at its end.
constexpr qreal kSlack = 0.5;

qreal endOf(const TranscriptScroller::Viewport &view, qreal height)
{
    const qreal top = view.originY - view.topMargin;
    return std::max(top, view.originY + view.contentHeight + view.bottomMargin - height);
}

} // namespace

qreal TranscriptScroller::contentYForHeight(const Viewport &before, qreal newHeight)
{
    const qreal end = endOf(before, before.height);
    const qreal fromEnd = end - before.contentY;
    if (fromEnd > before.bottomMargin + kSlack)
        return before.contentY;
    const qreal top = before.originY - before.topMargin;
    return std::max(top, endOf(before, newHeight) - std::max<qreal>(fromEnd, 0));
}

qreal TranscriptScroller::contentYForHeight(qreal contentY, qreal originY, qreal contentHeight,
    qreal topMargin, qreal bottomMargin, qreal oldHeight, qreal newHeight) const
{
    return contentYForHeight(
        { contentY, originY, contentHeight, topMargin, bottomMargin, oldHeight }, newHeight);
}

TranscriptScroller::TranscriptScroller(QObject *parent)
    : QObject(parent)
{ }

void TranscriptScroller::setModel(QObject *model)
{
    auto *rows = qobject_cast<QAbstractItemModel *>(model);
    if (rows == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = rows;
    if (rows) {
        connect(rows, &QAbstractItemModel::rowsInserted, this, &TranscriptScroller::recount);
        connect(rows, &QAbstractItemModel::rowsRemoved, this, &TranscriptScroller::recount);
        connect(rows, &QAbstractItemModel::modelReset, this, &TranscriptScroller::recount);
        connect(rows, &QAbstractItemModel::layoutChanged, this, &TranscriptScroller::recount);
        recount();
    }
    emit modelChanged();
}

void TranscriptScroller::recount()
{
    if (m_model)
        setCount(m_model->rowCount());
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
        emit scrollToEnd(m_count - 1);
}

} // namespace vantle
