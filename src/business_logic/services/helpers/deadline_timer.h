#pragma once
// A one-shot timer that also keeps its end as a wall-clock time. A system countdown stands still
// while the machine sleeps, so a laptop suspended for an hour would find a ten-minute countdown
// still running on waking. checkDeadline() (run on resume and whenever the application looks
// again) makes such a timer expire at once. Times come from the installed TimeSource.
#include "business_logic/services/helpers/time_source.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vornalis {

class DeadlineTimer {
public:
    explicit DeadlineTimer(std::function<void()> onExpiry);
    ~DeadlineTimer();
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    // Starts, or restarts, a full delay.
    void start(std::chrono::milliseconds delay);
    void stop();
    // Started, and neither expired nor stopped since.
    bool isActive() const { return m_deadline.has_value(); }
    std::optional<TimeSource::WallTime> deadline() const { return m_deadline; }

    // Expires now when the wall clock has reached the deadline; true when it did.
    bool checkDeadline();
    // checkDeadline() on every active timer of the process.
    static void checkAllDeadlines();

private:
    // The expiry callback runs last: it may destroy this timer.
    void expire();

    std::function<void()> m_onExpiry;
    std::unique_ptr<ScheduledCall> m_call;
    std::optional<TimeSource::WallTime> m_deadline;
};

} // namespace vornalis
