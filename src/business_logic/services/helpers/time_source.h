#pragma once
// Where timed behaviour reads the time and arms its countdowns, so that tests can move time by
// hand. Two clocks matter: the wall clock (the date and time of day, which keeps going while the
// machine sleeps) and the countdowns, which, like the system's own timers, count awake time only.
#include <chrono>
#include <functional>
#include <memory>

namespace vornalis {

// A countdown armed by a TimeSource; destroying it cancels the call.
class ScheduledCall {
public:
    virtual ~ScheduledCall() = default;
};

class TimeSource {
public:
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~TimeSource() = default;
    // The wall clock.
    virtual WallTime now() const = 0;
    // Calls `callback` once, on the interface thread, after `delay` of awake time.
    virtual std::unique_ptr<ScheduledCall> callAfter(std::chrono::milliseconds delay,
                                                     std::function<void()> callback) = 0;
};

// The system clock and Qt timers.
class SystemTimeSource final : public TimeSource {
public:
    WallTime now() const override { return std::chrono::system_clock::now(); }
    std::unique_ptr<ScheduledCall> callAfter(std::chrono::milliseconds delay, std::function<void()> callback) override;
};

// The process-wide source; a SystemTimeSource until another one is installed (null puts it back).
TimeSource& timeSource();
void installTimeSource(std::shared_ptr<TimeSource> source);

} // namespace vornalis
