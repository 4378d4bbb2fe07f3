// The devices of the vault: their synchronisation statuses as the server reports them, which one
// is this device, and the revocation of another one.
//
// Revocation tells the other devices (a "removeDevice" event) and the personal server, which then
// refuses the revoked device. The vault's keys are not renewed: the revoked device keeps what it
// held (see docs/security-model.md).
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"

#include "business_logic/business_state/app_state/device_state.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/service_locator.h"

#include <algorithm>

namespace vornalis {

QCoro::Task<QList<DeviceStatus>> PersoVaultOrchestrator::getDeviceSyncStatuses()
{
    auto self = shared_from_this();
    if (!m_content || !isUnlocked()) {
        throw VaultLockedException();
    }
    const PersoVaultMetadata metadata = m_content->metadata;
    if (!metadata.syncID || metadata.syncID->isEmpty()) {
        throw MissingVaultSyncIdException();
    }
    const QList<DeviceSyncStatusResponse> responses =
        co_await ServiceLocator::instance().requireVornalisApi().listDeviceSyncStatuses(
            *metadata.syncID, metadata.syncAuthCode, metadata.currentDeviceIndex);
    if (responses.isEmpty()) {
        throw UnknownError(QStringLiteral("The server lists no device for this vault"));
    }
    std::int64_t highest = responses.first().lastEventIndex;
    for (const auto& response : responses) {
        highest = std::max(highest, response.lastEventIndex);
    }
    // Behind: below the highest index and missing events. A device that misses nothing, or that
    // holds the highest index, is not behind.
    QList<DeviceStatus> statuses;
    statuses.reserve(responses.size());
    for (const auto& response : responses) {
        statuses.append(DeviceStatus{response.deviceIndex, response.appVersion,
                                     response.lastEventIndex < highest && !response.missingEventIndices.empty(),
                                     response.createdAt, response.activeAt});
    }
    co_return statuses;
}

bool PersoVaultOrchestrator::isCurrentDevice(std::int64_t deviceIndex) const
{
    return isUnlocked() && m_content && m_content->metadata.currentDeviceIndex == deviceIndex;
}

QCoro::Task<void> PersoVaultOrchestrator::revokeDevice(std::int64_t deviceIndex)
{
    auto self = shared_from_this();
    if (!m_content || !isUnlocked()) {
        throw VaultLockedException();
    }
    const VornalisEvent removal = DeviceRemovalEvent{.index = deviceIndex};
    m_content->eventQueue.append(removal);
    // Written before anything is sent: a write this device refuses takes the removal back, and the
    // other devices never learn of a revocation this one did not make.
    co_await saveChanges();
    std::exception_ptr failure;
    try {
        co_await launchDeviceSynchro();
    } catch (...) {
        failure = std::current_exception();
    }
    // Not sent, the removal is taken back: the server is not asked before the other devices can
    // learn of it, so the device stays listed as the server still accepts it, and can be revoked
    // again. A removal the server holds already goes on to the server's refusal of the device.
    if (failure && m_content && m_content->eventQueue.removeOne(removal)) {
        try {
            co_await persist();
        } catch (...) {
            reportExceptionInBackground(std::current_exception(), QStringLiteral("PersoVaultDevices.revokeDevice"));
        }
        publishIfChanged();
        std::rethrow_exception(failure);
    }
    if (!m_content) {
        throw VaultLockedException(QStringLiteral("The vault was locked before the device was revoked"));
    }
    const PersoVaultMetadata metadata = m_content->metadata;
    if (!metadata.syncID) {
        throw MissingVaultSyncIdException();
    }
    VornalisApi& api = ServiceLocator::instance().requireVornalisApi();
    co_await api.revokeDevice(metadata.currentDeviceIndex, deviceIndex, metadata.syncAuthCode, *metadata.syncID);
    rebuildFullState();
}

} // namespace vornalis
