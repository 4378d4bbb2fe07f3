/*
 * Deletes vaults from this device, open or locked, and renames personal ones. Both deletion
 * stories ask first, then send a personal vault to `subStoryRevokeAndDeletePersoVault` and a pro
 * vault to the list services. A personal vault that is unlocked first tries to leave its group of
 * devices; its local data and list entry are then removed whether or not that worked. List changes
 * follow one order: replace the raw list, persist it, recompute the state. The stories drive the
 * loaders themselves and turn an exception in the work into a report and `onError`.
 */
#include "business_logic/stories/perso_vault/vault_removal_stories.h"

#include "business_logic/business_state/exceptions/exceptions.h"
#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/platform_and_web_services/error_reporter.h"
#include "business_logic/services/service_locator.h"
#include "business_logic/stories/perso_vault/clear_local_vault_data.h"

namespace vornalis {

namespace {

// Tells the other devices and the server that this device leaves. It needs the vault unlocked, as
// the device index and sync credentials come from its content. Its failures are reported and not
// passed on, so the caller's deletion continues.
QCoro::Task<void> leavePersoVault(std::shared_ptr<PersoVaultOrchestrator> vault)
{
    appStateServices().syncLoaderStart();
    try {
        auto* content = vault->content();
        if (!content) {
            throw VaultLockedException();
        }
        const std::int64_t deviceIndex = content->metadata.currentDeviceIndex;
        // Queued and synchronised before the revocation: once the server refuses this device, it
        // could no longer send the event.
        content->eventQueue.append(DeviceRemovalEvent{.index = deviceIndex});
        co_await vault->launchDeviceSynchro();
        // Fetched again because the vault may have been locked while the synchronisation was
        // awaited, which would make the earlier pointer stale. The sync id is checked here too,
        // since it is dereferenced below.
        content = vault->content();
        if (!content || !content->metadata.syncID) {
            throw VaultLockedException(QStringLiteral("The vault has no sync id to revoke this device from"));
        }
        auto* api = ServiceLocator::instance().vornalisApi();
        if (!api) {
            throw std::logic_error("No personal server client is registered");
        }
        // The index appears twice because this device is both the one asking and the one revoked.
        co_await api->revokeDevice(deviceIndex, deviceIndex, content->metadata.syncAuthCode, *content->metadata.syncID);
    } catch (...) {
        // The vault is erased from this device all the same; the server may still list it.
        reportExceptionInBackground(std::current_exception(), QStringLiteral("subStoryRevokeAndDeletePersoVault"));
    }
    // Reached after a failure too, as the catch does not rethrow, so the loader is not left
    // running.
    appStateServices().syncLoaderSuccess();
}

} // namespace

QCoro::Task<void> subStoryRevokeAndDeletePersoVault(std::int64_t vaultIndex)
{
    addLog(QStringLiteral("subStoryRevokeAndDeletePersoVault"));
    auto vault = vaultListServices().personalVault(vaultIndex);
    // An unknown index is not an error: nothing is deleted and the caller carries on as after a
    // deletion.
    if (!vault) {
        co_return;
    }
    // A locked vault has no readable content, so it is erased here without the other devices or
    // the server being told.
    if (vault->isUnlocked()) {
        co_await leavePersoVault(vault);
    }
    // Locked after the departure, which needs the content, and before the local data under it is
    // erased.
    vault->lock();
    co_await subStoryClearAllLocalVaultData(vaultIndex);
    VaultListServices& list = vaultListServices();
    QList<PersoVaultPublicDescription> kept;
    // Keeps the other entries in their order: removing 2 from the indexes 1, 2, 3 leaves 1, 3.
    for (const PersoVaultPublicDescription& description : list.rawVaultList().persoVaultList) {
        if (description.index != vaultIndex) {
            kept.append(description);
        }
    }
    list.setRawVaultList(list.rawVaultList().withPersoVaultList(kept));
    co_await list.persistRawVaultList();
    list.recomputeState();
}

QCoro::Task<void> storyDeleteUnlockedVault(std::function<void()> onError, std::function<void()> onSuccess,
                                           AsyncConfirmation confirmDeletion)
{
    addLog(QStringLiteral("storyDeleteUnlockedVault"));
    // A refusal ends the story before any loader is shown, and neither callback runs.
    if (!(co_await confirmDeletion())) {
        co_return;
    }
    AppStateServices& app = appStateServices();
    app.showLoader();
    std::exception_ptr failure;
    try {
        const auto current = app.currentVault();
        if (!current) {
            throw std::logic_error("No vault is open");
        }
        if (current->isPro) {
            co_await vaultListServices().revokeAndDeleteProVault(current->index, false);
        } else {
            co_await subStoryRevokeAndDeletePersoVault(current->index);
        }
        // Inside the `try`, so an exception thrown by the callback itself is also reported and
        // leads to `onError`.
        onSuccess();
        app.hideLoader();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        app.hideLoader();
        reportExceptionInBackground(failure, QStringLiteral("storyDeleteUnlockedVault"));
        onError();
    }
}

QCoro::Task<void> storyDeleteLockedVault(std::function<void()> onError, AsyncConfirmation confirmPersoDeletion,
                                         AsyncConfirmation confirmProDeletion, VaultPublicDescription description)
{
    addLog(QStringLiteral("storyDeleteLockedVault"));
    AppStateServices& app = appStateServices();
    std::exception_ptr failure;
    try {
        // A null pointer means a pro vault. Each kind has its own confirmation, and the loader
        // appears only after a yes.
        if (const auto* perso = description.perso()) {
            if (co_await confirmPersoDeletion()) {
                app.showLoader();
                co_await subStoryRevokeAndDeletePersoVault(perso->index);
                app.hideLoader();
            }
        } else if (co_await confirmProDeletion()) {
            app.showLoader();
            co_await vaultListServices().revokeAndDeleteProVault(description.index(), true);
            app.hideLoader();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        app.hideLoader();
        reportExceptionInBackground(failure, QStringLiteral("storyDeleteLockedVault"));
        onError();
    }
}

QCoro::Task<void> storyRenamePersoVault(QString newName, std::function<void()> onError,
                                       std::function<void()> onSuccess, std::function<void()> onNameTaken,
                                       std::int64_t vaultIndex)
{
    addLog(QStringLiteral("storyRenamePersoVault"));
    VaultListServices& list = vaultListServices();
    if (list.isVaultNameTaken(newName)) {
        onNameTaken();
        co_return;
    }
    AppStateServices& app = appStateServices();
    app.showLoader();
    app.syncLoaderStart();
    std::exception_ptr failure;
    try {
        // A copy is edited, so the shared list stays unchanged until `setRawVaultList`. If no
        // entry has the index, the names stay as they were and `onSuccess` still runs.
        QList<PersoVaultPublicDescription> renamed = list.rawVaultList().persoVaultList;
        for (PersoVaultPublicDescription& description : renamed) {
            if (description.index == vaultIndex) {
                description = description.withName(newName);
            }
        }
        list.setRawVaultList(list.rawVaultList().withPersoVaultList(renamed));
        co_await list.persistRawVaultList();
        list.recomputeState();
        onSuccess();
        app.hideLoader();
        app.syncLoaderSuccess();
    } catch (...) {
        failure = std::current_exception();
    }
    // Both loaders were started above, so both must be ended here, the sync one as a failure.
    if (failure) {
        app.hideLoader();
        app.syncLoaderFailure();
        reportExceptionInBackground(failure, QStringLiteral("storyRenamePersoVault"));
        onError();
    }
}

} // namespace vornalis
