#pragma once
// The automatic lock of the vault screen: while the window is hidden, the current vault's timer
// runs with the current delay; showing the window stops it, and every hiding starts a full delay.
// A changed delay or current vault restarts it at once. At most one timer runs, and only for the
// current vault. The vault screen owns one for as long as it is shown.
//
// Before a running timer is stopped because the window is shown again, its wall-clock
// deadline is checked: a vault whose delay ran out while the machine slept locks then, and the
// callback runs, instead of the countdown being quietly dropped.
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/services/helpers/value_notifier.h"

#include <functional>
#include <memory>
#include <optional>

namespace vornalis {

class AutolockedVault;

class AutolockWithTimer {
public:
    // The orchestrator behind the automatic lock of a vault, or nullptr.
    using FindVault = std::function<std::shared_ptr<AutolockedVault>(const CurrentVault&)>;

    // `onAutolock` runs after the timer locked the vault. The delay is autolockDelayNotifier().
    // The default `findVault` asks the vault list.
    AutolockWithTimer(ValueNotifier<std::optional<CurrentVault>>& currentVault, ValueNotifier<bool>& isAppVisible,
                      std::function<void()> onAutolock, FindVault findVault = {});
    ~AutolockWithTimer();
    AutolockWithTimer(const AutolockWithTimer&) = delete;
    AutolockWithTimer& operator=(const AutolockWithTimer&) = delete;

private:
    void run();
    // Stops the timer armed by the last run, after looking at its deadline. False when that lock
    // destroyed this object.
    bool cleanUp();

    ValueNotifier<std::optional<CurrentVault>>& m_currentVault;
    ValueNotifier<bool>& m_isAppVisible;
    std::function<void()> m_onAutolock;
    FindVault m_findVault;
    std::weak_ptr<AutolockedVault> m_armed;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    Listenable::ListenerId m_vaultListener = 0;
    Listenable::ListenerId m_visibilityListener = 0;
    Listenable::ListenerId m_delayListener = 0;
};

} // namespace vornalis
