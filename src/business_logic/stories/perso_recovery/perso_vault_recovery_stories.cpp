/*
 * Rebuilds a personal vault from a backup received as a one-time transfer. The downloaded text
 * holds a list of encrypted entries. A password is tried on each of them by
 * `checkRecoveryPassword`, first the built-in one, then those typed in the dialog. The entry it
 * opens gives the sync key and auth code, which `restorePersoVault` uses together with the backup.
 * The opened data travels from the checks to the story through the shared `OpenedBackup`, because
 * a check returns only its verdict.
 */
#include "business_logic/stories/perso_recovery/perso_vault_recovery_stories.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/external_models/trusted_contact_records.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/physical_transfer/physical_transfer_stories.h"
#include "business_logic/stories/scanned_links.h"
#include "business_logic/stories/story_frame.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace vornalis {

namespace {

const QString kRecoveryContext = QStringLiteral("storySubmitPersoVaultRecoveryCode");

using OpenedBackup = std::shared_ptr<std::optional<DataBackupToEncrypt>>;

// The backup holds one entry per master password in use on the vault's devices.
QStringList backupEntries(const QString& encryptedDataBackup)
{
    // Strict on the shape: ["a","b"] gives two entries, while ["a",1] is refused as a whole. An
    // empty array is accepted and gives no entries, so no password can succeed.
    const Json entries = json::parse(encryptedDataBackup);
    if (!entries.is_array()) {
        throw JsonTypeError(QStringLiteral("encryptedDataBackup"), QStringLiteral("list"), json::typeName(entries));
    }
    QStringList texts;
    for (const Json& entry : entries) {
        if (!entry.is_string()) {
            throw JsonTypeError(QStringLiteral("encryptedDataBackup"), QStringLiteral("String"), json::typeName(entry));
        }
        texts.append(json::toQString(entry));
    }
    return texts;
}

// One password, behind the overlay: every entry it opens is read, the last one wins.
QCoro::Task<CheckPasswordResult> checkRecoveryPassword(QString encryptedDataBackup, QString password,
                                                       OpenedBackup opened)
{
    // Starts as failed, unlike `attemptPairingPassword`: a password that opens no entry throws
    // nothing here, so this initial value is the answer.
    auto result = std::make_shared<CheckPasswordResult>(CheckPasswordFailed{});
    StoryFrameOptions options = backgroundStoryOptions(false);
    options.reportContext = kRecoveryContext;
    auto attempt = runStory(
        QStringLiteral("checkRecoveryPassword"),
        [encryptedDataBackup, password, opened, result](StoryRun& run) -> QCoro::Task<void> {
            run.showOverlay();
            const QStringList entries = backupEntries(encryptedDataBackup);
            // A wrong password shows as `authenticationSuccess` being false, and the loop goes on.
            // With three entries of which the password opens the second, the first and third
            // change nothing and the result is success. If reading an opened entry throws, the
            // handler turns the result into an error.
            for (const QString& entry : entries) {
                const DecryptionResult clear = co_await VornalisCryptographyV2::decryptWithPassword(entry, password);
                if (clear.authenticationSuccess && clear.value) {
                    *opened = DataBackupToEncrypt::fromJson(json::parse(*clear.value));
                    *result = CheckPasswordSuccess{};
                }
            }
        },
        [result](std::exception_ptr failure) {
            *result = CheckPasswordError{isA<VornalisException>(failure) ? failure : nullptr};
        },
        std::move(options));
    co_await std::move(attempt);
    co_return *result;
}

} // namespace

QCoro::Task<void> storySubmitPersoVaultRecoveryCode(QString transferCode, QString vaultName,
                                                    SubmitPersoVaultRecoveryCodeCallbacks callbacks)
{
    StoryFrameOptions options = backgroundStoryOptions();
    auto story = runStory(
        kRecoveryContext,
        [transferCode, vaultName, callbacks](StoryRun& run) -> QCoro::Task<void> {
            VaultListServices& list = vaultListServices();
            // Refused before the download, which would use the one-time transfer up.
            if (list.isVaultNameTaken(vaultName)) {
                callbacks.onVaultNameAlreadyUsed(vaultName);
                co_return;
            }
            run.showOverlay();
            const QString text = co_await PhysicalTransferStories::checkPhysicalDataTransferCode(
                transferCode, PhysicalDataTransferType::dataRecovery);
            // Lowered here because each check raises an overlay of its own and the password dialog
            // may have to be shown.
            run.hideOverlay();
            const DataBackupToRestore backup = DataBackupToRestore::fromJson(json::parse(text));

            auto opened = std::make_shared<std::optional<DataBackupToEncrypt>>();
            const QString encryptedDataBackup = backup.encryptedDataBackup;
            CheckPasswordCallback check = [encryptedDataBackup, opened](QString password) {
                return checkRecoveryPassword(encryptedDataBackup, password, opened);
            };
            // A vault without a master password of its own opens with the built-in one, unasked.
            const QString builtIn = defaultMasterPassword();
            // Goes through the same callback as a typed password, so a success fills `opened` in
            // the same way. An error, not only a refusal, also leads to the prompt.
            auto builtInCheck = check(builtIn);
            const CheckPasswordResult builtInResult = co_await std::move(builtInCheck);
            std::optional<QString> password;
            if (std::holds_alternative<CheckPasswordSuccess>(builtInResult)) {
                password = builtIn;
            } else {
                auto asking = callbacks.askMasterPassword(check);
                password = co_await std::move(asking);
            }
            // Reached with nothing opened when the dialog is given up, or when no check succeeded.
            // The recovery screens are left without an error callback.
            if (!*opened || !password) {
                callbacks.leaveRecoveryScreens();
                co_return;
            }
            run.showOverlay();
            const DataBackupToEncrypt keys = **opened;
            const std::int64_t index = co_await list.getNextVaultIndex();
            const PersoVaultPublicDescription description{index, vaultName};
            // The built-in password is passed on like a typed one, whereas the pairing story
            // passes an empty optional in that case.
            const QString masterPassword = *password;
            auto restoring = PersoVaultOrchestrator::restorePersoVault(description, keys.syncKey, keys.authCode, backup,
                                                                       masterPassword);
            auto vault = co_await std::move(restoring);
            co_await list.addPersoVault(vault);
            run.hideOverlay();
            // Everything that can fail in the restoration is awaited above, so a failure there
            // leaves the recovery screens open and goes to the error callbacks. The vault is
            // already listed when it is made current.
            callbacks.leaveRecoveryScreens();
            appStateServices().setCurrentVault(index, false);
            callbacks.onVaultRestored(vaultName);
        },
        userErrorSplit(callbacks.onUnexpectedError, callbacks.onError), std::move(options));
    co_await std::move(story);
}

bool storyValidatePersoVaultRecoveryQrCode(const QString& text)
{
    // The host sets these links apart from pairing links, which use "device-protocol".
    return scanned_links::isVornalisLink(text, QStringLiteral("backup-protocol"));
}

} // namespace vornalis
