#pragma once
// Task helpers for the NuboCore tests.

#include <NuboCore/BackendError.h>

#include <RunTask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace testsupport {

template<class T> T await(QCoro::Task<T> task)
{
    return runTask(std::move(task));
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
