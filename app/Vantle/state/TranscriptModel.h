#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace vantle {

// One line of the on-screen transcript. Lines are told apart by their id alone: two lines with
// the same words are two lines.
struct Line
{
    QUuid id;
    bool fromNubo = false;
    QString text;

    static Line make(bool fromNubo, QString text) { return { QUuid::createUuid(), fromNubo, std::move(text) }; }
    bool operator==(const Line &other) const { return id == other.id; }
};

// The transcript as the views read it, oldest line first. Roles: lineId, fromNubo, text.
class TranscriptModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The transcript belongs to the application state.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { LineIdRole = Qt::UserRole + 1, FromNuboRole, TextRole };

    explicit TranscriptModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Line> &lines() const { return lines_; }
    int count() const { return int(lines_.size()); }

    // One inserted row at the end.
    void append(Line line);
    // The same number of lines: one change of every row; otherwise a reset.
    void replace(std::vector<Line> lines);

signals:
    void countChanged();

private:
    std::vector<Line> lines_;
};

} // namespace vantle
