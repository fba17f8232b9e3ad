/*
 * Flattens a list of lines into a list of chunks, so one source row can stand for several rows
 * here. A table of first rows translates between the two: source signals arrive as line numbers
 * and leave as row ranges, and a read searches the table for the line and chunk of its row. The
 * table has to be renumbered after each change of the lines, before the matching end call lets
 * views read again.
 */
#include "views/conversation/TranscriptChunks.h"

#include <algorithm>

namespace vantle {

TranscriptChunks::TranscriptChunks(QObject *parent)
    : QAbstractListModel(parent)
{
    // Even without lines the table holds its closing entry, since rowCount() reads the last
    // element.
    m_firstRow.push_back(0);
}

void TranscriptChunks::setSource(QAbstractItemModel *lines)
{
    if (lines == m_source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = lines;
    if (lines) {
        const QHash<int, QByteArray> roles = lines->roleNames();
        m_idRole = roles.key("lineId", -1);
        m_fromNuboRole = roles.key("fromNubo", -1);
        m_textRole = roles.key("text", -1);
        connect(lines, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &parent, int first, int last) {
                // Only top-level rows are lines, so rows under a parent are ignored.
                if (!parent.isValid())
                    inserted(first, last);
            });
        connect(lines, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (!parent.isValid())
                    removed(first, last);
            });
        connect(lines, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                if (!topLeft.parent().isValid())
                    changed(topLeft.row(), bottomRight.row());
            });
        connect(lines, &QAbstractItemModel::modelReset, this, &TranscriptChunks::rebuild);
        connect(lines, &QAbstractItemModel::layoutChanged, this, &TranscriptChunks::rebuild);
        connect(lines, &QAbstractItemModel::rowsMoved, this, &TranscriptChunks::rebuild);
        // The QPointer already reads null when this signal comes, so the rebuild leaves the model
        // empty.
        connect(lines, &QObject::destroyed, this, &TranscriptChunks::rebuild);
    }
    rebuild();
    emit sourceChanged();
}

TranscriptChunks::Line TranscriptChunks::read(int sourceRow) const
{
    const QModelIndex index = m_source->index(sourceRow, 0);
    Line line { m_source->data(index, m_idRole).toString(), m_source->data(index, m_fromNuboRole).toBool(),
        m_source->data(index, m_textRole).toString(), {} };
    line.chunks = lineChunks(line.text);
    return line;
}

void TranscriptChunks::renumber()
{
    // Lines of 1, 3 and 2 chunks give 0, 1, 4, 6.
    m_firstRow.resize(m_lines.size() + 1);
    int row = 0;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        m_firstRow[i] = row;
        row += int(m_lines[i].chunks.size());
    }
    m_firstRow.back() = row;
}

void TranscriptChunks::rebuild()
{
    const int before = lineCount();
    beginResetModel();
    m_lines.clear();
    const int count = m_source ? m_source->rowCount() : 0;
    m_lines.reserve(std::size_t(count));
    for (int row = 0; row < count; ++row)
        m_lines.push_back(read(row));
    renumber();
    endResetModel();
    if (lineCount() != before)
        emit lineCountChanged();
}

void TranscriptChunks::inserted(int first, int last)
{
    // A first equal to the line count is an append. A range that does not fit the held lines
    // cannot be applied to them, so everything is read anew.
    if (first < 0 || first > lineCount() || last < first)
        return rebuild();
    // The lines are read before the insert is announced, because their chunk counts decide its row
    // range.
    std::vector<Line> added;
    int rows = 0;
    for (int row = first; row <= last; ++row) {
        added.push_back(read(row));
        rows += int(added.back().chunks.size());
    }
    const int at = m_firstRow[std::size_t(first)];
    beginInsertRows({}, at, at + rows - 1);
    m_lines.insert(m_lines.begin() + first, std::make_move_iterator(added.begin()),
        std::make_move_iterator(added.end()));
    renumber();
    endInsertRows();
    emit lineCountChanged();
}

void TranscriptChunks::removed(int first, int last)
{
    if (first < 0 || last >= lineCount() || last < first)
        return rebuild();
    beginRemoveRows({}, m_firstRow[std::size_t(first)], m_firstRow[std::size_t(last) + 1] - 1);
    m_lines.erase(m_lines.begin() + first, m_lines.begin() + last + 1);
    renumber();
    endRemoveRows();
    emit lineCountChanged();
}

void TranscriptChunks::changed(int first, int last)
{
    if (first < 0 || last >= lineCount() || last < first)
        return rebuild();
    for (int row = first; row <= last; ++row) {
        Line line = read(row);
        Line &held = m_lines[std::size_t(row)];
        // Looked up anew for each line, since an earlier one in the range may have changed its
        // number of chunks and shifted the rows.
        const int at = m_firstRow[std::size_t(row)];
        if (line.chunks.size() == held.chunks.size()) {
            held = std::move(line);
            emit dataChanged(index(at), index(at + int(held.chunks.size()) - 1));
            continue;
        }
        // A different number of chunks: the line's rows go and its new ones come.
        beginRemoveRows({}, at, at + int(held.chunks.size()) - 1);
        // The line stays in place without chunks between the two steps, so line numbers keep
        // matching the source's rows.
        held.chunks.clear();
        renumber();
        endRemoveRows();
        beginInsertRows({}, at, at + int(line.chunks.size()) - 1);
        held = std::move(line);
        renumber();
        endInsertRows();
    }
}

int TranscriptChunks::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_firstRow.back();
}

QVariant TranscriptChunks::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto after = std::upper_bound(m_firstRow.begin(), m_firstRow.end() - 1, index.row());
    const std::size_t lineIndex = std::size_t(after - m_firstRow.begin()) - 1;
    const Line &line = m_lines[lineIndex];
    const qsizetype chunk = index.row() - m_firstRow[lineIndex];
    const LineChunk &span = line.chunks[chunk];
    switch (role) {
    case LineIdRole:
        return line.id;
    case FromNuboRole:
        return line.fromNubo;
    case TextRole:
    case Qt::DisplayRole:
        return line.chunks.size() == 1 ? line.text : line.text.mid(span.start, span.length);
    case FirstRole:
        return chunk == 0;
    case BreakAfterRole:
        return span.breakAfter;
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptChunks::roleNames() const
{
    return { { LineIdRole, "lineId" }, { FromNuboRole, "fromNubo" }, { TextRole, "text" },
        { FirstRole, "first" }, { BreakAfterRole, "breakAfter" } };
}

} // namespace vantle
