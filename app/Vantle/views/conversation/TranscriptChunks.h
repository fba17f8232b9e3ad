#pragma once

#include "views/rules/LineChunks.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace vantle {

// The transcript's lines as the list shows them: one row per chunk of a line (`lineChunks`), so a
// long line is laid out a chunk at a time as its rows come into view, and no single layout grows
// with the line. Roles: lineId, fromNubo, text (the chunk's), first (the line's first chunk, which
// carries the speaker label), breakAfter (a line break of the text follows the chunk).
// Follows the source's inserts, removals and changes row by row; anything else rebuilds it.
class TranscriptChunks : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The transcript's view model makes its chunks.")
    Q_PROPERTY(int lineCount READ lineCount NOTIFY lineCountChanged)

public:
    enum Role { LineIdRole = Qt::UserRole + 1, FromNuboRole, TextRole, FirstRole, BreakAfterRole };

    explicit TranscriptChunks(QObject *parent = nullptr);

    // A model with the roles lineId, fromNubo and text, one row per line.
    void setSource(QAbstractItemModel *lines);
    QAbstractItemModel *source() const { return m_source; }

    int lineCount() const { return int(m_lines.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void lineCountChanged();
    void sourceChanged();

private:
    struct Line
    {
        QString id;
        bool fromNubo = false;
        QString text;
        QList<LineChunk> chunks;
    };

    Line read(int sourceRow) const;
    void renumber();
    void rebuild();
    void inserted(int first, int last);
    void removed(int first, int last);
    void changed(int first, int last);

    QPointer<QAbstractItemModel> m_source;
    int m_idRole = -1;
    int m_fromNuboRole = -1;
    int m_textRole = -1;
    std::vector<Line> m_lines;
    std::vector<int> m_firstRow; // the first row of each line, and the row count last
};

} // namespace vantle
