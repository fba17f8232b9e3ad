#pragma once

#include "views/ViewModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The pending-edit bar: the file and summary of the edit waiting for consent, the texts in the
// state's language, and the three actions. Each action reads the state at the click, not the
// edit the bar was showing.
class PendingEditVM : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    Q_PROPERTY(QString viewDiffText READ viewDiffText NOTIFY changed)
    Q_PROPERTY(QString ignoreText READ ignoreText NOTIFY changed)
    Q_PROPERTY(QString applyText READ applyText NOTIFY changed)

public:
    explicit PendingEditVM(QObject *parent = nullptr);

    QString path() const { return m_texts.path; }
    QString summary() const { return m_texts.summary; }
    QString caption() const { return m_texts.caption; }
    QString viewDiffText() const { return m_texts.viewDiff; }
    QString ignoreText() const { return m_texts.ignore; }
    QString applyText() const { return m_texts.apply; }

    // Has the editor show the pending edit as a diff; nothing without an edit or a bridge.
    Q_INVOKABLE void viewDiff();
    // Drops the edit and clears what the editors show, also when nothing was pending.
    Q_INVOKABLE void ignore();
    // Hands the edit to the state, which takes it at once; two clicks send it once.
    Q_INVOKABLE void apply();

protected:
    bool refresh(AppStateFacade &state) override;

private:
    struct Texts
    {
        QString path, summary, caption, viewDiff, ignore, apply;
        bool operator==(const Texts &) const = default;
    };
    Texts m_texts;
};

} // namespace vantle
