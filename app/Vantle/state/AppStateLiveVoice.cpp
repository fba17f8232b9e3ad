// The talk action and the start of a live voice conversation. Every wait may outlive the state,
// see it shut down, or (the start) see a newer backend start replace the backend it talks to; after
// each one the task finds out whether it still may write.
#include "state/AppState.h"

#include <NuboCore/BackendError.h>

#include <exception>

namespace vantle {

namespace {

template<class Test> bool backendErrorIs(const std::exception_ptr &error, Test test)
{
    try {
        std::rethrow_exception(error);
    } catch (const nubo::BackendError &backend) {
        return test(backend);
    } catch (...) {
        return false;
    }
}

bool isSessionNotFound(const std::exception_ptr &error)
{
    return backendErrorIs(error, [](const nubo::BackendError &e) { return e.isSessionNotFound(); });
}

bool isVoiceNotConfigured(const std::exception_ptr &error)
{
    return backendErrorIs(error, [](const nubo::BackendError &e) { return e.isVoiceNotConfigured(); });
}

} // namespace

void AppState::toggleListening()
{
    // The task runs on by itself; it catches everything.
    runToggleListening();
}

QCoro::Task<void> AppState::runToggleListening()
{
    // While a dictation is being stopped or the recognizer started, the phase does not show it yet:
    // a second action would send the same text twice, or open a conversation beside the dictation.
    if (shuttingDown_ || talkBusy_)
        co_return;
    QPointer<AppState> self(this);
    try {
        if (phase_.kind == PhaseKind::Live) {
            voice_->stop();
            setPhase(Phase::of(PhaseKind::Idle));
            co_return;
        }

        if (phase_.kind == PhaseKind::Listening) {
            talkBusy_ = true;
            QString text;
            std::exception_ptr failure;
            try {
                auto stopping = listener_->stop();
                text = co_await stopping;
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            talkBusy_ = false;
            if (shuttingDown_)
                co_return;
            setPhase(Phase::of(PhaseKind::Idle));
            if (failure) {
                // The recognizer failed for this dictation: nothing was heard, and the learner is told.
                setNotice(texts().describe(failure));
                co_return;
            }
            if (!text.isEmpty()) {
                auto sending = sendTyped(text);
                co_await sending;
            }
            co_return;
        }

        if (!canTalk())
            co_return;
        stopSpeaking();
        setNotice(std::nullopt);
        auto starting = startLiveConversation();
        const bool finished = co_await starting;
        if (!self || shuttingDown_ || finished)
            co_return;

        // Live voice is not configured: the learner dictates instead, in the language of now.
        const AppLanguage language = language_;
        talkBusy_ = true;
        std::exception_ptr failure;
        try {
            auto listening = listener_->start(languageTag(language));
            co_await listening;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        talkBusy_ = false;
        if (shuttingDown_) {
            if (!failure)
                listener_->stop(); // its text is of no use any more
            co_return;
        }
        if (failure) {
            setNotice(Strings::forLanguage(language_).describe(failure));
            co_return;
        }
        setPhase(Phase::of(PhaseKind::Listening));
    } catch (...) {
        // Nothing of a talk action may escape into the event loop.
        if (self)
            self->talkBusy_ = false;
    }
}

void AppState::dropLiveConversation()
{
    if (phase_.kind != PhaseKind::Live && !voice_->isLive())
        return;
    voice_->stop();
    setNotice(texts().callDropped);
}

QCoro::Task<bool> AppState::startLiveConversation()
{
    if (!client_)
        co_return false;
    // This copy serves the whole start, even if the state's client is replaced meanwhile.
    nubo::BackendClient client = *client_;
    QPointer<AppState> self(this);
    const quint64 generation = startGeneration_;
    // Shut down, or a backend start began: the client's port may belong to another process now,
    // and the phase to the newer start. Nothing more is sent, opened or written.
    const auto abandoned
        = [&] { return !self || self->shuttingDown_ || self->startGeneration_ != generation; };
    const auto fail = [this](const std::exception_ptr &error) {
        setPhase(Phase::of(PhaseKind::Idle));
        if (isVoiceNotConfigured(error))
            return false;
        setNotice(Strings::forLanguage(language_).describe(error));
        return true;
    };

    setPhase(Phase::of(PhaseKind::Starting));
    std::exception_ptr failure;

    nubo::wire::Session session;
    nubo::wire::RealtimeCredentials credentials;
    // A backend that no longer knows the held session (it restarted) gets one more try with a new one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        failure = nullptr;
        try {
            auto asking = currentSession(client);
            session = co_await asking;
        } catch (...) {
            failure = std::current_exception();
        }
        if (abandoned())
            co_return true;
        if (failure)
            co_return fail(failure);
        try {
            auto minting = client.createRealtimeCredentials(session.id);
            credentials = co_await minting;
        } catch (...) {
            failure = std::current_exception();
        }
        if (abandoned())
            co_return true;
        if (!failure || !isSessionNotFound(failure) || attempt == 1)
            break;
        session_.reset();
    }
    if (failure)
        co_return fail(failure);

    RealtimeVoice::StartOutcome outcome = RealtimeVoice::StartOutcome::Superseded;
    try {
        auto opening = voice_->start(credentials);
        outcome = co_await opening;
    } catch (...) {
        failure = std::current_exception();
    }
    if (abandoned())
        co_return true;
    if (failure)
        co_return fail(failure);
    if (outcome == RealtimeVoice::StartOutcome::Superseded)
        co_return true; // whatever stopped it has set the phase
    if (outcome == RealtimeVoice::StartOutcome::Dropped) {
        setPhase(Phase::of(PhaseKind::Idle)); // the drop has left its notice
        co_return true;
    }
    setPhase(Phase::of(PhaseKind::Live));
    co_return true;
}

} // namespace vantle
