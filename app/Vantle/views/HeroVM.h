#pragma once

#include "views/ViewModel.h"

#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The line under the full panel's orb. Whether the nubo's voice is still playing comes from the
// level meter, which never notifies, so while a live conversation is open the line is also worked
// out again every 250 ms. Outside one it depends only on readings that notify.
class HeroVM : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString caption READ caption NOTIFY changed)

public:
    static constexpr int kLiveRefreshMs = 250;

    explicit HeroVM(QObject *parent = nullptr);

    QString caption() const { return m_caption; }

protected:
    bool refresh(AppStateFacade &state) override;

private:
    void onTick();

    QString m_caption;
    QTimer m_liveTicks;
};

} // namespace vantle
