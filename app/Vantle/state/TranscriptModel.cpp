/*
 * Holds the transcript's lines in one vector and announces each change to the attached views, so
 * that every write to it is framed by a begin/end pair or followed by dataChanged.
 */
#include "state/TranscriptModel.h"

namespace vantle {

TranscriptModel::TranscriptModel(QObject *parent)
    : QAbstractListModel(parent)
{ }

int TranscriptModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant TranscriptModel::data(const QModelIndex &index, int role) const
{
    // An index left over from a longer list fails here, before its row is used as an unchecked
    // subscript.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Line &line = lines_[std::size_t(index.row())];
    switch (role) {
    case LineIdRole:
        return line.id.toString(QUuid::WithoutBraces);
    case FromNuboRole:
        return line.fromNubo;
    case TextRole:
    case Qt::DisplayRole:
        return line.text;
    default:
        return {};
    }
}

QHash<int, QByteArray> TranscriptModel::roleNames() const
{
    return { { LineIdRole, "lineId" }, { FromNuboRole, "fromNubo" }, { TextRole, "text" } };
}

void TranscriptModel::append(Line line)
{
    // Taken before the line is added: with three lines present, the new one becomes row 3.
    const int row = count();
    beginInsertRows({}, row, row);
    lines_.push_back(std::move(line));
    endInsertRows();
    emit countChanged();
}

void TranscriptModel::replace(std::vector<Line> lines)
{
    // Row numbers stay valid when the count is unchanged, and countChanged is not due.
    if (lines.size() == lines_.size()) {
        lines_ = std::move(lines);
        if (!lines_.empty())
            emit dataChanged(index(0), index(count() - 1));
        return;
    }
    beginResetModel();
    lines_ = std::move(lines);
    endResetModel();
    emit countChanged();
}

} // namespace vantle
