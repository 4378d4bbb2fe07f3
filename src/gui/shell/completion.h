#pragma once
// A result that arrives later, awaited by one coroutine: what a screen pushed for its result or an
// in-window dialog answers. The first completion wins; a screen or dialog destroyed without answering
// completes with nothing. The waiting coroutine resumes on a later turn of the event loop, never
// inside the click handler that answered, so it may freely destroy the widget that answered.
#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace vornalis {

template <typename T>
class Completion {
    struct State {
        std::optional<std::optional<T>> result;
        std::coroutine_handle<> waiter;
    };

public:
    void complete(std::optional<T> value) const
    {
        if (m_state->result) {
            return;
        }
        m_state->result = std::move(value);
        if (auto waiter = std::exchange(m_state->waiter, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }
    bool isCompleted() const { return m_state->result.has_value(); }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->result.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
        std::optional<T> await_resume() { return *state->result; }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace vornalis
