#pragma once

#include "views/ViewModel.h"
#include "views/rules/AccessPromptRule.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vantle {

// The access strip's prompt: whether there is one, its sentence, its button and whether an install
// keeps the button busy.
class AccessPromptVM : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString button READ button NOTIFY changed)
    Q_PROPERTY(bool hasButton READ hasButton NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit AccessPromptVM(QObject *parent = nullptr);

    bool shown() const { return m_prompt.has_value(); }
    QString message() const { return m_prompt ? m_prompt->message : QString(); }
    QString button() const { return m_prompt ? m_prompt->button : QString(); }
    bool hasButton() const { return m_prompt && !m_prompt->button.isEmpty(); }
    bool busy() const { return m_prompt && m_prompt->busy; }

    // The prompt of the state as it is now (asks the disk when no editor is connected).
    static std::optional<AccessPrompt> promptOf(const AppStateFacade &state);

public slots:
    // Runs the shown button's action: install, or ask the editor for its project. Nothing while
    // busy, and nothing when the state has meanwhile moved to another prompt than the one shown.
    void press();

protected:
    bool refresh(AppStateFacade &state) override;

private:
    std::optional<AccessPrompt> m_prompt;
};

} // namespace vantle
