#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// A transcript for view tests, with the roles and change signals the real state's lines give:
// one appended line is one inserted row, a replacement of the same length is dataChanged,
// anything else a reset.
class TranscriptLines : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { LineIdRole = Qt::UserRole + 1, FromNuboRole, TextRole };

    struct Line
    {
        bool fromNubo = false;
        QString text;
    };

    explicit TranscriptLines(QObject *parent = nullptr);

    void append(bool fromNubo, const QString &text);
    void replace(const QList<Line> &lines);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row
    {
        QString id;
        Line line;
    };
    Row make(const Line &line);

    QList<Row> m_rows;
    int m_nextId = 1;
};
