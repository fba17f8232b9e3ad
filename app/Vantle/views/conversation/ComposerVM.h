#pragma once

#include "views/ViewModel.h"

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The composer: the talk/end button (enabled, texts, glyph and tint) and the question field
// (enabled, placeholder, the state's draft). The draft belongs to the state: the field shows it
// and writes each edit back, cut to what a question may hold, so the field, the question asked
// and the transcript line hold the same text in every phase.
class ComposerVM : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool talkEnabled READ talkEnabled NOTIFY changed)
    Q_PROPERTY(QString talkHelp READ talkHelp NOTIFY changed)
    Q_PROPERTY(QString talkLabel READ talkLabel NOTIFY changed)
    Q_PROPERTY(QString talkGlyph READ talkGlyph NOTIFY changed)
    Q_PROPERTY(QColor talkTint READ talkTint NOTIFY changed)
    Q_PROPERTY(bool fieldEnabled READ fieldEnabled NOTIFY changed)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(QString draft READ draft NOTIFY changed)

public:
    explicit ComposerVM(QObject *parent = nullptr);

    bool talkEnabled() const { return m_look.talkEnabled; }
    QString talkHelp() const { return m_look.talkHelp; }
    QString talkLabel() const { return m_look.talkLabel; }
    QString talkGlyph() const { return m_look.talkGlyph; }
    QColor talkTint() const { return m_look.talkTint; }
    bool fieldEnabled() const { return m_look.fieldEnabled; }
    QString placeholder() const { return m_look.placeholder; }
    QString draft() const { return m_look.draft; }

    // Starts or ends a conversation.
    Q_INVOKABLE void talk();
    // The learner's edit of the field, cut to the question's bound.
    Q_INVOKABLE void setDraft(const QString &text);
    // `text` within the question's bound: at most so many Unicode scalars, whole graphemes.
    static QString boundedDraft(const QString &text);
    // Return in the field: the state decides whether the draft is sent.
    Q_INVOKABLE void send();

protected:
    bool refresh(AppStateFacade &state) override;

private:
    struct Look
    {
        bool talkEnabled = false;
        QString talkHelp, talkLabel, talkGlyph;
        QColor talkTint;
        bool fieldEnabled = false;
        QString placeholder, draft;
        bool operator==(const Look &) const = default;
    };
    Look m_look;
};

} // namespace vantle
