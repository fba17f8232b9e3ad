#pragma once

#include "views/ViewModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The compact strip's expand button: its help text (also its spoken name) and its one write.
class MiniPanelVM : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString expandHelp READ expandHelp NOTIFY changed)

public:
    explicit MiniPanelVM(QObject *parent = nullptr);

    QString expandHelp() const { return m_expandHelp; }

public slots:
    // Writes compact false; never disabled.
    void expand();

protected:
    bool refresh(AppStateFacade &state) override;

private:
    QString m_expandHelp;
};

} // namespace vantle
