/*
 * Handles both ends of a device pairing: the link that carries a transfer code, the inviter's
 * clean-up when it leaves the screen, and the new device's path from code to vault. On the new
 * device, `checkCode` downloads the payload, tries to open it with the built-in password, then
 * lets the dialog try typed ones through `attemptPairingPassword`. Whichever opens it,
 * `finishVaultCreationFromPairingData` builds the vault, lists it and makes it current. Outcomes
 * reach the screen through the callback structs, and the overlay is lowered before the user is
 * asked anything.
 */
#include "business_logic/stories/perso_pairing/perso_pairing_stories.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/physical_transfer/physical_transfer_stories.h"
#include "business_logic/stories/scanned_links.h"
#include "business_logic/stories/story_frame.h"

#include <memory>
#include <optional>

namespace vornalis {

namespace {

// Also written out in `buildPairingLink`: the two must stay equal, or links made here are no
// longer recognised.
const QString kPairingHost = QStringLiteral("device-protocol");
const QString kCheckCodeContext = QStringLiteral("PersoPairingStories.checkCode");
const QString kQuitContext = QStringLiteral("PersoPairingStories.onQuitPairingFromInviter");

using KeptPairingData = std::shared_ptr<std::optional<DevicePairingDataToTransfer>>;

// A failure of the application's family is reported and handed to its callback; any other one goes
// on to the story's unexpected-error path.
void reportOrRethrow(const std::exception_ptr& failure, const std::function<void(std::exception_ptr)>& callback)
{
    // Must be called inside a story body: the rethrown exception leaves that body and reaches its
    // failure handler, so `callback` is not called for it.
    if (!isA<VornalisException>(failure)) {
        std::rethrow_exception(failure);
    }
    // Reported by hand because the caller then returns normally, so the frame sees no failure to
    // report.
    reportExceptionInBackground(failure, kQuitContext);
    callback(failure);
}

// One password typed in the dialog: opens the vault payload with it, behind the overlay, and keeps
// what it opened. The story that asked goes on with the vault's creation behind its own overlay.
QCoro::Task<CheckPasswordResult> attemptPairingPassword(QString encryptedVault, QString password, KeptPairingData kept)
{
    // Starts as success because the body never writes it: only the failure handler changes it. It
    // is shared, since the handler and this coroutine both need the same object.
    auto result = std::make_shared<CheckPasswordResult>(CheckPasswordSuccess{});
    const StoryFrameOptions options{
        .breadcrumb = false,
        .reportContext = kCheckCodeContext,
        .report = StoryReport::inBackground,
        .reportAfterHandler = true,
        // A wrong password is the dialog's answer, not a fault.
        .reportsFailure = [](const std::exception_ptr& failure) { return !isA<DecryptionException>(failure); },
        .failureMarksIdleIndicator = false,
    };
    auto attempt = runStory(
        QStringLiteral("attemptPairingPassword"),
        [encryptedVault, password, kept](StoryRun& run) -> QCoro::Task<void> {
            run.showOverlay();
            // Written only once decryption has succeeded, so a wrong password leaves `kept` as it
            // was.
            DevicePairingDataToTransfer data =
                co_await PersoVaultOrchestrator::decryptPairingDataWithPassword(encryptedVault, password);
            *kept = std::move(data);
        },
        [result](std::exception_ptr failure) {
            // A wrong password gives `CheckPasswordFailed`. Other failures give
            // `CheckPasswordError`, which carries the exception if it is a `VornalisException` and
            // null if not.
            if (isA<DecryptionException>(failure)) {
                *result = CheckPasswordFailed{};
            } else {
                *result = CheckPasswordError{isA<VornalisException>(failure) ? failure : nullptr};
            }
        },
        options);
    co_await std::move(attempt);
    // Read after the story has been awaited, when the handler has had its chance to replace the
    // initial success.
    co_return *result;
}

// Makes the vault behind the overlay.
QCoro::Task<void> finishVaultCreationFromPairingData(DevicePairingDataToTransfer data, std::optional<QString> password,
                                                     QString vaultName, CheckPairingCodeCallbacks callbacks)
{
    const StoryFrameOptions options{.breadcrumb = false,
                                    .reportContext = QStringLiteral("PersoPairingStories._attemptDecryptingVaultData"),
                                    .report = StoryReport::inBackground,
                                    .failureMarksIdleIndicator = false};
    auto story = runStory(
        QStringLiteral("finishVaultCreationFromPairingData"),
        [data, password, vaultName, callbacks](StoryRun& run) -> QCoro::Task<void> {
            run.showOverlay();
            AppStateServices& app = appStateServices();
            VaultListServices& list = vaultListServices();
            // Picked before the vault exists, because the description it is created from needs it.
            // The same index later makes the vault current.
            const std::int64_t index = co_await list.getNextVaultIndex();
            const PersoVaultPublicDescription description{index, vaultName};
            auto vault = co_await PersoVaultOrchestrator::createPersoVaultFromPairingData(description, data, password);
            // Listed before it becomes current: other stories take the current vault's index and
            // look the vault up in this list. `onVaultCreated` comes after both, so the screen can
            // rely on them.
            co_await list.addPersoVault(vault);
            app.setCurrentVault(index, false);
            callbacks.onVaultCreated(description);
            run.hideOverlay();
        },
        userErrorSplit(callbacks.onUnexpectedError, callbacks.onError), options);
    co_await std::move(story);
}

} // namespace

QString PersoPairingStories::buildPairingLink(const QString& transferCode)
{
    return QStringLiteral("vornalis://device-protocol?code=") + transferCode;
}

bool PersoPairingStories::isDevicePairingLink(const QUrl& uri)
{
    return uri.host() == kPairingHost && scanned_links::codeOf(uri).has_value();
}

void PersoPairingStories::handlePersoDevicePairingLink(const QUrl& uri)
{
    // Without the shell's hook the link is dropped silently. With it, a link that has no code
    // opens the screen with the empty text.
    if (goToPairing) {
        goToPairing(scanned_links::codeOf(uri).value_or(QString()));
    }
}

bool PersoPairingStories::validateScannedCode(const QString& text)
{
    return scanned_links::isVornalisLink(text, kPairingHost);
}

QString PersoPairingStories::getCodeFromScannedUri(const QString& text)
{
    const std::optional<QUrl> uri = scanned_links::parse(text);
    // The caller cannot tell a text that is not a URI from a link without a code: both give the
    // empty text.
    return uri ? scanned_links::codeOf(*uri).value_or(QString()) : QString();
}

QCoro::Task<void> PersoPairingStories::onQuitPairingFromInviter(PairingCodeState state,
                                                                QuitPairingFromInviterCallbacks callbacks)
{
    addLog(QStringLiteral("onQuitPairingFromInviter"));
    // Only the success state holds a code. In the other states there is no transfer to ask about
    // or cancel, so the screen closes at once.
    const auto* made = std::get_if<PairingCodeSuccess>(&state);
    if (!made) {
        callbacks.closeScreen();
        co_return;
    }
    const QString transferCode = made->code;
    const StoryFrameOptions options{
        .breadcrumb = false, .reportContext = kQuitContext, .report = StoryReport::inBackground};
    auto story = runStory(
        QStringLiteral("onQuitPairingFromInviter"),
        [transferCode, callbacks](StoryRun& run) -> QCoro::Task<void> {
            AppStateServices& app = appStateServices();
            run.showOverlay();
            std::optional<PhysicalDataTransferStatus> status;
            // Kept until after the `try`, so that the overlay comes down before a callback runs,
            // whether the request worked or not.
            std::exception_ptr statusFailure;
            try {
                status = co_await PhysicalTransferStories::getPhysicalDataTransferStatus(transferCode);
            } catch (...) {
                statusFailure = std::current_exception();
            }
            run.hideOverlay();
            if (statusFailure) {
                // Returns only for a failure of the application's family and throws for the
                // others. Either way the code below is not reached, so `status` holds a value when
                // it is dereferenced.
                reportOrRethrow(statusFailure, callbacks.onStatusCheckFailed);
                co_return;
            }
            switch (*status) {
            case PhysicalDataTransferStatus::pending: {
                // The overlay is down while the question is open and goes up again for the
                // cancellation. A refusal leaves the transfer pending and calls nothing more, not
                // even `closeScreen`.
                auto asking = callbacks.askConfirmation();
                const bool confirmed = co_await std::move(asking);
                if (!confirmed) {
                    co_return;
                }
                run.showOverlay();
                std::exception_ptr cancelFailure;
                try {
                    co_await PhysicalTransferStories::cancelPhysicalDataTransfer(transferCode);
                } catch (...) {
                    cancelFailure = std::current_exception();
                }
                run.hideOverlay();
                if (cancelFailure) {
                    reportOrRethrow(cancelFailure, callbacks.onCancellationFailed);
                    co_return;
                }
                // `closeScreen` is not called on this path: the screen is told through
                // `onPairingCancelled` instead.
                callbacks.onPairingCancelled();
                break;
            }
            case PhysicalDataTransferStatus::complete: {
                // The new device has the vault: synchronise now, so that this device lists it at once.
                run.start();
                const std::optional<CurrentVault> current = app.currentVault();
                std::shared_ptr<PersoVaultOrchestrator> vault;
                if (current) {
                    vault = vaultListServices().personalVault(current->index);
                }
                // With no vault open, or none found under its index, the synchronisation is
                // skipped and the screen still closes. If the synchronisation throws,
                // `closeScreen` is not reached and `onUnexpectedError` runs.
                if (vault) {
                    co_await vault->launchFullSynchro();
                }
                run.succeed();
                callbacks.closeScreen();
                break;
            }
            // An expired code can no longer be used, so there is nothing to confirm or cancel.
            case PhysicalDataTransferStatus::expired:
                callbacks.closeScreen();
                break;
            }
        },
        [callbacks](std::exception_ptr) { callbacks.onUnexpectedError(); }, options);
    co_await std::move(story);
}

QCoro::Task<void> PersoPairingStories::checkCode(QString transferCode, QString vaultName,
                                                 CheckPairingCodeCallbacks callbacks)
{
    const StoryFrameOptions options{.report = StoryReport::inBackground, .failureMarksIdleIndicator = false};
    const StoryFailureHandler dispatch = userErrorSplit(callbacks.onUnexpectedError, callbacks.onError);
    auto story = runStory(
        kCheckCodeContext,
        [transferCode, vaultName, callbacks](StoryRun& run) -> QCoro::Task<void> {
            // Refused before the download, which would use the one-time transfer up.
            if (vaultListServices().isVaultNameTaken(vaultName)) {
                callbacks.onVaultNameAlreadyUsed(vaultName);
                co_return;
            }
            run.showOverlay();
            QString encryptedVault;
            // Only a `DecryptionException` means a mistyped code. Other exceptions, such as a
            // failed download, leave the body and go to `dispatch`. The flag lets the overlay be
            // hidden before `onBadCode` runs.
            bool badCode = false;
            try {
                encryptedVault = co_await PhysicalTransferStories::checkPhysicalDataTransferCode(
                    transferCode, PhysicalDataTransferType::devicePairing);
            } catch (const DecryptionException&) {
                badCode = true; // the download is kept: a corrected code is checked against it
            }
            if (badCode) {
                run.hideOverlay();
                callbacks.onBadCode();
                co_return;
            }

            // A vault without a master password of its own opens with the built-in one.
            std::optional<DevicePairingDataToTransfer> data;
            // The empty catch is the normal path for a vault with its own master password: `data`
            // stays empty and the prompt below follows. Exceptions of other types still end the
            // story.
            try {
                data = co_await PersoVaultOrchestrator::decryptPairingDataWithDefaultPassword(encryptedVault);
            } catch (const DecryptionException&) {
            }
            if (data) {
                // The empty password records that the built-in one opened the payload. The prompt
                // path below passes the typed password instead.
                const std::optional<QString> noPassword;
                auto finishing = finishVaultCreationFromPairingData(*data, noPassword, vaultName, callbacks);
                co_await std::move(finishing);
                run.hideOverlay();
                co_return;
            }

            run.hideOverlay();
            // Shared by this story and each check the dialog makes. A check returns only its
            // verdict, so the opened data comes back through here. A wrong password followed by
            // the right one leaves the data of the right one.
            auto kept = std::make_shared<std::optional<DevicePairingDataToTransfer>>();
            CheckPasswordCallback check = [encryptedVault, kept](QString password) {
                return attemptPairingPassword(encryptedVault, password, kept);
            };
            auto asking = callbacks.askPassword(check);
            const std::optional<QString> password = co_await std::move(asking);
            // Both are needed. No password means the dialog was given up, and an empty `kept`
            // means that no check opened the payload. The story then ends without calling a
            // further callback.
            if (!password || !*kept) {
                co_return;
            }
            run.showOverlay();
            auto finishing = finishVaultCreationFromPairingData(**kept, password, vaultName, callbacks);
            co_await std::move(finishing);
            run.hideOverlay();
        },
        dispatch, options);
    co_await std::move(story);
}

} // namespace vornalis
