#include "business_logic/business_state/neighbours/autolocked_vault.h"

#include <QTimer>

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
    // Only a countdown still running is restarted: one that already fired has locked the vault.
    if (m_autolockTimer && m_autolockTimer->isActive() && m_autolockDelay && m_autolockCallback) {
        start();
    }
}

bool AutolockedVault::hasAutolockTimer() const { return m_autolockTimer != nullptr; }

void AutolockedVault::start()
{
    m_autolockTimer = std::make_unique<QTimer>();
    m_autolockTimer->setSingleShot(true);
    QObject::connect(m_autolockTimer.get(), &QTimer::timeout, [this]() {
        auto callback = m_autolockCallback;
        lockOnAutolock();
        if (callback) {
            callback();
        }
    });
    m_autolockTimer->start(std::chrono::seconds(m_autolockDelay.value_or(0)));
}

} // namespace vornalis
