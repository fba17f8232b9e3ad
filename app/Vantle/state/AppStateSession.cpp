// The transcript and the tutoring session's reset.
#include "state/AppState.h"

#include "screen/ScreenOverlay.h"
#include "state/TranscriptWriter.h"

#include <NuboCore/EditorBridge.h>

namespace vantle {

void AppState::record(const QString &text, bool fromNubo)
{
    lines_->append(Line::make(fromNubo, text));
    writeTranscript(fromNubo ? TranscriptWriter::kNubo : TranscriptWriter::kLearner, text);
}

void AppState::resetSession()
{
    session_.reset();
    ++sessionEpoch_;
    // Through the setter, so a panel that was opened only to show the edit goes compact again.
    setPendingEdit(std::nullopt);
    if (bridge_)
        bridge_->clear();
    overlay_->clear();
    // Only a live conversation is stopped and explained by a notice; otherwise this step leaves
    // phase and notice alone.
    if (voice_->isLive()) {
        voice_->stop();
        setPhase(Phase::of(PhaseKind::Idle));
        setNotice(texts().conversationEndedForChange);
    }
}

} // namespace vantle
