#pragma once

#include "views/ViewModel.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QWindow;

namespace vantle {

// The window that hosts the settings sheet: shown while the state says so, titled in the state's
// language; any dismissal writes showingSettings false and nothing else.
class SettingsHostVM : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)

public:
    explicit SettingsHostVM(QObject *parent = nullptr);

    bool shown() const { return m_snapshot.shown; }
    QString title() const { return m_snapshot.title; }

    // Where a sheet of `size` goes: centred on the panel's top edge, moved inside `available`
    // (the screen's free area) where it would stick out; with no room it keeps the area's top left.
    static QRect frameFor(const QRect &panel, QSize size, const QRect &available);
    // The same for the panel window on its screen.
    Q_INVOKABLE QRect frameOver(QWindow *panel, QSize size) const;

public slots:
    void dismiss();

protected:
    bool refresh(AppStateFacade &state) override;

private:
    struct Snapshot
    {
        bool shown = false;
        QString title;
        bool operator==(const Snapshot &) const = default;
    };
    Snapshot m_snapshot;
};

} // namespace vantle
