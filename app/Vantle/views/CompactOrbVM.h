#pragma once

#include "views/ViewModel.h"
#include "views/rules/TalkButtonRule.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The compact strip's talk orb: the talk button's enabled state, glyph and spoken name, the orb's
// mode, and the compact help as its tooltip (shown while disabled, too).
class CompactOrbVM : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool showMic READ showMic NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString help READ help NOTIFY changed)
    Q_PROPERTY(vantle::PhaseTypes::OrbMode mode READ mode NOTIFY changed)

public:
    explicit CompactOrbVM(QObject *parent = nullptr);

    bool enabled() const { return m_button.enabled; }
    bool showMic() const { return m_button.showMic; }
    QString name() const { return m_button.label; }
    QString help() const { return m_help; }
    OrbMode mode() const { return m_mode; }

public slots:
    // One toggle per click; the state decides what it means.
    void press();

protected:
    bool refresh(AppStateFacade &state) override;

private:
    TalkButton m_button;
    QString m_help;
    OrbMode m_mode = OrbMode::Booting;
};

} // namespace vantle
