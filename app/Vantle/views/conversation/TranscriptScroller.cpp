#include "views/conversation/TranscriptScroller.h"

namespace vantle {

TranscriptScroller::TranscriptScroller(QObject *parent)
    : QObject(parent)
{ }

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
