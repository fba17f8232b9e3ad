#pragma once
// Runs a task to its end in a nested event loop and rethrows what it threw (QCoro::waitFor of
// QCoro 0.8 loses an exception and never returns).

#include <NuboCore/BackendError.h>

#include <QCoro/QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>

namespace testsupport {

template<class T> T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result {};
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                result = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// The BackendError a call ended with, or none when it succeeded.
template<class T> std::optional<nubo::BackendError> failureOf(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const nubo::BackendError &e) {
        return e;
    }
    return std::nullopt;
}

} // namespace testsupport
