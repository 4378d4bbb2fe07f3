#pragma once
// The automatic-lock behaviour shared by the vault orchestrators: one one-shot timer with its delay
// and callback. When the timer fires the vault locks itself and then runs the callback.
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace vornalis {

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
    // Restarts a running timer with the stored delay and callback; nothing when none runs.
    void resetAutolockDelay();

    bool hasAutolockTimer() const;
    std::optional<int> autolockDelay() const { return m_autolockDelay; }

protected:
    // The vault's own lock, run when the timer fires.
    virtual void lockOnAutolock() = 0;

private:
    void start();

    std::unique_ptr<QTimer> m_autolockTimer;
    std::optional<int> m_autolockDelay;
    std::function<void()> m_autolockCallback;
};

} // namespace vornalis
