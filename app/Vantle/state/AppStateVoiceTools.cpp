// Answers to the voice model's function calls. The live-voice path serves the tools here.
#include "state/AppState.h"

namespace vantle {

QCoro::Task<QString> AppState::runVoiceTool(RealtimeProtocol::FunctionCall)
{
    co_return RealtimeProtocol::json({ { QStringLiteral("error"), QStringLiteral("Unknown tool.") } });
}

} // namespace vantle
