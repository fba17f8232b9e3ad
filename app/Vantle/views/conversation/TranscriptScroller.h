#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vantle {

// When the transcript scrolls to its newest line: the count of lines it is bound to is compared,
// once per event-loop turn, with the count it last saw; a different count over a list that is not
// empty asks for one scroll to the last row. The first count it sees (lines already there when the
// view appears) asks for none, so such a list stays at its top.
class TranscriptScroller : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)

public:
    explicit TranscriptScroller(QObject *parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);

signals:
    void countChanged();
    // Bring `row`, the last one, into view with its bottom at the viewport's bottom.
    void scrollToEnd(int row);

private:
    void settle();

    int m_count = 0;
    std::optional<int> m_seen;
    bool m_scheduled = false;
};

} // namespace vantle
