#pragma once

#include <QString>

#include <stdexcept>

namespace nubo {

// A failure of the app's own that carries the learner-facing text it was made with, worded from
// the text table current at that moment (a consultation without a backend throws one). `what()` is
// the same text, so `Strings::describe` shows it as it stands.
class NuboError : public std::runtime_error
{
public:
    explicit NuboError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }

    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

} // namespace nubo
