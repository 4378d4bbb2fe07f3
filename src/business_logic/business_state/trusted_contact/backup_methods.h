#pragma once
// Backups entrusted to trusted contacts.
//
// A data backup hands a contact the vault's sync key and sync authentication code, locked twice:
// under each master password in use on the vault's devices, then under the relationship key. The
// contact can later hand it back as a one-time data-recovery code, from which a new device rebuilds
// the vault out of the server's log.
//
// A master-password backup hands a contact the vault's password-backup key, which opens the second
// line of the vault file (the master password under that key). The contact can later hand the key
// back as a one-time password-recovery code. Withdrawing it only tells the contact: the keys it
// already received stay with it, as the protocol has no way to take them back.
#include "business_logic/business_state/neighbours/change_fate.h"
#include "business_logic/external_models/perso_server_records.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace vornalis {

class PersoVaultOrchestrator;

class DataBackupMethods {
public:
    // Builds the backup list and uploads it whole; queues nothing.
    static QCoro::Task<void> createDataBackupWithContact(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                         QString relationshipId, QString contactSecretKey);
    // Uploads, tells the contact and queues "myDataBackup", without synchronising.
    static QCoro::Task<void> initDataBackupWithTrustedContactRAW(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                 QString relationshipId);
    // The same, then written here and synchronised: what became of the change (see
    // TrustedContactMethods::keepingContactChange).
    static QCoro::Task<ChangeFate> initDataBackupWithTrustedContact(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                    QString relationshipId);
    static QCoro::Task<ChangeFate> cancelDataBackupWithTrustedContact(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                      QString relationshipId);
    // On the holder's vault: the contact's backup as a one-time data-recovery code.
    static QCoro::Task<PhysicalDataTransferDTO>
    sendContactDataBackupToRestore(std::shared_ptr<PersoVaultOrchestrator> vault, QString relationshipId);

    // The master password a device of the vault uses: its last "updateMasterPassword", else the
    // built-in one.
    static QString retrievePasswordForDevice(const PersoVaultOrchestrator& vault, std::int64_t deviceIndex);
    // The distinct master passwords of the unlocked state's devices, in device order.
    static QStringList devicesMasterPasswords(const PersoVaultOrchestrator& vault);
};

// "vornalis://backup-protocol?code=<code>".
QString buildDataBackupProtocolLink(const QString& code);

class PasswordBackupMethods {
public:
    // Sends the contact the current password-backup key and queues "myPasswordBackup".
    static QCoro::Task<void>
    initMasterPasswordBackupWithTrustedContactRAW(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                  QString relationshipId);
    // The same, then written here and synchronised (see initDataBackupWithTrustedContact).
    static QCoro::Task<ChangeFate>
    initMasterPasswordBackupWithTrustedContact(std::shared_ptr<PersoVaultOrchestrator> vault, QString relationshipId);
    static QCoro::Task<ChangeFate>
    cancelMasterPasswordBackupWithTrustedContact(std::shared_ptr<PersoVaultOrchestrator> vault, QString relationshipId);
    // Sends the key again under the given relationship key; queues nothing.
    static QCoro::Task<void> forceRefreshPasswordBackupOnContactsSide(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                      QString passwordBackupKey, QString relationshipId,
                                                                      QString contactSecretKey);
    // On the holder's vault: the last key received from the contact (or all of them, oldest first,
    // as a JSON list) as a one-time password-recovery code.
    static QCoro::Task<PhysicalDataTransferDTO>
    sendContactMasterPasswordBackup(std::shared_ptr<PersoVaultOrchestrator> vault, QString relationshipId,
                                    bool sendAllKeys);
    // Names of the devices whose master password differs from the one in use here; empty while locked.
    static QStringList getDevicesHavingOtherMasterPassword(const PersoVaultOrchestrator& vault);
};

// "vornalis://password-backup-protocol?code=<code>".
QString buildPasswordBackupProtocolLink(const QString& code);

} // namespace vornalis
