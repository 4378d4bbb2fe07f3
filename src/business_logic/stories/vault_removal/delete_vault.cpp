/*
 * Removes a vault once the user has agreed, by the personal or the organisation route. Both
 * stories ask first and raise the overlay only after a yes, then leave the revocation and the
 * erasure to the substories. The organisation route goes through revokeAndDeleteProVault, which
 * may ask a second question and fall back to a removal from this device only.
 */
#include "business_logic/stories/vault_removal/delete_vault.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/stories/story_frame.h"
#include "business_logic/stories/vault_removal/substory_revoke_and_delete_perso_vault.h"
#include "business_logic/stories/vault_removal/substory_revoke_and_delete_pro_vault.h"

#include <stdexcept>

namespace vornalis {

namespace {

// Revokes this device and removes the organisation vault; when the server is gone or unreachable
// and the user agrees, removes it from this device only (the server may still list the device).
// Answers false when the user kept the vault. `run` is the story's, whose overlay steps aside
// for the question.
QCoro::Task<bool> revokeAndDeleteProVault(StoryRun* run, std::int64_t index, bool selfRevocation,
                                          AsyncConfirmation confirmLocalOnlyDeletion)
{
    // Kept for after the handler: C++ forbids co_await inside a catch block, and the fallback has
    // to await both the question and the removal.
    std::exception_ptr failure;
    try {
        co_await subStoryRevokeAndDeleteProVault(index, selfRevocation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return true;
    }
    // The confirmation is optional, and calling an empty std::function would throw and hide the
    // real failure. A time-out with a confirmation given leads to the question; without one it is
    // passed on and the vault stays.
    if (!confirmLocalOnlyDeletion || !allowsLocalOnlyRemoval(failure)) {
        std::rethrow_exception(failure);
    }
    run->hideOverlay();
    if (!(co_await confirmLocalOnlyDeletion())) {
        co_return false;
    }
    run->showOverlay();
    // Goes straight to the local removal, because the full substory would repeat the revocation
    // that has just failed.
    co_await subStoryDeleteProVaultFromVaultListAndLocalData(index);
    co_return true;
}

} // namespace

QCoro::Task<void> storyDeleteUnlockedVault(std::function<void()> onError, std::function<void()> onSuccess,
                                           AsyncConfirmation confirmDeletion,
                                           AsyncConfirmation confirmLocalOnlyDeletion)
{
    auto story = runStory(
        QStringLiteral("storyDeleteUnlockedVault"),
        [onSuccess, confirmDeletion, confirmLocalOnlyDeletion](StoryRun& run) -> QCoro::Task<void> {
            // A refusal ends the story normally, so neither onSuccess nor onError is called.
            if (!(co_await confirmDeletion())) {
                co_return;
            }
            run.showOverlay();
            const auto current = appStateServices().currentVault();
            if (!current) {
                throw std::logic_error("No vault is open");
            }
            // Only the organisation route can answer false; the personal substory returns nothing
            // and either finishes or throws.
            bool deleted = true;
            if (current->isPro) {
                deleted = co_await revokeAndDeleteProVault(&run, current->index, false, confirmLocalOnlyDeletion);
            } else {
                co_await subStoryRevokeAndDeletePersoVault(current->index);
            }
            if (deleted) {
                onSuccess();
            }
            run.hideOverlay();
        },
        plainFailure(onError), backgroundStoryOptions());
    co_await std::move(story);
}

QCoro::Task<void> storyDeleteLockedVault(std::function<void()> onError, AsyncConfirmation confirmPersoDeletion,
                                         AsyncConfirmation confirmProDeletion, VaultPublicDescription description,
                                         AsyncConfirmation confirmLocalOnlyDeletion)
{
    auto story = runStory(
        QStringLiteral("storyDeleteLockedVault"),
        [confirmPersoDeletion, confirmProDeletion, description,
         confirmLocalOnlyDeletion](StoryRun& run) -> QCoro::Task<void> {
            if (const auto* perso = description.perso()) {
                if (co_await confirmPersoDeletion()) {
                    run.showOverlay();
                    co_await subStoryRevokeAndDeletePersoVault(perso->index);
                    run.hideOverlay();
                }
            } else if (co_await confirmProDeletion()) {
                run.showOverlay();
                // Passes true because a locked vault has no open session to revoke with. The
                // answer is not needed: this story has no success callback, and a kept vault
                // simply stays listed.
                co_await revokeAndDeleteProVault(&run, description.index(), true, confirmLocalOnlyDeletion);
                run.hideOverlay();
            }
        },
        plainFailure(onError), backgroundStoryOptions());
    co_await std::move(story);
}

} // namespace vornalis
