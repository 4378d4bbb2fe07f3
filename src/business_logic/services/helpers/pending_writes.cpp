/*
 * Counts the writes in progress for the whole process and lets a coroutine sleep until the count
 * reaches zero or a time limit passes. Tokens raise and lower the count, and the one that brings
 * it to zero finishes every wait still alive. A timer can finish the same wait first, and the flag
 * in the wait makes the later of the two calls do nothing. The count and the list of waits are
 * plain globals without a lock, so all of this has to run on one thread.
 */
#include "business_logic/services/helpers/pending_writes.h"

#include "business_logic/services/helpers/time_source.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace vornalis {

namespace {

// One wait for the writes to end: resumed by the last write or by its time limit, whichever
// comes first, on a later turn of the event loop.
struct SettleWait {
    std::coroutine_handle<> waiter;
    bool done = false;
    std::unique_ptr<ScheduledCall> limit;

    void finish()
    {
        if (done) {
            return;
        }
        done = true;
        // The queued call keeps the coroutine from running inside the token's destructor or the
        // timer's callback.
        if (auto handle = std::exchange(waiter, {})) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }
};

int g_pendingWrites = 0;

std::vector<std::weak_ptr<SettleWait>>& settleWaits()
{
    static std::vector<std::weak_ptr<SettleWait>> waits;
    return waits;
}

void writeEnded()
{
    if (--g_pendingWrites > 0) {
        return;
    }
    // The list is emptied before the loop, so waits registered later start in a fresh one.
    for (const auto& weak : std::exchange(settleWaits(), {})) {
        if (const auto wait = weak.lock()) {
            wait->finish();
        }
    }
}

// Holds a plain pointer: the waiting coroutine keeps the wait alive.
struct SettleAwaiter {
    SettleWait* wait;
    bool await_ready() const noexcept { return wait->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiter = handle; }
    void await_resume() const noexcept {}
};

} // namespace

PendingWrites::Token::Token() { ++g_pendingWrites; }

PendingWrites::Token::~Token()
{
    if (m_counted) {
        writeEnded();
    }
}

// The count stays unchanged: the moved-from token gives up its share and its destructor subtracts
// nothing.
PendingWrites::Token::Token(Token&& other) noexcept : m_counted(std::exchange(other.m_counted, false)) {}

int PendingWrites::count() { return g_pendingWrites; }

QCoro::Task<bool> PendingWrites::settled(std::chrono::milliseconds limit)
{
    // A zero or negative limit makes this a plain query that registers no wait.
    if (g_pendingWrites == 0 || limit <= std::chrono::milliseconds(0)) {
        co_return g_pendingWrites == 0;
    }
    auto wait = std::make_shared<SettleWait>();
    settleWaits().push_back(wait);
    const std::weak_ptr<SettleWait> weak = wait;
    // The wait owns this call, so a shared pointer in the callback could keep both alive in a
    // cycle.
    wait->limit = timeSource().callAfter(limit, [weak] {
        if (const auto pending = weak.lock()) {
            pending->finish();
        }
    });
    SettleAwaiter awaiter{wait.get()};
    co_await awaiter;
    wait->limit.reset();
    // Read again after resuming, because a write may have started since the wait was finished.
    co_return g_pendingWrites == 0;
}

} // namespace vornalis
