#pragma once
// Awaiting coroutines from tests. QCoro::waitFor never returns when the awaited task throws, so
// the task is awaited through an adapter that catches inside and rethrows after the wait.
#include <QCoroTask>
#include <QCoroTimer>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vornalis::test {

namespace detail {
template <typename T>
QCoro::Task<void> captureInto(QCoro::Task<T> task, std::optional<T>& out, std::exception_ptr& error)
{
    try {
        out.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
}
// Any task whose value (if any) the caller does not need.
template <typename T>
QCoro::Task<void> captureVoid(QCoro::Task<T> task, std::exception_ptr& error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}
} // namespace detail

// Runs the event loop until the task completes; returns its value or rethrows its exception.
template <typename T>
T await(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::captureVoid(std::move(task), error));
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        std::optional<T> out;
        QCoro::waitFor(detail::captureInto(std::move(task), out, error));
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*out);
    }
}

// An operation of a table of cases, whatever its task answers (nothing, or a value such as what
// became of a change): tables that list operations of both kinds call them alike.
class AnyOperation {
public:
    template <typename F>
    AnyOperation(F operation)
    {
        auto kept = std::make_shared<F>(std::move(operation));
        m_run = [kept] { return run(kept); };
    }
    QCoro::Task<void> operator()() const { return m_run(); }

private:
    template <typename F>
    static QCoro::Task<void> run(std::shared_ptr<F> operation)
    {
        co_await (*operation)();
    }
    std::function<QCoro::Task<void>()> m_run;
};

// Runs the event loop for a while (lets background work and timers run).
inline void waitMilliseconds(int milliseconds) { await(QCoro::sleepFor(std::chrono::milliseconds(milliseconds))); }

} // namespace vornalis::test
