#include "business_logic/stories/perso_recovery/perso_vault_recovery_stories.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/external_models/trusted_contact_records.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/stories/physical_transfer/physical_transfer_stories.h"
#include "business_logic/stories/scanned_links.h"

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

// One password: every entry it opens is read, the last one wins.
QCoro::Task<CheckPasswordResult> checkRecoveryPassword(QString encryptedDataBackup, QString password,
                                                       OpenedBackup opened)
{
    AppStateServices& app = appStateServices();
    app.showLoader();
    std::exception_ptr failure;
    bool found = false;
    try {
        const QStringList entries = backupEntries(encryptedDataBackup);
        for (const QString& entry : entries) {
            const DecryptionResult clear = co_await VornalisCryptographyV2::decryptWithPassword(entry, password);
            if (clear.authenticationSuccess && clear.value) {
                *opened = DataBackupToEncrypt::fromJson(json::parse(*clear.value));
                found = true;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The loader stays shown on success: the story goes on with the restoration.
    CheckPasswordResult result = CheckPasswordSuccess{};
    if (failure) {
        app.hideLoader();
        reportExceptionInBackground(failure, kRecoveryContext);
        result = CheckPasswordError{isA<VornalisException>(failure) ? failure : nullptr};
    } else if (!found) {
        app.hideLoader();
        result = CheckPasswordFailed{};
    }
    co_return result;
}

} // namespace

QCoro::Task<void> storySubmitPersoVaultRecoveryCode(QString transferCode, QString vaultName,
                                                    SubmitPersoVaultRecoveryCodeCallbacks callbacks)
{
    addLog(kRecoveryContext);
    AppStateServices& app = appStateServices();
    VaultListServices& list = vaultListServices();
    std::exception_ptr failure;
    try {
        // Refused before the download, which would use the one-time transfer up.
        if (list.isVaultNameTaken(vaultName)) {
            callbacks.onVaultNameAlreadyUsed(vaultName);
        } else {
            app.showLoader();
            const QString text =
                co_await PhysicalTransferStories::checkPhysicalDataTransferCode(transferCode,
                                                                                PhysicalDataTransferType::dataRecovery);
            app.hideLoader();
            const DataBackupToRestore backup = DataBackupToRestore::fromJson(json::parse(text));

            auto opened = std::make_shared<std::optional<DataBackupToEncrypt>>();
            const QString encryptedDataBackup = backup.encryptedDataBackup;
            CheckPasswordCallback check = [encryptedDataBackup, opened](QString password) {
                return checkRecoveryPassword(encryptedDataBackup, password, opened);
            };
            // A vault without a master password of its own opens with the built-in one, unasked.
            const QString builtIn = defaultMasterPassword();
            auto builtInCheck = check(builtIn);
            const CheckPasswordResult builtInResult = co_await std::move(builtInCheck);
            app.hideLoader();
            std::optional<QString> password;
            if (std::holds_alternative<CheckPasswordSuccess>(builtInResult)) {
                password = builtIn;
            } else {
                auto asking = callbacks.askMasterPassword(check);
                password = co_await std::move(asking);
            }

            if (!*opened || !password) {
                callbacks.leaveRecoveryScreens();
            } else {
                app.showLoader();
                const DataBackupToEncrypt keys = **opened;
                const std::int64_t index = co_await list.getNextVaultIndex();
                const PersoVaultPublicDescription description{index, vaultName};
                const QString masterPassword = *password;
                auto restoring = PersoVaultOrchestrator::restorePersoVault(description, keys.syncKey, keys.authCode,
                                                                            backup, masterPassword);
                auto vault = co_await std::move(restoring);
                co_await list.addPersoVault(vault);
                app.hideLoader();
                callbacks.leaveRecoveryScreens();
                app.setCurrentVault(index, false);
                callbacks.onVaultRestored(vaultName);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportExceptionInBackground(failure, kRecoveryContext);
        if (isA<VornalisException>(failure)) {
            callbacks.onError(failure);
        } else {
            callbacks.onUnexpectedError();
        }
    }
    app.hideLoader();
}

bool storyValidatePersoVaultRecoveryQrCode(const QString& text)
{
    return scanned_links::isVornalisLink(text, QStringLiteral("backup-protocol"));
}

} // namespace vornalis
