#include "views/conversation/TranscriptScroller.h"

namespace vantle {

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
