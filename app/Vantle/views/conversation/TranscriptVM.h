#pragma once

#include "views/ViewModel.h"
#include "views/conversation/TranscriptChunks.h"

#include <QAbstractItemModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vantle {

// The transcript's lines, and the chunks the list shows them in, and its texts in the state's
// language: the hint of an empty transcript and the two speaker labels.
class TranscriptVM : public vantle::ViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vantle::TranscriptChunks *rows READ rows CONSTANT)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString speakerYou READ speakerYou NOTIFY changed)
    Q_PROPERTY(QString speakerNubo READ speakerNubo NOTIFY changed)

public:
    explicit TranscriptVM(QObject *parent = nullptr);

    QAbstractItemModel *lines() const { return m_rows->source(); }
    TranscriptChunks *rows() const { return m_rows; }
    QString hint() const { return m_hint; }
    QString speakerYou() const { return m_speakerYou; }
    QString speakerNubo() const { return m_speakerNubo; }

protected:
    bool refresh(AppStateFacade &state) override;

private:
    TranscriptChunks *m_rows;
    QString m_hint;
    QString m_speakerYou;
    QString m_speakerNubo;
};

} // namespace vantle
