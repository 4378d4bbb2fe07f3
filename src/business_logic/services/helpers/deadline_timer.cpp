/*
 * Pairs a scheduled call with a wall-clock deadline; whichever is noticed first goes through
 * expire(), which clears both before running the callback, so one start gives at most one expiry.
 */
#include "business_logic/services/helpers/deadline_timer.h"

#include <algorithm>
#include <vector>

namespace vornalis {

namespace {
// The active timers, in the order they were started; interface thread only.
std::vector<DeadlineTimer*>& activeTimers()
{
    static std::vector<DeadlineTimer*> timers;
    return timers;
}

void forget(DeadlineTimer* timer)
{
    auto& timers = activeTimers();
    timers.erase(std::remove(timers.begin(), timers.end(), timer), timers.end());
}
} // namespace

DeadlineTimer::DeadlineTimer(std::function<void()> onExpiry) : m_onExpiry(std::move(onExpiry)) {}

DeadlineTimer::~DeadlineTimer() { forget(this); }

void DeadlineTimer::start(std::chrono::milliseconds delay)
{
    // Drops the previous call and list entry, so a restarted timer is listed once, at the end.
    stop();
    TimeSource& source = timeSource();
    m_deadline = source.now() + delay;
    m_call = source.callAfter(delay, [this] { expire(); });
    activeTimers().push_back(this);
}

void DeadlineTimer::stop()
{
    m_call.reset();
    m_deadline.reset();
    forget(this);
}

bool DeadlineTimer::checkDeadline()
{
    // Reaching the deadline exactly counts: started at 1000 ms with a delay of 500, it expires
    // from 1500 on.
    if (!m_deadline || timeSource().now() < *m_deadline) {
        return false;
    }
    expire();
    return true;
}

void DeadlineTimer::checkAllDeadlines()
{
    // An expiry may start, stop or destroy other timers: each one is looked up again first.
    const std::vector<DeadlineTimer*> snapshot = activeTimers();
    for (DeadlineTimer* timer : snapshot) {
        const auto& current = activeTimers();
        // Only the pointer's value is compared here, since the timer may already be destroyed.
        if (std::find(current.begin(), current.end(), timer) != current.end()) {
            timer->checkDeadline();
        }
    }
}

void DeadlineTimer::expire()
{
    if (!m_deadline) {
        return;
    }
    // Stopping comes before the callback so that a start() made inside it survives.
    stop();
    // The local copy outlives the timer if the callback destroys it.
    auto onExpiry = m_onExpiry;
    if (onExpiry) {
        onExpiry();
    }
}

} // namespace vornalis
