/*
 * Entrusts a contact with an encrypted copy of the vault's sync key and sync auth code, and hands
 * a contact's own backup back for restoring. The secret is encrypted once per distinct device
 * master password, then the whole list once more with the key shared with the contact, so reading
 * it takes both. Starting and cancelling follow one order: server call, message to the contact,
 * event in the vault, then keepingContactChange. A failure before the event leaves the vault's own
 * record as it was.
 */
#include "business_logic/business_state/trusted_contact/backup_methods.h"

#include "business_logic/business_state/perso_vault/perso_vault_orchestrator.h"
#include "business_logic/business_state/trusted_contact/trusted_contact_methods.h"
#include "business_logic/external_models/trusted_contact_records.h"
#include "business_logic/platform_and_web_services/api/vornalis_api.h"
#include "business_logic/services/cryptography/vornalis_cryptography_v2.h"
#include "business_logic/services/exceptions/exceptions.h"
#include "business_logic/services/helpers/json.h"
#include "business_logic/services/service_locator.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vornalis {

namespace {

VornalisApi& backupApi() { return ServiceLocator::instance().requireVornalisApi(); }

} // namespace

// Walks through the events in order and lets the last update for the device win: "a" then "b"
// gives "b". A device without such an event counts as using the default master password.
QString DataBackupMethods::retrievePasswordForDevice(const PersoVaultOrchestrator& vault, std::int64_t deviceIndex)
{
    std::optional<QString> password;
    for (const VornalisEvent& event : vault.allVaultEvents()) {
        if (const auto* update = event.as<MasterPasswordUpdate>(); update && update->deviceIndex == deviceIndex) {
            password = update->masterPwd;
        }
    }
    return password.value_or(defaultMasterPassword());
}

QStringList DataBackupMethods::devicesMasterPasswords(const PersoVaultOrchestrator& vault)
{
    const auto state = vault.unlockedState();
    if (!state) {
        throw VaultLockedException(QStringLiteral("The vault is locked"));
    }
    QStringList passwords;
    for (const DeviceDTO& device : state->devices) {
        const QString password = retrievePasswordForDevice(vault, device.index);
        // Devices that share a password need one entry between them: "a", "b", "a" gives the list
        // "a", "b".
        if (!passwords.contains(password)) {
            passwords.append(password);
        }
    }
    return passwords;
}

QCoro::Task<void> DataBackupMethods::createDataBackupWithContact(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                 QString relationshipId, QString contactSecretKey)
{
    // Runs first because it throws on a locked vault, and vaultCredentials throws without content,
    // so the content pointer below can be followed.
    const QStringList passwords = devicesMasterPasswords(*vault);
    const TrustedContactMethods::VaultCredentials credentials = TrustedContactMethods::vaultCredentials(*vault);
    // This reference points into the vault's content, which may go away during a wait, so the
    // secret is built from it before the first co_await.
    const PersoVaultMetadata& metadata = vault->content()->metadata;
    const QString secret = json::dumpString(DataBackupToEncrypt{metadata.syncKey, metadata.syncAuthCode}.toJson());
    QStringList entries;
    for (const QString& password : passwords) {
        // Each password opens its own copy of the same secret, so any one of the devices'
        // passwords is enough to restore.
        const QString entry = co_await VornalisCryptographyV2::encryptWithPassword(secret, password, false);
        entries.append(entry);
    }
    // The outer layer uses the contact's key, which is stored as base64 text and has to be decoded
    // to raw bytes first.
    const QString encrypted = VornalisCryptographyV2::encryptWithSecretKey(
        json::dumpString(json::fromStringList(entries)), QByteArray::fromBase64(contactSecretKey.toLatin1()));
    co_await backupApi().entrustContactWithDataBackups(relationshipId, credentials.vaultId, credentials.vaultAuthCode,
                                                       credentials.deviceIndex, encrypted);
}

QCoro::Task<void> DataBackupMethods::initDataBackupWithTrustedContactRAW(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                         QString relationshipId)
{
    // An unknown relationship throws here, before anything leaves the device. The key is copied
    // because the contact list can be rebuilt during the waits below.
    const QString key = TrustedContactMethods::contactOf(*vault, relationshipId).contactSecretKey;
    // Kept only to be compared after the waits, never followed, since the content may be gone by
    // then.
    const RawPersoVaultContent* content = vault->content();
    // The upload comes before the message, so that the contact is not told of a backup the server
    // does not hold.
    co_await createDataBackupWithContact(vault, relationshipId, key);
    auto sending = TrustedContactMethods::sendMessageToTrustedContact(vault, relationshipId, DataBackupMessage{});
    co_await std::move(sending);
    // The backup and the message are already out at this point; what the exception prevents is
    // adding the event to a vault that no longer has the content this began with.
    if (vault->content() != content) {
        throw VaultLockedException(QStringLiteral("The vault was locked"));
    }
    vault->addEvent(MyDataBackup{relationshipId});
}

