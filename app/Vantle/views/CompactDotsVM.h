#pragma once

#include "views/ViewModel.h"
#include "views/rules/CompactRules.h"

#include <QtQml/qqmlregistration.h>

namespace vantle {

// The compact strip's editor, project and screen dots. Only the screen dot acts: its texts invite
// the click, and it toggles sharing as the full panel's screen readout does.
class CompactDotsVM : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantle::CompactDot editor READ editor NOTIFY changed)
    Q_PROPERTY(vantle::CompactDot project READ project NOTIFY changed)
    Q_PROPERTY(vantle::CompactDot screen READ screen NOTIFY changed)

public:
    explicit CompactDotsVM(QObject *parent = nullptr);

    CompactDot editor() const { return m_dots.editor; }
    CompactDot project() const { return m_dots.project; }
    CompactDot screen() const { return m_dots.screen; }

public slots:
    void pressScreen();

protected:
    bool refresh(AppStateFacade &state) override;

private:
    CompactDots m_dots = compactDots(0, false, false, AppLanguage::english);
};

} // namespace vantle
