/*
 * A flat list model that a test fills by hand, with ids made here. Both ways of changing it build
 * their rows through make() and then announce the change with the signal that fits it, so an
 * attached view follows as it would with real lines.
 */
#include "TranscriptLines.h"

TranscriptLines::TranscriptLines(QObject *parent)
    : QAbstractListModel(parent)
{ }

// The counter only goes up, so replaced lines get new ids even when their text is the same.
TranscriptLines::Row TranscriptLines::make(const Line &line)
{
    return { QStringLiteral("line-%1").arg(m_nextId++), line };
}

void TranscriptLines::append(bool fromNubo, const QString &text)
{
    const int row = static_cast<int>(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append(make({ fromNubo, text }));
    endInsertRows();
}

void TranscriptLines::replace(const QList<Line> &lines)
{
    QList<Row> next;
    for (const Line &line : lines)
        next.append(make(line));
    // Two lines replaced by two others keep their rows and signal 0 to 1; empty replaced by empty
    // signals nothing, as there is no row to name.
    if (next.size() == m_rows.size()) {
        m_rows = std::move(next);
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1));
        return;
    }
    beginResetModel();
    m_rows = std::move(next);
    endResetModel();
}

int TranscriptLines::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant TranscriptLines::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case LineIdRole:
        return row.id;
    case FromNuboRole:
        return row.line.fromNubo;
    case TextRole:
    case Qt::DisplayRole:
        return row.line.text;
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptLines::roleNames() const
{
    return { { LineIdRole, "lineId" }, { FromNuboRole, "fromNubo" }, { TextRole, "text" } };
}
