#pragma once
// Waiting for many tasks that are already running, a window at a time.
#include <QCoroTask>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <vector>

namespace vornalis {

inline constexpr std::size_t kRunWindowedWindowSize = 50;

// Waits for the first 50 tasks, then the next 50, and so on in list order; a window is waited
// for only once the previous one has completed. When tasks of a window fail, the window is still
// waited for to its end, then the wait ends with the window's first failure in list order; later
// windows are not waited for (their tasks keep running on their own).
template <typename T>
QCoro::Task<void> runWindowed(std::vector<QCoro::Task<T>> tasks)
{
    for (std::size_t start = 0; start < tasks.size(); start += kRunWindowedWindowSize) {
        const std::size_t end = std::min(tasks.size(), start + kRunWindowedWindowSize);
        std::exception_ptr firstFailure;
        for (std::size_t i = start; i < end; ++i) {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await tasks[i];
                } else {
                    static_cast<void>(co_await tasks[i]);
                }
            } catch (...) {
                if (!firstFailure) {
                    firstFailure = std::current_exception();
                }
            }
        }
        if (firstFailure) {
            std::rethrow_exception(firstFailure);
        }
    }
}

} // namespace vornalis
