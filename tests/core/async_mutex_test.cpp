/*
 * Checks a coroutine lock that serves its waiters in the order they asked, and a value holder that
 * calls its listeners only on a real change. Both tests log events as integers in a vector, so one
 * comparison covers both what happened and in what order.
 */
#include "business_logic/services/helpers/async_mutex.h"
#include "business_logic/services/helpers/value_notifier.h"
#include "support/coro_test.h"

#include <QCoroTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace vornalis;
using namespace std::chrono_literals;

namespace {

QCoro::Task<void> holdFor(AsyncMutex& mutex, std::vector<int>& order, int id, std::chrono::milliseconds hold)
{
    // The guard lives until the coroutine ends, so both log entries are made under the lock.
    auto guard = co_await mutex.lock();
    order.push_back(id);
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(hold);
    co_await timer;
    order.push_back(-id);
}

QCoro::Task<void> all(AsyncMutex& mutex, std::vector<int>& order)
{
    // Started in order 1, 2, 3; the first holds longest, yet nobody overtakes the queue.
    auto a = holdFor(mutex, order, 1, 30ms);
    // A QCoro task runs at once up to its first suspension, so this one already queues behind the
    // first before anything is awaited.
    auto b = holdFor(mutex, order, 2, 1ms);
    auto c = holdFor(mutex, order, 3, 1ms);
    co_await std::move(a);
    co_await std::move(b);
    co_await std::move(c);
}

TEST(AsyncMutex, ServesWaitersFirstComeFirstServedAndExclusively)
{
    AsyncMutex mutex;
    std::vector<int> order;
    test::await(all(mutex, order));
    EXPECT_EQ(order, (std::vector<int>{1, -1, 2, -2, 3, -3}));
    EXPECT_FALSE(mutex.isLocked());
}

TEST(ValueNotifier, NotifiesOnChangeOnlyInAdditionOrder)
{
    ValueNotifier<int> value(1);
    std::vector<int> calls;
    Listenable::ListenerId first = value.addListener([&] { calls.push_back(10 + value.value()); });
    value.addListener([&] {
        calls.push_back(20 + value.value());
        value.removeListener(first); // removal during a notification is safe
    });
    value.setValue(1);
    EXPECT_TRUE(calls.empty());
    value.setValue(2);
    value.setValue(3);
    // The first listener logs 12, the second logs 22 and removes the first, so the change to 3
    // logs only 23.
    EXPECT_EQ(calls, (std::vector<int>{12, 22, 23}));
}

} // namespace
