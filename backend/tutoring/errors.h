#pragma once
// The backend's failures as values. Each failure is one of a fixed set of sentinels, compared by
// identity (the address of the sentinel), optionally wrapped with a fixed suffix that adds detail
// to the text without hiding which sentinel it is. The HTTP layer maps sentinels to statuses.

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace nubo {

class Sentinel
{
public:
    explicit constexpr Sentinel(std::string_view text)
        : text_(text)
    { }
    Sentinel(const Sentinel &) = delete;
    Sentinel &operator=(const Sentinel &) = delete;

    constexpr std::string_view text() const { return text_; }

private:
    std::string_view text_;
};

inline constexpr Sentinel ErrInvalidRequest { "invalid request" };
inline constexpr Sentinel ErrSessionNotFound { "session not found" };
inline constexpr Sentinel ErrTurnNotFound { "turn not found or no longer waiting for tool results" };
inline constexpr Sentinel ErrVoiceNotConfigured { "voice provider is not configured" };
inline constexpr Sentinel ErrVoiceRequestFailed { "voice provider request failed" };
inline constexpr Sentinel ErrProviderRateLimited { "tutor provider rate limited the request" };
inline constexpr Sentinel ErrProviderDeclined { "tutor provider declined the request" };
inline constexpr Sentinel ErrResponseTruncated { "tutor response was truncated" };
inline constexpr Sentinel ErrEmptyResponse { "tutor returned an empty response" };
inline constexpr Sentinel ErrSchemaMismatch { "tutor returned a payload that does not match the schema" };
inline constexpr Sentinel ErrProviderRequestFailed { "tutor provider request failed" };

// No error, a sentinel, a wrapped sentinel ("<sentinel text>: <suffix>") or, rarely, a failure
// outside the sentinel set (the HTTP layer answers those as internal errors).
class Error
{
public:
    Error() = default;
    Error(const Sentinel &sentinel)
        : sentinel_(&sentinel)
        , failed_(true)
    { }

    // `wrap(ErrProviderRequestFailed, "status 503")` reads "tutor provider request failed: status 503".
    static Error wrap(const Sentinel &sentinel, std::string suffix)
    {
        Error e(sentinel);
        e.suffix_ = std::move(suffix);
        return e;
    }
    static Error other(std::string text)
    {
        Error e;
        e.failed_ = true;
        e.suffix_ = std::move(text);
        return e;
    }

    explicit operator bool() const { return failed_; }
    bool is(const Sentinel &sentinel) const { return sentinel_ == &sentinel; }
    // The sentinel this error is or wraps; null for no error and for other failures.
    const Sentinel *sentinel() const { return sentinel_; }

    std::string message() const
    {
        if (!sentinel_)
            return suffix_;
        std::string text(sentinel_->text());
        if (!suffix_.empty())
            text.append(": ").append(suffix_);
        return text;
    }

private:
    const Sentinel *sentinel_ = nullptr;
    bool failed_ = false;
    std::string suffix_;
};

// A value or the error that prevented it.
template<typename T> class Result
{
public:
    Result(T value)
        : state_(std::in_place_index<0>, std::move(value))
    { }
    Result(Error error)
        : state_(std::in_place_index<1>, std::move(error))
    { }
    Result(const Sentinel &sentinel)
        : state_(std::in_place_index<1>, Error(sentinel))
    { }

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return std::get<0>(state_); }
    T &value() & { return std::get<0>(state_); }
    T &&value() && { return std::get<0>(std::move(state_)); }

    // No error when ok().
    Error error() const { return ok() ? Error() : std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

} // namespace nubo
