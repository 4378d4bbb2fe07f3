#include "business_logic/stories/session/session_stories.h"

#include "business_logic/business_state/app_state/app_state_values.h"
#include "business_logic/business_state/app_state/current_vault.h"
#include "business_logic/business_state/app_state/device_state.h"
#include "business_logic/business_state/app_state/vault_list_orchestrator.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/pro_vault/pro_vault_orchestrator.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/story_frame.h"

namespace vornalis {

namespace {

// The vault the story acts on: none while a synchronisation runs (the story is dropped, not
// queued) or when no vault is open.
std::optional<CurrentVault> sessionStoryVault()
{
    if (synchronizationState().value() == SyncState::syncing) {
        return std::nullopt;
    }
    return currentVault().value();
}

// Tries to send the changes of the vault that only memory keeps; answers whether some are still
// not sent. A failure is reported: the question that follows says what it means. An un-share the
// send finds refused, and takes back, is said by what the user reads next: the lock that the user
// keeps from happening, the screen that opens the vault again, or the next change's outcome.
QCoro::Task<bool> stillLostAtLock(std::shared_ptr<ProVaultOrchestrator> vault, QString context)
{
    if (!vault->unsentChangesLostAtLock()) {
        co_return false;
    }
    std::exception_ptr failure;
    try {
        auto sending = vault->synchroniseChanges(true, false);
        const ChangeFate fate = co_await std::move(sending);
        failure = fate.failure();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, context);
    }
    co_return vault->unsentChangesLostAtLock();
}

// A vault kept open after the send above shows a credential shared again when that send found its
// un-share refused: the refusal fails the story, once, so the screen that stays says why.
void sayUnsaidUnshareRefusal(ProVaultOrchestrator& vault)
{
    if (vault.isUnlocked()) {
        if (const std::exception_ptr refused = vault.takeUnsaidUnshareRefusal()) {
            std::rethrow_exception(refused);
        }
    }
}

} // namespace

QCoro::Task<void> storyLogout(std::function<void()> uiCallback, UnsentChangesQuestion loseUnsentChanges,
                              std::function<void(std::exception_ptr)> onError)
{
    auto story = runStory(
        QStringLiteral("storyLogout"),
        [uiCallback, loseUnsentChanges](StoryRun& run) -> QCoro::Task<void> {
            const auto current = sessionStoryVault();
            if (!current) {
                co_return;
            }
            if (current->isPro && loseUnsentChanges) {
                if (auto vault = proVault(current->index)) {
                    run.showOverlay();
                    const bool atRisk = co_await stillLostAtLock(vault, run.name());
                    run.hideOverlay();
                    if (atRisk && !co_await loseUnsentChanges()) {
                        // The credential shows shared again on the screen that stays: it says why.
                        sayUnsaidUnshareRefusal(*vault);
                        co_return;
                    }
                }
            }
            uiCallback();
            if (current->isPro) {
                // An index without orchestrator locks nothing.
                if (auto vault = proVault(current->index)) {
                    run.showOverlay();
                    co_await vault->lock();
                    run.hideOverlay();
                }
            } else if (auto vault = personalVault(current->index)) {
                vault->lock();
            }
        },
        std::move(onError), backgroundStoryOptions());
    co_await std::move(story);
}

