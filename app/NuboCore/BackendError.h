#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

namespace nubo {

// How the app sees every failure of a call to the local backend and of the tutor turn loop.
//
// Qt-free on purpose: the payload comes straight from the wire records (std::string, UTF-8), and
// the client, the turn loop and plain unit tests can build and inspect it without Qt. The text the
// learner sees is not `what()` but `Strings::describe` in the app, which reads the cases below;
// `what()` is the English fallback (the backend's own message for `Api`).
//
// Copies are cheap and never throw (the state is shared), as a thrown type should be.
class BackendError : public std::exception
{
public:
    // The backend answered with its error envelope.
    struct Api
    {
        int status = 0;
        std::string code;
        std::string message;
        bool operator==(const Api &) const = default;
    };
    // The backend answered, but not with a record or envelope that could be read.
    struct BadResponse
    {
        int status = 0;
        bool operator==(const BadResponse &) const = default;
    };
    // No answer: nothing listening, the connection was lost or the request timed out.
    struct Unreachable
    {
        bool operator==(const Unreachable &) const = default;
    };
    // The tutor kept asking for project lookups past the turn loop's limit.
    struct LookupLoop
    {
        bool operator==(const LookupLoop &) const = default;
    };
    using Case = std::variant<Api, BadResponse, Unreachable, LookupLoop>;

    explicit BackendError(Case value);

    static BackendError api(int status, std::string code, std::string message);
    static BackendError badResponse(int status);
    static BackendError unreachable();
    static BackendError lookupLoop();

    const Case &value() const noexcept;
    // The `Api` payload, or null for every other case.
    const Api *apiPayload() const noexcept;

    // English description, the same in every interface language.
    const std::string &description() const noexcept;
    const char *what() const noexcept override;

    // An `Api` error with status 404, whatever its code.
    bool isSessionNotFound() const noexcept;
    // An `Api` error whose code is exactly "voice_not_configured", whatever its status.
    bool isVoiceNotConfigured() const noexcept;

    bool operator==(const BackendError &other) const noexcept;

private:
    struct State
    {
        Case value;
        std::string description;
    };
    std::shared_ptr<const State> state_;
};

} // namespace nubo
