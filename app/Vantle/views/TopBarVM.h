#pragma once

#include "views/ViewModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The top bar's buttons: whether the level menu and mini-mode button are in it (setup complete),
// their help texts (also their spoken names), and what a click writes.
class TopBarVM : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool setupComplete READ setupComplete NOTIFY changed)
    Q_PROPERTY(QString miniModeHelp READ miniModeHelp NOTIFY changed)
    Q_PROPERTY(QString settingsHelp READ settingsHelp NOTIFY changed)

public:
    explicit TopBarVM(QObject *parent = nullptr);

    bool setupComplete() const { return m_snapshot.setupComplete; }
    QString miniModeHelp() const { return m_snapshot.miniMode; }
    QString settingsHelp() const { return m_snapshot.settings; }

public slots:
    // Writes compact true, whatever it held.
    void showMini();
    // Writes showingSettings true, whatever it held; the sheet's host writes it back.
    void showSettings();

protected:
    bool refresh(AppStateFacade &state) override;

private:
    struct Snapshot
    {
        bool setupComplete = false;
        QString miniMode;
        QString settings;
        bool operator==(const Snapshot &) const = default;
    };
    Snapshot m_snapshot;
};

} // namespace vantle
