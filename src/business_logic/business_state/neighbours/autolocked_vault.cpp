#include "business_logic/business_state/neighbours/autolocked_vault.h"

#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"

#include "business_logic/services/helpers/deadline_timer.h"

namespace vornalis {

AutolockedVault::AutolockedVault() = default;
AutolockedVault::~AutolockedVault() = default;

void AutolockedVault::setAutolockTimer(int delayInSeconds, std::function<void()> callback)
{
    m_autolockDelay = delayInSeconds;
    m_autolockCallback = std::move(callback);
    start();
}

void AutolockedVault::cancelAutolockTimer()
{
    m_autolockTimer.reset();
    m_autolockDelay.reset();
    m_autolockCallback = nullptr;
}

void AutolockedVault::resetAutolockDelay()
{
    // A countdown overdue by the wall clock is not restarted: the vault should already be locked.
    if (checkAutolockDeadline()) {
        return;
    }
    // Only a countdown still running is restarted: one that already fired has locked the vault.
    if (isAutolockTimerActive() && m_autolockDelay && m_autolockCallback) {
        start();
    }
}

bool AutolockedVault::checkAutolockDeadline() { return m_autolockTimer && m_autolockTimer->checkDeadline(); }

bool AutolockedVault::hasAutolockTimer() const { return m_autolockTimer != nullptr; }

bool AutolockedVault::isAutolockTimerActive() const { return m_autolockTimer && m_autolockTimer->isActive(); }

void AutolockedVault::start()
{
    // The fired timer stays recorded (inactive) so that later restarts do nothing.
    if (!m_autolockTimer) {
        m_autolockTimer = std::make_unique<DeadlineTimer>([this] { onTimerFired(); });
    }
    m_autolockTimer->start(std::chrono::seconds(m_autolockDelay.value_or(0)));
}

void AutolockedVault::onTimerFired()
{
    // The lock or the callback may cancel the timer (and so destroy it): nothing is read after.
    auto callback = m_autolockCallback;
    lockOnAutolock();
    if (callback) {
        callback();
    }
}

std::shared_ptr<AutolockedVault> VaultListServices::autolockedVault(std::int64_t index, bool isPro) const
{
    return isPro ? std::shared_ptr<AutolockedVault>(proVault(index))
                 : std::shared_ptr<AutolockedVault>(personalVault(index));
}

} // namespace vornalis
