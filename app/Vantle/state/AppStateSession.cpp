// The transcript and the tutoring session's reset. The consultation path owns the transcript file
// writer and fills in writeTranscriptLine.
#include "state/AppState.h"

#include "screen/ScreenOverlay.h"

#include <NuboCore/EditorBridge.h>

namespace vantle {

void AppState::record(const QString &text, bool fromNubo)
{
    lines_->append(Line::make(fromNubo, text));
    writeTranscriptLine(text, fromNubo);
}

void AppState::writeTranscriptLine(const QString &, bool)
{
    // No transcript file writer yet: lines are kept on screen only.
}

void AppState::resetSession()
{
    session_.reset();
    ++sessionEpoch_;
    setPendingEdit(std::nullopt);
    if (bridge_)
        bridge_->clear();
    overlay_->clear();
    if (voice_->isLive()) {
        voice_->stop();
        setPhase(Phase::of(PhaseKind::Idle));
        setNotice(texts().conversationEndedForChange);
    }
}

} // namespace vantle
