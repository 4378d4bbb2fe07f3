#pragma once
// The automatic-lock behaviour shared by the vault orchestrators: one one-shot timer with its delay
// and callback. When the timer fires the vault locks itself and then runs the callback.
//
// The timer keeps a wall-clock deadline (DeadlineTimer): after the machine slept past it, the
// vault locks as soon as the deadline is checked (on resume, when the window is shown again, or at
// the next browser request) instead of staying open for what remained of the countdown.
#include <functional>
#include <memory>
#include <optional>

namespace vornalis {

class DeadlineTimer;

class AutolockedVault {
public:
    AutolockedVault();
    virtual ~AutolockedVault();
    AutolockedVault(const AutolockedVault&) = delete;
    AutolockedVault& operator=(const AutolockedVault&) = delete;

    // Stores the delay and callback and starts a one-shot timer (replacing a running one).
    void setAutolockTimer(int delayInSeconds, std::function<void()> callback);
    // Stops the timer and clears the three fields.
    void cancelAutolockTimer();
    // Restarts a running timer with the stored delay and callback; nothing when none runs. A timer
    // whose deadline passed while the machine slept locks the vault instead.
    void resetAutolockDelay();
    // Locks the vault now when its running timer's wall-clock deadline has passed; true when it did.
    bool checkAutolockDeadline();

    // A timer is recorded (running, or fired and kept inactive).
    bool hasAutolockTimer() const;
    // A timer is running.
    bool isAutolockTimerActive() const;
    std::optional<int> autolockDelay() const { return m_autolockDelay; }

protected:
    // The vault's own lock, run when the timer fires.
    virtual void lockOnAutolock() = 0;

private:
    void start();
    void onTimerFired();

    std::unique_ptr<DeadlineTimer> m_autolockTimer;
    std::optional<int> m_autolockDelay;
    std::function<void()> m_autolockCallback;
};

} // namespace vornalis
