#pragma once

#include <QString>

namespace nubo {

// The app's own error types implement this next to std::exception, so `Strings::describe` can show
// them in the learner's language. The description is built when asked, from the text table that is
// current at that moment, so it follows a language switch until it is made into a value.
//
//     class VoiceError : public std::runtime_error, public nubo::AppError { ... };
class AppError
{
public:
    virtual ~AppError() = default;
    virtual QString localizedDescription() const = 0;

protected:
    AppError() = default;
    AppError(const AppError &) = default;
    AppError &operator=(const AppError &) = default;
};

} // namespace nubo
