#pragma once

#include "views/ViewModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vantle {

// The full panel's column: the wizard or the working sections, and which optional sections are in
// it (the pending-edit bar, the notice strip with its text).
class PanelVM : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool setupComplete READ setupComplete NOTIFY changed)
    Q_PROPERTY(bool hasPendingEdit READ hasPendingEdit NOTIFY changed)
    // An empty notice is still a notice: the strip shows with its icon alone.
    Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)

public:
    explicit PanelVM(QObject *parent = nullptr);

    bool setupComplete() const { return m_snapshot.setupComplete; }
    bool hasPendingEdit() const { return m_snapshot.pendingEdit; }
    bool hasNotice() const { return m_snapshot.notice.has_value(); }
    QString notice() const { return m_snapshot.notice.value_or(QString()); }

protected:
    bool refresh(AppStateFacade &state) override;

private:
    struct Snapshot
    {
        bool setupComplete = false;
        bool pendingEdit = false;
        std::optional<QString> notice;
        bool operator==(const Snapshot &) const = default;
    };
    Snapshot m_snapshot;
};

} // namespace vantle
