// Answers to the voice model's function calls. The outputs themselves are built in VoiceToolAnswer;
// here the state runs the call and gathers what came of it.
#include "state/AppState.h"

#include "state/VoiceToolAnswer.h"

#include <NuboCore/EditorBridge.h>

#include <exception>

namespace vantle {

QCoro::Task<QString> AppState::runVoiceTool(RealtimeProtocol::FunctionCall call)
{
    using namespace VoiceToolAnswer;
    QPointer<AppState> self(this);
    switch (toolNamed(call.name)) {
    case Tool::ConsultTutor: {
        const std::optional<QString> question = questionFrom(call.arguments);
        if (!question)
            co_return questionMissingAnswer();
        Consultation consultation;
        std::exception_ptr failure;
        try {
            auto consulting = consultTutor(*question);
            consultation = co_await consulting;
        } catch (...) {
            failure = std::current_exception();
        }
        // Whatever became of it, a state gone or going answers nothing else.
        if (!self || self->shuttingDown_)
            co_return shuttingDownAnswer();
        if (failure)
            co_return consultFailedAnswer(failure);
        // Read now, after the consultation: the editor may have come or gone, and the edit is this turn's.
        ConsultFacts facts;
        facts.say = QString::fromStdString(consultation.turn.reply);
        facts.notes = QString::fromStdString(consultation.turn.notes);
        facts.editorConnected = editorWindows_ > 0;
        facts.projectAccess = consultation.projectAccess;
        facts.opened = consultation.opened;
        facts.openFailed = consultation.openFailed;
        facts.drewOnScreen = consultation.drewOnScreen;
        if (pendingEdit_)
            facts.pendingEdit = ConsultFacts::PendingEdit { pendingEdit_->filePath(), pendingEdit_->message() };
        co_return consultAnswer(facts);
    }
    case Tool::ApplyPendingEdit: {
        auto applying = applyPendingEdit(true);
        const EditResult result = co_await applying;
        if (!self)
            co_return shuttingDownAnswer();
        co_return applyAnswer(result.applied, result.reason);
    }
    case Tool::DiscardPendingEdit:
        // Through the setter even with nothing pending: the panel's expansion follows it.
        setPendingEdit(std::nullopt);
        if (bridge_)
            bridge_->clear();
        co_return discardAnswer();
    case Tool::Unknown:
        break;
    }
    co_return unknownToolAnswer();
}

} // namespace vantle
