#pragma once

#include "views/ViewModel.h"

#include <QtQml/qqmlregistration.h>

namespace vantle {

// Which of the two panel views the root shows: the compact strip or the full panel.
class PanelRootVM : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool compact READ compact NOTIFY changed)

public:
    explicit PanelRootVM(QObject *parent = nullptr);

    bool compact() const { return m_compact; }

protected:
    bool refresh(AppStateFacade &state) override;

private:
    bool m_compact = false;
};

} // namespace vantle