namespace {

// Before the unlocked organisation vaults that `concerned` names are locked: those holding changes
// that only memory keeps try to send them; when some are still not sent, `loseUnsentChanges` is
// asked. Answers whether they may be locked.
QCoro::Task<bool> prepareLockWithUnsentChanges(QString storyName,
                                               std::function<bool(const ProVaultOrchestrator&)> concerned,
                                               UnsentChangesQuestion loseUnsentChanges,
                                               std::function<void(std::exception_ptr)> onError)
{
    auto mayLock = std::make_shared<bool>(true);
    auto story = runStory(
        std::move(storyName),
        [concerned, loseUnsentChanges, mayLock](StoryRun& run) -> QCoro::Task<void> {
            bool atRisk = false;
            run.showOverlay();
            for (const auto& vault : vaultListOrchestrator().proVaults()) {
                if (vault->isUnlocked() && concerned(*vault)) {
                    const bool stillAtRisk = co_await stillLostAtLock(vault, run.name());
                    atRisk = atRisk || stillAtRisk;
                }
            }
            run.hideOverlay();
            if (atRisk && loseUnsentChanges) {
                *mayLock = co_await loseUnsentChanges();
            }
            if (!*mayLock) {
                // The vaults stay open, a credential shown shared again among them: they say why.
                for (const auto& vault : vaultListOrchestrator().proVaults()) {
                    if (concerned(*vault)) {
                        sayUnsaidUnshareRefusal(*vault);
                    }
                }
            }
        },
        std::move(onError), backgroundStoryOptions());
    co_await std::move(story);
    co_return *mayLock;
}

} // namespace

QCoro::Task<bool> storyPrepareLockAllWithUnsentChanges(UnsentChangesQuestion loseUnsentChanges,
                                                       std::function<void(std::exception_ptr)> onError)
{
    return prepareLockWithUnsentChanges(
        QStringLiteral("storyPrepareLockAllWithUnsentChanges"), [](const ProVaultOrchestrator&) { return true; },
        std::move(loseUnsentChanges), std::move(onError));
}

QCoro::Task<bool> storyPrepareLockWithUnsentChanges(std::int64_t vaultIndex, UnsentChangesQuestion loseUnsentChanges,
                                                    std::function<void(std::exception_ptr)> onError)
{
    return prepareLockWithUnsentChanges(
        QStringLiteral("storyPrepareLockWithUnsentChanges"),
        [vaultIndex](const ProVaultOrchestrator& vault) { return vault.vaultIndex() == vaultIndex; },
        std::move(loseUnsentChanges), std::move(onError));
}

QCoro::Task<void> storyForceSync(std::function<void(std::exception_ptr)> onError)
{
    StoryFrameOptions options = backgroundStoryOptions();
    options.reportAfterHandler = true;
    auto story = runStory(
        QStringLiteral("storyForceSync"),
        [](StoryRun& run) -> QCoro::Task<void> {
            const auto current = sessionStoryVault();
            if (!current) {
                co_return;
            }
            run.start(false);
            if (current->isPro) {
                auto vault = proVault(current->index);
                if (!vault) {
                    throw UnknownError(QStringLiteral("No vault with id %1").arg(current->index));
                }
                std::exception_ptr failure;
                try {
                    co_await vault->launchFullSynchro();
                } catch (...) {
                    failure = std::current_exception();
                }
                // An un-share taken back that nothing said yet: this synchronisation's error says
                // it, once (a vault locked meanwhile leaves it to the screen that opens it again).
                if (vault->isUnlocked()) {
                    failure = vault->withUnsaidUnshareRefusal(std::move(failure), QStringLiteral("storyForceSync"));
                }
                if (failure) {
                    std::rethrow_exception(failure);
                }
                // The vault reached its server: it no longer runs from its offline copy.
                proCacheMode().setValue(false);
                co_await fetchProDevices();
            } else {
                auto vault = personalVault(current->index);
                if (!vault) {
                    throw UnknownError(QStringLiteral("No vault with id %1").arg(current->index));
                }
                // Failures with contacts and shared vaults do not make the synchronisation fail.
                const NonFatalErrors nonFatal = co_await vault->launchFullSynchro();
                Q_UNUSED(nonFatal);
            }
            run.succeed();
        },
        [onError](std::exception_ptr failure) {
            if (onError) {
                onError(isA<VornalisException>(failure) ? failure : nullptr);
            }
        },
        std::move(options));
    co_await std::move(story);
}

} // namespace vornalis
