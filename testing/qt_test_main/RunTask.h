#pragma once
// Runs a QCoro task to its end from a test, rethrowing what it threw. (QCoro::waitFor alone never
// returns when the task throws before its first suspension.)

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

template<class T> T runTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value {};
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(task);
            else
                value = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    QCoro::waitFor(wrapper());
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}
