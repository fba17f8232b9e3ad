#pragma once

#include "views/ViewModel.h"
#include "views/rules/TalkButtonRule.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The talk button over the orb, in the full panel and in the compact strip: whether a press is
// taken, whether the microphone shows, the help text and the spoken name, and the orb's mode.
class OrbButtonVM : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool showMic READ showMic NOTIFY changed)
    Q_PROPERTY(QString help READ help NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(vantle::PhaseTypes::OrbMode orbMode READ orbMode NOTIFY changed)

public:
    explicit OrbButtonVM(QObject *parent = nullptr);

    bool enabled() const { return m_button.enabled; }
    bool showMic() const { return m_button.showMic; }
    QString help() const { return m_button.help; }
    QString label() const { return m_button.label; }
    OrbMode orbMode() const { return m_orbMode; }

    // The talk toggle of the state at the press, started and not awaited: what it means in the
    // phase of the moment is the state's decision.
    Q_INVOKABLE void toggleListening();

protected:
    bool refresh(AppStateFacade &state) override;

private:
    TalkButton m_button = talkButton(Phase {}, false, OrbMode::Booting, AppLanguage::english);
    OrbMode m_orbMode = OrbMode::Booting;
};

} // namespace vantle
