/*
 * Asks the user, then revokes one device of the personal vault open at that moment. The work runs
 * as a story frame: the body asks, finds the vault and has it revoke the device, while an
 * exception lands in the handler, which passes just the device's name to `onError`.
 */
#include "business_logic/stories/perso_devices/revoke_perso_device_story.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/story_frame.h"

namespace vornalis {

QCoro::Task<void> storyRevokePersoDevice(PersoDeviceState device,
                                         std::function<void(const QString& deviceName)> onError,
                                         std::function<void()> onSuccess, std::function<QCoro::Task<bool>()> confirm)
{
    StoryFrameOptions options;
    options.report = StoryReport::inBackground;
    options.failureMarksIdleIndicator = false;
    const QString deviceName = device.name;
    const std::int64_t deviceIndex = device.index;
    auto story = runStory(
        QStringLiteral("storyRevokePersoDevice"),
        [confirm, onSuccess, deviceIndex](StoryRun& run) -> QCoro::Task<void> {
            // Asked before the overlay goes up. A refusal ends the story with neither callback
            // called.
            auto asking = confirm();
            const bool confirmed = co_await std::move(asking);
            if (!confirmed) {
                co_return;
            }
            run.showOverlay();
            const std::optional<CurrentVault> current = appStateServices().currentVault();
            std::shared_ptr<PersoVaultOrchestrator> vault;
            if (current && !current->isPro) {
                vault = vaultListServices().personalVault(current->index);
            }
            // `vault` is null when no vault is open, when the open one is a pro vault, or when the
            // list has none under that index. The throw sends these cases to `onError` like a
            // failed revocation.
            if (!vault) {
                throw UnknownError(QStringLiteral("The current vault is not a personal vault"));
            }
            co_await vault->revokeDevice(deviceIndex);
            run.hideOverlay();
            onSuccess();
        },
        [onError, deviceName](std::exception_ptr) { onError(deviceName); }, std::move(options));
    co_await std::move(story);
}

} // namespace vornalis
