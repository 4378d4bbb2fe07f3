/*
 * Recovers a vault whose master password is forgotten. The submitted code is exchanged for a
 * payload of one or more keys; a key that opens the file's password backup gives the old password,
 * which opens the content. Once the user has chosen a new password, the content is encrypted under
 * it, the file is replaced, and the vault is opened and registers the change. The replacement is
 * undone if it fails before the vault's log holds the change, so the previous file and
 * has-password setting are read before the first write.
 */
#include "business_logic/stories/password_recovery/password_recovery_stories.h"

#include "business_logic/business_state/neighbours/app_state_services.h"
#include "business_logic/business_state/neighbours/vault_list_services.h"
#include "business_logic/business_state/perso_vault/perso_storage.h"
#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/external_models/perso_vault_content.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/error_reporter.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/json.h"
#include "business_logic/stories/physical_transfer/physical_transfer_stories.h"
#include "business_logic/stories/scanned_links.h"
#include "business_logic/stories/story_frame.h"

#include <nlohmann/json.hpp>

#include <QStringList>

namespace vornalis {

namespace {

const QString kStoryName = QStringLiteral("storySubmitPersoPasswordForgottenCode");

// One key, or a JSON list of keys.
QStringList recoveryKeys(const QString& payload)
{
    // For example, ["QUJD","REVG"] gives two keys in that order, while QUJD alone is not JSON and
    // gives itself as the one key. An empty list gives no keys, so the recovery then fails as if
    // none had matched.
    const std::optional<Json> parsed = json::tryParse(payload.toUtf8());
    if (parsed && parsed->is_array()) {
        QStringList keys;
        bool allTexts = true;
        for (const Json& item : *parsed) {
            if (!item.is_string()) {
                // One item that is not text discards the whole list: the payload is then tried as
                // a single key, never as a partial list.
                allTexts = false;
                break;
            }
            keys.append(json::toQString(item));
        }
        if (allTexts) {
            return keys;
        }
    }
    return {payload};
}

// Whether the vault's log holds this device's change to that password (the registration went
// through to its own write of the file).
bool passwordRegistered(const PersoVaultOrchestrator& vault, const QString& password)
{
    // A vault without content has no log to consult, so it counts as not registered and the caller
    // puts the previous file back.
    const RawPersoVaultContent* content = vault.content();
    if (!content) {
        return false;
    }
    for (const VornalisEvent& event : vault.allVaultEvents()) {
        // The device index matters: the same password set by another device does not prove that
        // this device's registration went through.
        if (const auto* update = event.as<MasterPasswordUpdate>();
            update && update->deviceIndex == content->metadata.currentDeviceIndex && update->masterPwd == password) {
            return true;
        }
    }
    return false;
}

} // namespace

QCoro::Task<std::pair<QString, QString>>
PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(std::int64_t vaultIndex, QString payload)
{
    addLog(QStringLiteral("retrieveVaultDataFromPasswordBackupKey"));
    const std::optional<QString> fileText = co_await perso_storage::readVaultFile(vaultIndex);
    if (!fileText) {
        throw EmptyVaultDataException();
    }
    const PersoDataFileContent file = PersoDataFileContent::fromString(*fileText);
    // Without a backup line no key can help, so this fails before any key is tried.
    if (file.encryptedMasterPasswordBackup.isEmpty()) {
        addLog(QStringLiteral("The encryptedMasterPasswordBackup is empty."));
        throw DecryptionException();
    }
    const QStringList keys = recoveryKeys(payload);
    addLog(QString::number(keys.size()) + QStringLiteral(" password backup keys to test."));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // Strict decoding: by default Qt skips invalid characters, which would turn a damaged key
        // into other bytes instead of rejecting it. An empty text decodes without error, hence the
        // separate test for an empty key. The logs name a key by its position and leave out its
        // value.
        const auto decoded =
            QByteArray::fromBase64Encoding(keys[i].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        const QByteArray key = decoded.decoded;
        if (!decoded || key.isEmpty()) {
            addLog(QStringLiteral("The password backup key ") + QString::number(i)
                   + QStringLiteral("  could not be base64 decoded."));
            continue;
        }
        DecryptionResult password;
        try {
            password = VornalisCryptographyV2::decryptWithSecretKey(file.encryptedMasterPasswordBackup, key);
        } catch (const std::exception&) {
            // A key of the wrong size or a line in no known format opens nothing.
            password = DecryptionResult::error();
        }
        if (!password.authenticationSuccess || !password.value) {
            addLog(QStringLiteral("Password backup key ") + QString::number(i)
                   + QStringLiteral(" failed to decrypt backup."));
            continue;
        }
        const DecryptionResult content =
            co_await VornalisCryptographyV2::decryptWithPassword(file.encryptedVaultContent, *password.value);
        if (!content.authenticationSuccess || !content.value) {
            addLog(QStringLiteral("The password was recovered with key ") + QString::number(i)
                   + QStringLiteral(", but the data could not be decrypted with this password."));
            // The key has already opened the backup line, so the fault is not in the key: the
            // search ends here and the remaining keys are not tried.
            throw DecryptionException();
        }
        // The key goes back in its base64 form, because encryptDataWithNewPassword decodes it
        // again to protect the new password.
        co_return std::pair<QString, QString>{*content.value, keys[i]};
    }
    addLog(QStringLiteral("No password backup key could decrypt the password backup !"));
    throw DecryptionException();
}

QCoro::Task<ChangeFate> PasswordRecoveryStories::encryptDataWithNewPassword(std::int64_t vaultIndex, QString content,
                                                                            QString key, QString newPassword)
{
    addLog(QStringLiteral("encryptDataWithNewPassword"));
    // Both values are read before anything is written; they are what the rollback below restores.
    const std::optional<QString> previousFile = co_await perso_storage::readVaultFile(vaultIndex);
    const bool previousHasPassword = co_await perso_storage::hasPassword(vaultIndex);
    const QString line1 = co_await VornalisCryptographyV2::encryptWithPassword(content, newPassword, false);
    // The new password is protected by the same key that opened the old one, so that key also
    // opens the backup line of the new file.
    const QString line2 =
        VornalisCryptographyV2::encryptWithSecretKey(newPassword, QByteArray::fromBase64(key.toLatin1()));
    QString fileText = PersoDataFileContent{line1, line2}.toString();

    std::shared_ptr<PersoVaultOrchestrator> vault = vaultListServices().personalVault(vaultIndex);
    // The failure is kept here because C++ forbids co_await inside a catch block, and the rollback
    // has to await its writes.
    std::exception_ptr failure;
    ChangeFate fate;
    try {
        if (!vault) {
            throw std::logic_error("No personal vault under this index");
        }
        // The order matters: the file must be under the new password before the vault is opened
        // with it, and the vault must be open before it can register the change.
        co_await perso_storage::setHasPassword(vaultIndex, true);
        co_await perso_storage::writeVaultFile(vaultIndex, fileText);
        co_await vault->authWithPassword(newPassword);
        fate = co_await vault->registerPassword(newPassword);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Once the registration wrote the file with its event, file and log agree; before that the
        // file alone would know the new password: put the previous one back.
        if (!vault || !passwordRegistered(*vault, newPassword)) {
            if (vault) {
                // The vault may already be open under the new password, so it is locked before the
                // old file returns.
                vault->lock();
            }
            try {
                if (previousFile) {
                    co_await perso_storage::writeVaultFile(vaultIndex, *previousFile);
                }
                co_await perso_storage::setHasPassword(vaultIndex, previousHasPassword);
            } catch (...) {
                // A failed rollback is reported separately, so that the caller still receives the
                // failure that caused it.
                reportExceptionInBackground(std::current_exception(), kStoryName);
            }
        }
        std::rethrow_exception(failure);
    }
    co_return fate;
}

QCoro::Task<void> storySubmitPersoPasswordForgottenCode(std::int64_t vaultIndex, QString code,
                                                        SubmitPersoPasswordForgottenCodeCallbacks callbacks)
{
    auto story = runStory(
        kStoryName,
        [vaultIndex, code, callbacks](StoryRun& run) -> QCoro::Task<void> {
            run.showOverlay();
            const QString payload = co_await PhysicalTransferStories::checkPhysicalDataTransferCode(
                code, PhysicalDataTransferType::passwordRecovery);
            auto retrieving = PasswordRecoveryStories::retrieveVaultDataFromPasswordBackupKey(vaultIndex, payload);
            const std::pair<QString, QString> opened = co_await std::move(retrieving);
            const QString content = opened.first;
            const QString key = opened.second;
            // Lowered while the user types. If the user leaves the dialog, the story ends with the
            // vault file as it was, since up to here it has only been read.
            run.hideOverlay();
            auto asking = callbacks.askNewPassword();
            const std::optional<QString> newPassword = co_await std::move(asking);
            if (newPassword) {
                run.showOverlay();
                co_await run.saving(
                    PasswordRecoveryStories::encryptDataWithNewPassword(vaultIndex, content, key, *newPassword));
                run.hideOverlay();
                callbacks.onSuccess(run.outcome());
                // The vault is made current before onVaultOpened runs, so that the callback finds
                // it in place; false marks it as a personal vault.
                appStateServices().setCurrentVault(vaultIndex, false);
                callbacks.onVaultOpened();
            }
        },
        userErrorSplit(callbacks.onUnexpectedError, callbacks.onError), backgroundStoryOptions());
    co_await std::move(story);
}

bool storyValidatePersoPasswordForgottenQrCode(const std::optional<QString>& text)
{
    // A missing text answers false before it is dereferenced.
    return text && scanned_links::isVornalisLink(*text, QStringLiteral("password-backup-protocol"));
}

} // namespace vornalis
