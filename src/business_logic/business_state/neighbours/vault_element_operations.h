#pragma once
// The element operations of one open vault, as the credential, folder, selection, one-time-password
// and connector stories call them. Personal and organisation vaults answer the same names; each
// engine provides the operations of its own vaults. An operation that makes a change and sends it
// returns what became of it (ChangeFate: sent, or kept on this device and why it was not sent); one
// that only queues its change (field edits, each "queue..." twin) returns nothing, and its caller's
// send afterwards (synchroniseChanges, synchroniseChangesOf) answers for it. Operations throw the
// vault's own failures (a locked vault, a refused move, a write this device refused) unchanged, and
// such a failure means nothing of the change was kept.
#include "business_logic/business_state/neighbours/change_fate.h"
#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/totp_url_descriptor.h"
#include "business_logic/services/helpers/date_time.h"
#include "business_to_ui_model/credential_element_state.h"
#include "business_to_ui_model/view_model_lists.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace vornalis {

class VaultElementOperations {
public:
    virtual ~VaultElementOperations() = default;

    // Creations synchronise the vault themselves.
    virtual QCoro::Task<ChangeFate> createSecureCode(SecureCodeFields code) = 0;
    virtual QCoro::Task<ChangeFate> createInternetAccount(InternetAccountFields account) = 0;
    virtual QCoro::Task<ChangeFate> createConnectorAccount(ConnectorAccountFields account) = 0;
    virtual QCoro::Task<ChangeFate> createFolder(QString name, QString parentId) = 0;
    virtual QCoro::Task<ChangeFate> createIban(IbanFields iban) = 0;
    virtual QCoro::Task<ChangeFate> createCreditCard(CreditCardFields card) = 0;

    // Field edits only queue their change: the caller synchronises once afterwards.
    virtual QCoro::Task<void> editSecureCodeName(QString id, QString name) = 0;
    virtual QCoro::Task<void> editSecureCodeCode(QString id, QString code) = 0;
    virtual QCoro::Task<void> editSecureCodeNote(QString id, std::optional<QString> note) = 0;
    virtual QCoro::Task<void> editInternetAccountName(QString id, QString name) = 0;
    virtual QCoro::Task<void> editInternetAccountLogin(QString id, QString login) = 0;
    virtual QCoro::Task<void> editInternetAccountPassword(QString id, QString password) = 0;
    virtual QCoro::Task<void> editInternetAccountUrls(QString id, QStringList urls) = 0;
    virtual QCoro::Task<void> editInternetAccountNote(QString id, std::optional<QString> note) = 0;
    virtual QCoro::Task<void> editInternetAccountTotp(QString id, std::optional<TotpUrlDescriptor> totp) = 0;
    virtual QCoro::Task<void> editConnectorAccountName(QString id, QString name) = 0;
    virtual QCoro::Task<void> editConnectorAccountNote(QString id, std::optional<QString> note) = 0;
    virtual QCoro::Task<void> editConnectorAccountData(QString id, JsonObjectList accountData) = 0;
    virtual QCoro::Task<void> editIbanTitle(QString id, QString title) = 0;
    virtual QCoro::Task<void> editIbanNumber(QString id, QString number) = 0;
    virtual QCoro::Task<void> editIbanHolderName(QString id, QString holderName) = 0;
    virtual QCoro::Task<void> editIbanBic(QString id, QString bic) = 0;
    virtual QCoro::Task<void> editCreditCardTitle(QString id, QString title) = 0;
    virtual QCoro::Task<void> editCreditCardNumber(QString id, QString number) = 0;
    virtual QCoro::Task<void> editCreditCardNameOnCard(QString id, QString nameOnCard) = 0;
    virtual QCoro::Task<void> editCreditCardExpiryDate(QString id, DateTime expiryDate) = 0;
    virtual QCoro::Task<void> editCreditCardCVV(QString id, std::optional<QString> cvv) = 0;
    virtual QCoro::Task<void> editCreditCardPostalCode(QString id, QString postalCode) = 0;
    // Synchronised.
    virtual QCoro::Task<ChangeFate> editFolderName(QString folderId, QString name) = 0;

