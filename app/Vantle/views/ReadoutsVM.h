#pragma once

#include "views/ViewModel.h"
#include "views/rules/ReadoutRules.h"

#include <QtQml/qqmlregistration.h>

namespace vantle {

// The full panel's editor, project and screen readouts, and what a click on each does. A click
// decides from the state at that moment, not from what the cell showed.
class ReadoutsVM : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantle::Readout editor READ editor NOTIFY changed)
    Q_PROPERTY(vantle::Readout project READ project NOTIFY changed)
    Q_PROPERTY(vantle::Readout screen READ screen NOTIFY changed)

public:
    explicit ReadoutsVM(QObject *parent = nullptr);

    Readout editor() const { return m_row.editor; }
    Readout project() const { return m_row.project; }
    Readout screen() const { return m_row.screen; }

public slots:
    // Installs the extension while no editor is connected.
    void pressEditor();
    // Asks the connected editor for its project; never withdraws access.
    void pressProject();
    // Flips sharing through the state's setter, so its effects run on every click.
    void pressScreen();

protected:
    bool refresh(AppStateFacade &state) override;

private:
    Readouts m_row = readouts(0, false, false, AppLanguage::english);
};

// The screen readout's and the compact screen dot's click.
void toggleShareScreen(AppStateFacade *state);

} // namespace vantle
