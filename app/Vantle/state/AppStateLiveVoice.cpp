// The talk action and the live voice conversation.
#include "state/AppState.h"

namespace vantle {

void AppState::toggleListening()
{
}

QCoro::Task<void> AppState::runToggleListening()
{
    co_return;
}

QCoro::Task<bool> AppState::startLiveConversation()
{
    co_return false;
}

} // namespace vantle
