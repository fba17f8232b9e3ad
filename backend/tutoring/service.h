#pragma once
// The tutoring use cases that the HTTP routes call: sessions, tutor turns with their project
// lookups, and realtime voice credentials. Inputs arrive decoded and validated; failures are the
// sentinel errors of tutoring/errors.h, which the routes map to statuses.

#include "repositories/tutor/tutor.h"
#include "repositories/voice/voice.h"
#include "session/context.h"
#include "session/session.h"
#include "tutoring/clock.h"
#include "tutoring/errors.h"
#include "tutoring/event_log.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nubo::tutoring {

struct CreateTurnInput
{
    session::Uuid sessionId;
    std::string utterance;
    std::optional<session::Screenshot> screenshot;
    std::optional<session::EditorContext> editor;
    bool workspaceAccess = false; // the learner allows project lookups
    bool editorConnected = false; // true whenever editor context is present
};

struct Options
{
    std::int64_t maxHistory = 20; // exchanges kept per session; 0 or less keeps all
    std::int64_t maxToolRounds = 2; // lookup steps forwarded to the app per turn; 0 or less means 2
};

class Service
{
public:
    virtual ~Service() = default;

    // ErrInvalidRequest for a level other than the three.
    virtual Result<session::Session> createSession(
        const Context &ctx, std::string_view level, std::string_view spokenLanguage)
        = 0;
    virtual Result<session::Session> getSession(const Context &ctx, const session::Uuid &sessionId) = 0;
    // A "completed" turn, or a "requires_tools" turn whose lookups the app answers through
    // submitToolResults within 300 seconds of the turn's creation.
    virtual Result<session::Turn> createTurn(const Context &ctx, const CreateTurnInput &input) = 0;
    virtual Result<session::Turn> submitToolResults(const Context &ctx, const session::Uuid &sessionId,
        const session::Uuid &turnId, std::vector<session::ToolResult> results)
        = 0;
    virtual Result<voice::Credentials> createRealtimeCredentials(
        const Context &ctx, const session::Uuid &sessionId)
        = 0;
};

// How long a turn may wait for the app's lookups, counted from its creation.
inline constexpr std::chrono::seconds kPendingTurnMaxAge { 300 };

struct ServiceDeps
{
    std::shared_ptr<session::Repository> sessions;
    std::shared_ptr<tutor::Tutor> tutor;
    std::shared_ptr<voice::Minter> voice; // may be null: credentials are then ErrVoiceNotConfigured
    std::shared_ptr<EventLog> logger; // null: lines are discarded
    std::shared_ptr<const Clock> clock; // null: the system clock
    Options options;
};

std::unique_ptr<Service> newService(ServiceDeps deps);

} // namespace nubo::tutoring
