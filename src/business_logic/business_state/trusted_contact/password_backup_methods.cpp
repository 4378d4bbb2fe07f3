/*
 * Leaves the vault's password backup key with a contact, withdraws it, and gives a contact back
 * the keys it left here. The key travels only inside a message encrypted with the contact's key;
 * there is no separate upload as there is for data backups. The vault's own event is added once
 * the message has been sent, and keepingContactChange then saves it. Returning a key needs no
 * message: it reads the ContactPasswordBackup events that earlier pulls have queued.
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

namespace vornalis {

QCoro::Task<void>
PasswordBackupMethods::initMasterPasswordBackupWithTrustedContactRAW(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                     QString relationshipId)
{
    const QString key = vault->getLastPasswordBackupKey();
    // Called for its exception alone: an unknown relationship stops here, before anything is sent.
    TrustedContactMethods::contactOf(*vault, relationshipId);
    // Compared after the wait and never followed, since a lock may have dropped the content by
    // then.
    const RawPersoVaultContent* content = vault->content();
    auto sending =
        TrustedContactMethods::sendMessageToTrustedContact(vault, relationshipId, MasterPasswordBackupMessage{key});
    co_await std::move(sending);
    // The contact has the message by now, but the event must not go into a vault locked or
    // reopened meanwhile.
    if (vault->content() != content) {
        throw VaultLockedException(QStringLiteral("The vault was locked"));
    }
    // Sets hasPasswordBackup on the next rebuild of the contact list.
    vault->addEvent(MyPasswordBackup{relationshipId});
}

QCoro::Task<ChangeFate>
PasswordBackupMethods::initMasterPasswordBackupWithTrustedContact(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                  QString relationshipId)
{
    co_await initMasterPasswordBackupWithTrustedContactRAW(vault, relationshipId);
    co_return co_await TrustedContactMethods::keepingContactChange(vault);
}

QCoro::Task<ChangeFate>
PasswordBackupMethods::cancelMasterPasswordBackupWithTrustedContact(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                    QString relationshipId)
{
    const RawPersoVaultContent* content = vault->content();
    // When the contact's vault pulls this message, it queues a ContactPasswordBackupCancellation
    // there.
    auto sending =
        TrustedContactMethods::sendMessageToTrustedContact(vault, relationshipId, DropMasterPasswordBackupMessage{});
    co_await std::move(sending);
    if (vault->content() != content) {
        throw VaultLockedException(QStringLiteral("The vault was locked"));
    }
    // Added after the message is out, so a failed sending leaves the backup marked as active here
    // and cancelling can be tried again.
    vault->addEvent(MyPasswordBackupCancellation{relationshipId});
    co_return co_await TrustedContactMethods::keepingContactChange(vault);
}

// Sends a key to one contact again without touching the vault: both the backup key and the
// contact's key come from the caller, and no event is added. The contact's vault queues a further
// ContactPasswordBackup when it pulls, and its newest key is the one used by default.
QCoro::Task<void>
PasswordBackupMethods::forceRefreshPasswordBackupOnContactsSide(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                QString passwordBackupKey, QString relationshipId,
                                                                QString contactSecretKey)
{
    const TrustedContactMethods::VaultCredentials credentials = TrustedContactMethods::vaultCredentials(*vault);
    const TrustedContactMessage message = MasterPasswordBackupMessage{passwordBackupKey};
    const QString encrypted = VornalisCryptographyV2::encryptWithSecretKey(
        json::dumpString(message.toJson()), QByteArray::fromBase64(contactSecretKey.toLatin1()));
    co_await ServiceLocator::instance().requireVornalisApi().sendMessageToTrustedContact(
        credentials.vaultId, credentials.vaultAuthCode, credentials.deviceIndex, relationshipId, encrypted);
}

QCoro::Task<PhysicalDataTransferDTO>
PasswordBackupMethods::sendContactMasterPasswordBackup(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                       QString relationshipId, bool sendAllKeys)
{
    QStringList keys;
    // Gathers the keys in event order, older ones included, so the last is the newest.
    for (const VornalisEvent& event : vault->allVaultEvents()) {
        if (const auto* backup = event.as<ContactPasswordBackup>();
            backup && backup->contactRelationshipID == relationshipId) {
            keys.append(backup->passwordBackupKey);
        }
    }
    if (keys.isEmpty()) {
        throw NoMasterPasswordBackupForThisContact();
    }
    // The two payloads differ in form: for keys "k1" and "k2" the full set is the JSON text
    // ["k1","k2"], while the single key is the bare text k2.
    const QString payload = sendAllKeys ? json::dumpString(json::fromStringList(keys)) : keys.last();
    auto transfer = vault->generatePhysicalDataTransferDTO(payload, PhysicalDataTransferType::passwordRecovery);
    PhysicalDataTransferDTO code = co_await std::move(transfer);
    co_return code;
}

// Lists devices whose last recorded master password differs from the one this vault is open with.
// A locked vault gives an empty list, where devicesMasterPasswords throws, so an empty result does
// not prove that the passwords agree.
QStringList PasswordBackupMethods::getDevicesHavingOtherMasterPassword(const PersoVaultOrchestrator& vault)
{
    const auto state = vault.unlockedState();
    if (!state) {
        return {};
    }
    QStringList names;
    for (const DeviceDTO& device : state->devices) {
        // A device without a recorded update is compared by the default master password.
        if (DataBackupMethods::retrievePasswordForDevice(vault, device.index) != vault.m_masterPassword) {
            names.append(device.name);
        }
    }
    return names;
}

QString buildPasswordBackupProtocolLink(const QString& code)
{
    // Encoded for the same reason as in the data backup link: the code must stay one query value.
    return QStringLiteral("vornalis://password-backup-protocol?code=")
        + QString::fromLatin1(QUrl::toPercentEncoding(code));
}

} // namespace vornalis
