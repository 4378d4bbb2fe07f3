/*
 * Changes who belongs to a shared vault of an organisation and which rights they hold. Granting or
 * withdrawing the manager right, excluding and leaving each wrap one server call in a
 * `ProOperation` and pass it to `runProRecipientStory`, which finds the current vault and runs the
 * call in the common frame. Inviting drives the frame itself, because one run covers several
 * addresses that may succeed or fail separately. The stories differ mainly in which call they wrap
 * and in how much of a failure their `onError` is given.
 */
#include "business_logic/stories/shared_vault/pro_shared_vault_recipient_stories.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/business_state/shared_vault/pro_shared_vault_methods.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/story_frame.h"

namespace vornalis {

namespace {

using ProOperation = std::function<QCoro::Task<void>(std::shared_ptr<ProVaultOrchestrator>)>;

// The frame of the four single-operation stories, each a request the organisation server carries
// out or refuses as a whole: nothing without a current vault; the failure goes to `onError` after
// the overlay and indicator are settled, then it is reported.
QCoro::Task<void> runProRecipientStory(QString storyName, StoryFailureHandler onError, std::function<void()> onSuccess,
                                       ProOperation operation)
{
    // The orchestrator is looked up from the index only when the frame runs the operation, so an
    // exception from `requireProVault` is raised inside the story and not in the screen that
    // started it.
    return runCurrentVaultStory(
        std::move(storyName), true,
        [operation](std::int64_t index) { return madeOnServer(operation(requireProVault(index))); },
        OnSaved(std::move(onSuccess)), std::move(onError));
}

// Serves both rights stories: true grants the manager right, false withdraws it. The parameters
// are taken by value so that the coroutine holds its own reference to the orchestrator while the
// request is awaited.
QCoro::Task<void> changeRights(std::shared_ptr<ProVaultOrchestrator> vault, std::int64_t recipientId,
                               std::int64_t sharedVaultId, bool willBeManager)
{
    co_await ProSharedVaultMethods::updateRecipientRightsOnSharedVault(vault, recipientId, sharedVaultId,
                                                                       willBeManager);
}

} // namespace

// Invitations are awaited one after another. With three addresses where the second fails with a
// `VornalisException`, the first and third still reach `onAddressSuccess`, the second reaches
// `onAddressError`, `failed` ends at 1 and `onAllDone` is not called. An empty list leaves
// `failed` at 0 and therefore counts as all done.
QCoro::Task<void> storyProSharedVaultAddRecipients(QStringList emails, std::function<void()> onError,
                                                   std::function<void(QString, std::exception_ptr)> onAddressError,
                                                   std::function<void(QString)> onAddressSuccess,
                                                   std::function<void()> onAllDone, std::int64_t sharedVaultId)
{
    const QString storyName = QStringLiteral("storyProSharedVaultAddRecipients");
    StoryFrameOptions options;
    options.report = StoryReport::inBackground;
    auto story = runStory(
        storyName,
        [=](StoryRun& run) -> QCoro::Task<void> {
            // Comes before the vault lookup, so a missing vault is a failure of a started run
            // here, whereas the other four stories do nothing in that case.
            run.start();
            const std::optional<CurrentVault> current = appStateServices().currentVault();
            if (!current) {
                throw std::logic_error("No vault is current");
            }
            const std::shared_ptr<ProVaultOrchestrator> vault = requireProVault(current->index);
            int failed = 0;
            for (const QString& email : std::as_const(emails)) {
                std::exception_ptr addressFailure;
                // Only the invitation is inside the try block. An exception thrown by one of the
                // screen's callbacks below is thus not mistaken for a failed address; it leaves
                // the loop.
                try {
                    auto inviting = ProSharedVaultMethods::inviteRecipientToSharedVault(vault, sharedVaultId, email);
                    co_await std::move(inviting);
                } catch (...) {
                    addressFailure = std::current_exception();
                }
                if (!addressFailure) {
                    onAddressSuccess(email);
                    continue;
                }
                // A failure outside the application's family ends the whole run: later addresses
                // are not tried, while those already invited stay invited and have already been
                // announced to the screen.
                if (!isA<VornalisException>(addressFailure)) {
                    std::rethrow_exception(addressFailure);
                }
                ++failed;
                onAddressError(email, addressFailure);
                // Not awaited, so the next invitation does not wait for the report.
                reportExceptionInBackground(addressFailure, storyName);
            }
            // Some addresses failed: the indicator does not claim a success (each failed address
            // was handed to the screen).
            if (failed == 0) {
                run.succeed();
                onAllDone();
            } else {
                run.endFailed();
            }
        },
        plainFailure(onError), std::move(options));
    co_await std::move(story);
}

// Only the recipient's identifier is kept for the operation; the rest of the record plays no part
// in the request.
QCoro::Task<void> storyProSharedVaultMakeOwner(std::function<void(std::exception_ptr)> onError,
                                               std::function<void()> onSuccess,
                                               ProSharedVaultRecipientWithEmail recipient, std::int64_t sharedVaultId)
{
    const std::int64_t recipientId = recipient.id;
    ProOperation operation = [recipientId, sharedVaultId](std::shared_ptr<ProVaultOrchestrator> vault) {
        return changeRights(vault, recipientId, sharedVaultId, true);
    };
    auto story = runProRecipientStory(QStringLiteral("storyProSharedVaultMakeOwner"), familyFailuresOnly(onError),
                                      onSuccess, operation);
    co_await std::move(story);
}

// Mirrors the granting story with the flag reversed, and passes on failures in the same way.
QCoro::Task<void> storyProSharedVaultRemoveOwnership(std::function<void(std::exception_ptr)> onError,
                                                     std::function<void()> onSuccess,
                                                     ProSharedVaultRecipientWithEmail recipient,
                                                     std::int64_t sharedVaultId)
{
    const std::int64_t recipientId = recipient.id;
    ProOperation operation = [recipientId, sharedVaultId](std::shared_ptr<ProVaultOrchestrator> vault) {
        return changeRights(vault, recipientId, sharedVaultId, false);
    };
    auto story = runProRecipientStory(QStringLiteral("storyProSharedVaultRemoveOwnership"), familyFailuresOnly(onError),
                                      onSuccess, operation);
    co_await std::move(story);
}

// This removal is a method of the orchestrator itself and takes the recipient first, then the
// shared vault. Both are plain 64-bit integers, so the compiler would not notice a swap.
QCoro::Task<void> storyProSharedVaultExcludeRecipient(std::function<void()> onError, std::function<void()> onSuccess,
                                                      ProSharedVaultRecipientWithEmail recipient,
                                                      std::int64_t sharedVaultId)
{
    const std::int64_t recipientId = recipient.id;
    ProOperation operation = [recipientId, sharedVaultId](std::shared_ptr<ProVaultOrchestrator> vault) {
        return vault->removeRecipientFromSharedVault(recipientId, sharedVaultId);
    };
    auto story = runProRecipientStory(QStringLiteral("storyProSharedVaultExcludeRecipient"), plainFailure(onError),
                                      onSuccess, operation);
    co_await std::move(story);
}

// The caller supplies its own recipient identifier. `leaveSharedVault` takes the shared vault
// first and the recipient second, the reverse of the order used for excluding and for changing
// rights.
QCoro::Task<void> storyProSharedVaultLeave(std::int64_t myRecipientId, std::function<void()> onError,
                                           std::function<void()> onSuccess, std::int64_t sharedVaultId)
{
    ProOperation operation = [myRecipientId, sharedVaultId](std::shared_ptr<ProVaultOrchestrator> vault) {
        return ProSharedVaultMethods::leaveSharedVault(vault, sharedVaultId, myRecipientId);
    };
    auto story =
        runProRecipientStory(QStringLiteral("storyProSharedVaultLeave"), plainFailure(onError), onSuccess, operation);
    co_await std::move(story);
}

} // namespace vornalis
