/*
 * Revokes or renames a device of the organisation vault that is currently open. Both stories run
 * inside runStory, find the vault through currentProVault, send the change and then fetch the
 * device list again. Revoking the device the application runs on is the exception: the vault is
 * deleted locally and no list is fetched.
 */
#include "business_logic/stories/pro_vault/pro_device_stories.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/stories/story_frame.h"
#include "business_logic/stories/vault_removal/substory_revoke_and_delete_pro_vault.h"

#include <stdexcept>

namespace vornalis {

namespace {

// Throws when no vault is open or the open one is personal, so callers get a pointer that is not
// null; inside a story the exception becomes its failure callback.
std::shared_ptr<ProVaultOrchestrator> currentProVault()
{
    const std::optional<CurrentVault> current = appStateServices().currentVault();
    std::shared_ptr<ProVaultOrchestrator> vault =
        current && current->isPro ? vaultListServices().proVault(current->index) : nullptr;
    if (!vault) {
        throw std::logic_error("No organisation vault is open");
    }
    return vault;
}

} // namespace

QCoro::Task<void> storyRevokeProDevice(ProAuthorizedDevice device, RevokeProDeviceCallbacks callbacks)
{
    const QString deviceName = device.deviceName;
    auto story = runStory(
        QStringLiteral("storyRevokeProDevice"),
        [device, callbacks](StoryRun& run) -> QCoro::Task<void> {
            // Declining ends the story quietly, with neither onSuccess nor onError called.
            if (!(co_await callbacks.confirm())) {
                co_return;
            }
            run.showOverlay();
            const std::shared_ptr<ProVaultOrchestrator> vault = currentProVault();
            co_await vault->revokeDeviceAuthenticated(device.deviceId);
            // The server has accepted the revocation by now, so local data is not erased for a
            // refused request. The local pointer keeps the orchestrator alive while its entry is
            // removed.
            if (device.deviceId == vault->description().deviceId) {
                callbacks.onThisDeviceRevoked();
                co_await subStoryDeleteProVaultFromVaultListAndLocalData(vault->vaultIndex());
            } else {
                co_await appStateServices().fetchProDevices();
            }
            run.hideOverlay();
            callbacks.onSuccess();
        },
        [onError = callbacks.onError, deviceName](std::exception_ptr) { onError(deviceName); },
        backgroundStoryOptions());
    co_await std::move(story);
}

QCoro::Task<void> storyEditProDeviceName(ProAuthorizedDevice device, QString newName, std::function<void()> onError,
                                         std::function<void()> onSuccess)
{
    const QString deviceId = device.deviceId;
    auto story = runStory(
        QStringLiteral("storyEditProDeviceName"),
        [deviceId, newName, onSuccess](StoryRun& run) -> QCoro::Task<void> {
            run.start();
            // The temporary pointer lives until the awaited rename has finished, so the
            // orchestrator cannot vanish during it.
            co_await currentProVault()->renameDevice(deviceId, newName);
            run.succeed();
            co_await appStateServices().fetchProDevices();
            onSuccess();
        },
        plainFailure(onError), backgroundStoryOptions());
    co_await std::move(story);
}

} // namespace vornalis
