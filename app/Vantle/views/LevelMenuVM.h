#pragma once

#include "views/ViewModel.h"

#include <nubo/wire/Records.h>

#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The learner-level menu: its face (the current level's name), help sentence and spoken name, the
// picker's title, and one row per level in the wire order with the current one checked. Choosing a
// row writes its level, the checked one too: the state resets the session on every write.
class LevelMenuVM : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString help READ help NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QStringList rows READ rows NOTIFY changed)
    Q_PROPERTY(int checkedRow READ checkedRow NOTIFY changed)

public:
    explicit LevelMenuVM(QObject *parent = nullptr);

    QString name() const { return m_snapshot.name; }
    QString help() const { return m_snapshot.help; }
    QString accessibleName() const { return m_snapshot.accessibleName; }
    QString title() const { return m_snapshot.title; }
    QStringList rows() const { return m_snapshot.rows; }
    int checkedRow() const { return m_snapshot.checkedRow; }

public slots:
    // One level write for the row's level; a row outside the list writes nothing.
    void choose(int row);

protected:
    bool refresh(AppStateFacade &state) override;

private:
    struct Snapshot
    {
        QString name;
        QString help;
        QString accessibleName;
        QString title;
        QStringList rows;
        int checkedRow = -1;
        bool operator==(const Snapshot &) const = default;
    };
    Snapshot m_snapshot;
};

} // namespace vantle
