#pragma once

#include "views/ViewModel.h"
#include "views/rules/StatusRules.h"

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The panel's status word, its colours, its help (why it failed) and whether a conversation is
// open, for the top bar and the talk buttons.
class StatusModel : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString word READ word NOTIFY changed)
    Q_PROPERTY(QColor colour READ colour NOTIFY changed)
    Q_PROPERTY(QColor wordColour READ wordColour NOTIFY changed)
    Q_PROPERTY(bool inConversation READ inConversation NOTIFY changed)
    Q_PROPERTY(QString help READ help NOTIFY changed)

public:
    explicit StatusModel(QObject *parent = nullptr);

    QString word() const { return m_status.word; }
    QColor colour() const { return toneColour(m_status.tone); }
    QColor wordColour() const { return statusWordColour(m_status.tone); }
    bool inConversation() const { return m_status.inConversation; }
    QString help() const { return m_help; }

protected:
    bool refresh(AppStateFacade &state) override;

private:
    Status m_status = statusFor(Phase {}, AppLanguage::english);
    QString m_help;
};

} // namespace vantle
