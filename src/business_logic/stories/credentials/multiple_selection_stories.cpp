/*
 * Applies one delete or one move to a whole selection, element by element, and synchronises once
 * at the end. Both stories take a copy of the selection, settle the refusals and the prompt, then
 * queue the operations in selection order through `collectingFailure`. That helper decides what a
 * failure means: a VornalisException is set aside and the loop goes on, anything else ends the
 * story. The number of failures then separates total failure from success in part or in full. The
 * selection is reset only after the synchronisation, so a failed run leaves it in place for
 * another try.
 */
#include "business_logic/stories/credentials/multiple_selection_stories.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/credentials/credential_kind_operations.h"
#include "business_logic/stories/story_frame.h"
#include "business_to_ui_model/selected_credentials.h"

#include <stdexcept>

namespace vornalis {

namespace {

// The selection; the selection mode off fails the story.
CredentialList requireSelection()
{
    // A selection that is on but empty passes and is returned as an empty list; only the mode
    // being off throws.
    const CredentialSelection selection = SelectedCredentials::valueNotifier().value();
    if (!selection) {
        throw std::logic_error("No multiple selection");
    }
    return *selection;
}

bool anyInsideSharedVault(const CredentialList& elements)
{
    for (const auto& element : elements) {
        if (element->isShared()) {
            return true;
        }
    }
    return false;
}

// One element's operation, queued only (the synchronisation after the last answers for them all): a
// VornalisException is reported under `context` and collected; any other failure leaves the run.
QCoro::Task<void> collectingFailure(QCoro::Task<void> operation, CredentialPtr element, QString context,
                                    SelectionFailures& failures)
{
    // `failures` is a reference into the calling story, which must await this task before its list
    // goes away; both loops do so at once.
    std::exception_ptr failure;
    try {
        co_await std::move(operation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    // Rethrown to the story, so the elements after this one are not attempted and no
    // synchronisation follows.
    if (!isA<VornalisException>(failure)) {
        std::rethrow_exception(failure);
    }
    reportExceptionInBackground(failure, context);
    failures.append({element, failure});
}

} // namespace

QCoro::Task<void> storyDeleteSelected(StoryCallback onError, SelectionFailuresCallback onPartialFailure,
                                      StoryConfirmation confirmDelete, StoryCallback onTotpNotice,
                                      StoryCallback onSharedNotice, OnSaved onSaved)
{
    return runStory(
        QStringLiteral("storyDeleteSelected"),
        [=](StoryRun& run) -> QCoro::Task<void> {
            // A copy taken before the first wait: changes to the selection while the prompt is
            // open do not alter what is deleted.
            const CredentialList selection = requireSelection();
            if (hasASharedCredentialSelected(selection)) {
                onSharedNotice();
                co_return;
            }
            for (const auto& element : selection) {
                // The kind is tested first because the cast is valid for an internet account only.
                if (element->kind() == CredentialKind::internetAccount
                    && static_cast<const InternetAccountState&>(*element).totp) {
                    onTotpNotice();
                    co_return;
                }
            }
            if (!co_await confirmDelete()) {
                co_return;
            }
            const auto vault = run.operations();
            run.start();
            SelectionFailures failures;
            for (const auto& element : selection) {
                QCoro::Task<void> operation = queueDeleteCredentialOfItsKind(vault, element);
                co_await collectingFailure(std::move(operation), element, run.name(), failures);
            }
            // With three elements, three failures end here and one failure goes on to the
            // synchronisation. The story ends without throwing, since each failure was already
            // reported when it was collected.
            if (failures.size() == selection.size()) {
                run.endFailed();
                onError();
                co_return;
            }
            if (!failures.isEmpty()) {
                onPartialFailure(failures);
            }
            co_await run.saving(vault->synchroniseChanges(anyInsideSharedVault(selection)));
            run.succeed();
            SelectedCredentials::reset();
            onSaved(run.outcome());
        },
        plainFailure(onError));
}

QCoro::Task<void> storyMoveSelected(StoryCallback onError, SelectionFailuresCallback onPartialFailure,
                                    OnSaved onSuccess, SharedAwareFolderPicker pickFolder)
{
    return runStory(
        QStringLiteral("storyMoveSelected"),
        [=](StoryRun& run) -> QCoro::Task<void> {
            const CredentialList selection = requireSelection();
            const std::optional<FolderForDisplay> target =
                co_await pickFolder(!hasASharedCredentialSelected(selection));
            if (!target) {
                co_return;
            }
            const auto vault = run.operations();
            // Kept for the synchronisation below, which must know about a shared target even when
            // no selected element is shared.
            const bool targetShared = target->isSharedVault || target->isShared();
            // There is no callback of its own for this refusal: the throw leads to `onError`.
            if (isFolderOfAnotherOwner(*vault, *target)) {
                throw std::runtime_error("User selected a folder he does not own.");
            }
            run.start();
            SelectionFailures failures;
            for (const auto& element : selection) {
                // An element that is a shared vault of its own is moved as a vault; the others are
                // moved by their kind.
                QCoro::Task<void> operation = element->isOneElementSharedVault
                    ? vault->queueMoveSharedVaultIntoFolder(element->id, target->id)
                    : queueMoveCredentialOfItsKind(vault, element, target->id);
                co_await collectingFailure(std::move(operation), element, run.name(), failures);
            }
            // Without the `isEmpty()` test an empty selection would match as 0 == 0 and end as
            // failed.
            if (!selection.isEmpty() && failures.size() == selection.size()) {
                run.endFailed();
                onError();
                co_return;
            }
            // Two unshared accounts moved into a shared folder give false || true, so the flag is
            // true.
            co_await run.saving(vault->synchroniseChanges(anyInsideSharedVault(selection) || targetShared));
            run.succeed();
            SelectedCredentials::reset();
            // Told after the synchronisation, so that if it throws the screen gets the error
            // callback without a partial result before it.
            if (!failures.isEmpty()) {
                onPartialFailure(failures);
            }
            onSuccess(run.outcome());
        },
        plainFailure(onError));
}

} // namespace vornalis
