/*
 * Drives a vault's lock timer from three observable values: the current vault, the window's
 * visibility and the lock delay. A change in one of them calls run(), which first lets cleanUp()
 * settle the timer armed last time and then decides afresh whether to arm one. The lock callback
 * may destroy this object in the middle of cleanUp(), so a shared alive flag tells run() when it
 * must not touch members any more.
 */
#include "business_logic/stories/security_features/autolock_with_timer.h"

#include "business_logic/business_state/neighbours/autolocked_vault.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/stories/security_features/autolock_stories.h"

namespace vornalis {

AutolockWithTimer::AutolockWithTimer(ValueNotifier<std::optional<CurrentVault>>& currentVault,
                                     ValueNotifier<bool>& isAppVisible, std::function<void()> onAutolock,
                                     FindVault findVault)
    : m_currentVault(currentVault),
      m_isAppVisible(isAppVisible),
      m_onAutolock(std::move(onAutolock)),
      m_findVault(findVault ? std::move(findVault) : [](const CurrentVault& vault) {
          return vaultListServices().autolockedVault(vault.index, vault.isPro);
      })
{
    m_vaultListener = m_currentVault.addListener([this] { run(); });
    m_visibilityListener = m_isAppVisible.addListener([this] { run(); });
    m_delayListener = autolockDelayNotifier().addListener([this] { run(); });
    // Evaluates the starting values, so a window that is already hidden arms the timer without
    // waiting for a change.
    run();
}

AutolockWithTimer::~AutolockWithTimer()
{
    *m_alive = false;
    // The listeners capture this, so they must be gone before the object is.
    m_currentVault.removeListener(m_vaultListener);
    m_isAppVisible.removeListener(m_visibilityListener);
    autolockDelayNotifier().removeListener(m_delayListener);
    if (auto armed = m_armed.lock()) {
        armed->cancelAutolockTimer();
    }
}

bool AutolockWithTimer::cleanUp()
{
    auto armed = m_armed.lock();
    // Cleared before the deadline check, so a destructor run from the callback finds nothing
    // armed.
    m_armed.reset();
    if (!armed) {
        return true;
    }
    // A local copy, because the member itself is gone once the callback has destroyed the object.
    const std::shared_ptr<bool> alive = m_alive;
    armed->checkAutolockDeadline(); // may run the callback, which may close the vault screen
    if (!*alive) {
        return false;
    }
    armed->cancelAutolockTimer();
    return true;
}

void AutolockWithTimer::run()
{
    if (!cleanUp()) {
        return;
    }
    const std::optional<CurrentVault> current = m_currentVault.value();
    if (!current) {
        return;
    }
    const std::shared_ptr<AutolockedVault> vault = m_findVault(*current);
    if (!vault) {
        return;
    }
    if (m_isAppVisible.value()) {
        vault->cancelAutolockTimer();
        return;
    }
    vault->setAutolockTimer(autolockDelayNotifier().value(), m_onAutolock);
    m_armed = vault;
}

} // namespace vornalis
