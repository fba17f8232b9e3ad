#pragma once

#include "views/AppStateFacade.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The base of every view model: holds the facade, and recomputes its snapshot once per event-loop
// turn however many `changed()` signals arrive, so a change made inside a click handler never tears
// the clicked item down mid-handler. All of a model's properties notify through `changed()`.
// If the facade goes first the model keeps its last snapshot and its actions do nothing.
class ViewModel : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(vantle::AppStateFacade *state READ state WRITE setState NOTIFY changed)

public:
    explicit ViewModel(QObject *parent = nullptr);
    ~ViewModel() override;

    AppStateFacade *state() const { return m_state; }
    // Takes a snapshot at once, so the first frame is right.
    void setState(AppStateFacade *state);

signals:
    void changed();

protected:
    // Recomputes the snapshot from `state`; returns whether anything the properties show changed.
    virtual bool refresh(AppStateFacade &state) = 0;
    // The facade for an action, read at the click; null once it is gone.
    AppStateFacade *live() const { return m_state; }

private:
    void schedule();
    void update();

    QPointer<AppStateFacade> m_state;
    bool m_scheduled = false;
};

} // namespace vantle
