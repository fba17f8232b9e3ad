/*
 * Turns a failure case into a throwable value. The constructor, which the factories also go
 * through, builds the English text once and stores it beside the case in one immutable shared
 * state. Copies share that state, and the accessors and predicates only read from it.
 */
#include "BackendError.h"

namespace nubo {
namespace {

std::string englishDescription(const BackendError::Case &value)
{
    struct Describe
    {
        std::string operator()(const BackendError::Api &e) const { return e.message; }
        std::string operator()(const BackendError::BadResponse &e) const
        {
            return "The backend returned an unexpected response (" + std::to_string(e.status) + ").";
        }
        std::string operator()(const BackendError::Unreachable &) const
        {
            return "The backend could not be reached.";
        }
        std::string operator()(const BackendError::LookupLoop &) const
        {
            return "The tutor did not finish looking through the project.";
        }
    };
    // std::visit needs an overload for every alternative, so a case added to the variant without a
    // text here does not compile.
    return std::visit(Describe {}, value);
}

} // namespace

BackendError::BackendError(Case value)
{
    // Must come before the move below: afterwards the message of an Api case may already be gone
    // from `value`.
    auto description = englishDescription(value);
    state_ = std::make_shared<const State>(State { std::move(value), std::move(description) });
}

BackendError BackendError::api(int status, std::string code, std::string message)
{
    return BackendError(Api { status, std::move(code), std::move(message) });
}

BackendError BackendError::badResponse(int status)
{
    return BackendError(BadResponse { status });
}

BackendError BackendError::unreachable()
{
    return BackendError(Unreachable {});
}

BackendError BackendError::lookupLoop()
{
    return BackendError(LookupLoop {});
}

const BackendError::Case &BackendError::value() const noexcept
{
    return state_->value;
}

const BackendError::Api *BackendError::apiPayload() const noexcept
{
    return std::get_if<Api>(&state_->value);
}

const std::string &BackendError::description() const noexcept
{
    return state_->description;
}

const char *BackendError::what() const noexcept
{
    // The pointer stays valid while any copy of this error still holds the state.
    return state_->description.c_str();
}

bool BackendError::isSessionNotFound() const noexcept
{
    const Api *payload = apiPayload();
    // badResponse(404) gives false here, because it has no Api payload.
    return payload && payload->status == 404;
}

bool BackendError::isVoiceNotConfigured() const noexcept
{
    const Api *payload = apiPayload();
    return payload && payload->code == "voice_not_configured";
}

bool BackendError::operator==(const BackendError &other) const noexcept
{
    // Compares case and fields, not the shared pointer, so two errors built separately from equal
    // values are equal. The description follows from the case and needs no check.
    return state_->value == other.state_->value;
}

} // namespace nubo