QCoro::Task<ChangeFate>
DataBackupMethods::initDataBackupWithTrustedContact(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                    QString relationshipId)
{
    // This step only queues the event; the call after it synchronises the vault and rebuilds the
    // contact list.
    co_await initDataBackupWithTrustedContactRAW(vault, relationshipId);
    co_return co_await TrustedContactMethods::keepingContactChange(vault);
}

QCoro::Task<ChangeFate>
DataBackupMethods::cancelDataBackupWithTrustedContact(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                      QString relationshipId)
{
    const TrustedContactMethods::VaultCredentials credentials = TrustedContactMethods::vaultCredentials(*vault);
    const RawPersoVaultContent* content = vault->content();
    // The server stops first: when this fails, no message is sent and no event is added, so the
    // backup still shows as active here.
    co_await backupApi().stopTrustingContactWithDataBackups(relationshipId, credentials.vaultId,
                                                            credentials.vaultAuthCode, credentials.deviceIndex);
    auto sending = TrustedContactMethods::sendMessageToTrustedContact(vault, relationshipId, DropDataBackupMessage{});
    co_await std::move(sending);
    if (vault->content() != content) {
        throw VaultLockedException(QStringLiteral("The vault was locked"));
    }
    // On the next rebuild of the contact list this event turns hasDataBackup back to false.
    vault->addEvent(MyDataBackupCancellation{relationshipId});
    co_return co_await TrustedContactMethods::keepingContactChange(vault);
}

QCoro::Task<PhysicalDataTransferDTO>
DataBackupMethods::sendContactDataBackupToRestore(std::shared_ptr<PersoVaultOrchestrator> vault, QString relationshipId)
{
    const TrustedContactMethods::VaultCredentials credentials = TrustedContactMethods::vaultCredentials(*vault);
    const std::optional<QString> backups = co_await backupApi().getContactDataBackups(
        relationshipId, credentials.vaultId, credentials.vaultAuthCode, credentials.deviceIndex);
    // No answer and an empty one are treated alike.
    if (!backups || backups->isEmpty()) {
        throw NoDataBackupForThisContact();
    }
    // Looked up after the server call and used before the next wait, so the reference cannot
    // outlive a rebuild of the list in between.
    const TrustedContactCache& contact = TrustedContactMethods::contactOf(*vault, relationshipId);
    // Only the outer layer comes off here. The entries inside stay encrypted with the contact's
    // master passwords, which this vault does not need.
    const DecryptionResult clear = VornalisCryptographyV2::decryptWithSecretKey(
        *backups, QByteArray::fromBase64(contact.contactSecretKey.toLatin1()));
    if (!clear.authenticationSuccess || !clear.value) {
        throw CannotDecryptBackupData();
    }
    // The contact's vault id on the server comes from the first confirmation event of this
    // relationship.
    std::optional<QString> contactSyncId;
    for (const VornalisEvent& event : vault->allVaultEvents()) {
        if (const auto* confirmation = event.as<TrustedContactConfirmationEvent>();
            confirmation && confirmation->contactRelationshipID == relationshipId) {
            contactSyncId = confirmation->serverId;
            break;
        }
    }
    // The restoring side gets this id together with the backup, so a contact still pending cannot
    // be served.
    if (!contactSyncId) {
        throw std::runtime_error("The contact has not confirmed the relationship");
    }
    const QString text = json::dumpString(DataBackupToRestore{*contactSyncId, *clear.value}.toJson());
    auto transfer = vault->generatePhysicalDataTransferDTO(text, PhysicalDataTransferType::dataRecovery);
    PhysicalDataTransferDTO code = co_await std::move(transfer);
    co_return code;
}

QString buildDataBackupProtocolLink(const QString& code)
{
    // Encoded so that a "+" or "&" in the code cannot alter the query: "a+b" becomes "a%2Bb".
    return QStringLiteral("vornalis://backup-protocol?code=") + QString::fromLatin1(QUrl::toPercentEncoding(code));
}

} // namespace vornalis