    // Deletions and moves synchronise; each "queue..." twin only queues (and shows) its change.
    virtual QCoro::Task<ChangeFate> deleteSecureCode(QString id) = 0;
    virtual QCoro::Task<void> queueDeleteSecureCode(QString id) = 0;
    virtual QCoro::Task<ChangeFate> deleteInternetAccount(QString id) = 0;
    virtual QCoro::Task<void> queueDeleteInternetAccount(QString id) = 0;
    virtual QCoro::Task<ChangeFate> deleteConnectorAccount(ConnectorAccountState account) = 0;
    virtual QCoro::Task<void> queueDeleteConnectorAccount(ConnectorAccountState account) = 0;
    virtual QCoro::Task<ChangeFate> deleteIban(QString id) = 0;
    virtual QCoro::Task<ChangeFate> deleteCreditCard(QString id) = 0;
    virtual QCoro::Task<ChangeFate> deleteFolder(QString folderId) = 0;

    virtual QCoro::Task<ChangeFate> moveSecureCode(QString id, QString newParentId) = 0;
    virtual QCoro::Task<void> queueMoveSecureCode(QString id, QString newParentId) = 0;
    virtual QCoro::Task<ChangeFate> moveInternetAccount(QString id, QString newParentId) = 0;
    virtual QCoro::Task<void> queueMoveInternetAccount(QString id, QString newParentId) = 0;
    virtual QCoro::Task<ChangeFate> moveConnectorAccount(QString id, QString newParentId) = 0;
    virtual QCoro::Task<void> queueMoveConnectorAccount(QString id, QString newParentId) = 0;
    virtual QCoro::Task<ChangeFate> moveFolder(QString folderId, QString newParentId) = 0;
    // Places a credential shared on its own in a folder; queued, not shown before the caller's
    // synchronisation.
    virtual QCoro::Task<void> queueMoveSharedVaultIntoFolder(QString sharedVaultId, QString folderId) = 0;

    // Sharing. The display name is the user's name shown to recipients: personal vaults ask it,
    // organisation vaults know it and ignore it.
    virtual QCoro::Task<ChangeFate> makeFolderShared(QString folderId, QString folderName,
                                                     std::optional<QString> displayName, QString parentId) = 0;
    virtual QCoro::Task<ChangeFate> setupSharedVaultWithUniqueSecureCode(QString id, QString parentId,
                                                                         std::optional<QString> displayName) = 0;
    virtual QCoro::Task<ChangeFate> setupSharedVaultWithUniqueInternetAccount(QString id, QString parentId,
                                                                              std::optional<QString> displayName) = 0;
    virtual QCoro::Task<ChangeFate> setupSharedVaultWithUniqueConnectorAccount(QString id, QString parentId,
                                                                               std::optional<QString> displayName) = 0;

    // True for an identifier without "/"; otherwise whether this user owns the shared vault that
    // holds it (false when the vault holds no such shared vault).
    virtual bool amIOwner(const QString& id) const = 0;

    // The whole synchronisation (shared vaults included), and the vault's own synchronisation
    // followed by a new state.
    virtual QCoro::Task<void> launchFullSynchro() = 0;
    virtual QCoro::Task<void> launchSynchroThenRefreshState() = 0;
    // The synchronisation that follows changes made by the caller (field edits): it answers what
    // became of them (sent, or kept here and why); a failure to keep them is thrown. `full`: the
    // whole synchronisation; otherwise the vault's own followed by a new state.
    virtual QCoro::Task<ChangeFate> synchroniseChanges(bool full);
    // The same for changes made to one element: the synchronisation of the space that holds it (its
    // shared vault, or the vault), followed by a new state.
    virtual QCoro::Task<ChangeFate> synchroniseChangesOf(QString elementId) = 0;
    // Writes the changes made by the caller to the vault's files, before anything is synchronised;
    // a refused write is thrown, the changes undone. Nothing for a vault that writes its files only
    // as it synchronises.
    virtual QCoro::Task<void> saveChanges();

    virtual QList<PasswordHistoryEntry> getPasswordEditionHistory(const QString& accountId) const = 0;
    // The internet accounts of the unlocked state, in the state's order; VaultLockedException when
    // the vault is locked.
    virtual InternetAccountStateList unlockedInternetAccounts() const = 0;
};

// Finds the operations of the vault with this index and kind (nullptr when no such vault is
// registered). Each engine installs its own finder.
class VaultElementOperationsFinder {
public:
    virtual ~VaultElementOperationsFinder() = default;
    virtual std::shared_ptr<VaultElementOperations> operationsOf(std::int64_t index, bool isPro) const = 0;
};

// The finder installed in the service locator (MissingServiceException until then).
VaultElementOperationsFinder& vaultElementOperationsFinder();
void installVaultElementOperationsFinder(std::shared_ptr<VaultElementOperationsFinder> finder);

} // namespace vornalis
