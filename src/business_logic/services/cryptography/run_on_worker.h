#pragma once
// Runs a function on the global thread pool and awaits it from a coroutine on the event loop.
// The function gets copies of its inputs only. A failure inside it is carried back and rethrown
// unchanged on the awaiting side (QtConcurrent would otherwise wrap it in QUnhandledException).
#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vornalis {

namespace detail {
template <typename R>
struct WorkerOutcome {
    std::optional<R> value;
    std::exception_ptr error;
};
struct WorkerVoid {};
} // namespace detail

template <typename F>
auto runOnWorker(F function) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    using Stored = std::conditional_t<std::is_void_v<R>, detail::WorkerVoid, R>;
    using Outcome = detail::WorkerOutcome<Stored>;
    // The future carries the outcome behind a pointer, and the result is moved out of it: a copy
    // left in the future (which the awaiting side keeps alive a little longer) would share a large
    // buffer with the caller, so that the caller's first change to it copied it whole, and a wipe
    // would clear that copy and leave the shared original as it was.
    // A copy, not a move: GCC 12 destroys a coroutine parameter twice when it is moved into an
    // init-capture.
    auto future = QtConcurrent::run([function]() mutable {
        auto outcome = std::make_shared<Outcome>();
        try {
            if constexpr (std::is_void_v<R>) {
                function();
                outcome->value.emplace();
            } else {
                outcome->value.emplace(function());
            }
        } catch (...) {
            outcome->error = std::current_exception();
        }
        return outcome;
    });
    const std::shared_ptr<Outcome> outcome = co_await future;
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<R>) {
        co_return std::move(*outcome->value);
    }
}

} // namespace vornalis
