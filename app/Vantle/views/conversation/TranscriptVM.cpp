/*
 * Takes the line source and texts from the state on each refresh, reporting a change only if one
 * of them differs. The chunk model lives as long as this object; only its source is swapped.
 */
#include "views/conversation/TranscriptVM.h"

#include "text/Strings.h"

namespace vantle {

TranscriptVM::TranscriptVM(QObject *parent)
    : ViewModel(parent)
    , m_rows(new TranscriptChunks(this))
{ }

bool TranscriptVM::refresh(AppStateFacade &state)
{
    const Strings &text = Strings::forLanguage(state.language());
    QAbstractItemModel *lines = state.lines();
    if (lines == m_rows->source() && text.emptyTranscript == m_hint && text.speakerYou == m_speakerYou
        && text.speakerNubo == m_speakerNubo)
        return false;
    m_rows->setSource(lines);
    m_hint = text.emptyTranscript;
    m_speakerYou = text.speakerYou;
    m_speakerNubo = text.speakerNubo;
    return true;
}

} // namespace vantle
