#pragma once
// The engine of one organisation vault: an observable holder of its state (locked, or unlocked with
// the element lists of the vault and of its organisation shared vaults). While the vault is open it
// owns the decrypted content, the changes the server has not accepted yet, the opened shared vaults
// and the client of the organisation server (which holds the session and the master password).
//
// The operations are grouped by topic, each group defined in its own source file:
//   pro_vault_orchestrator.cpp        construction, publishing, locking, queries and forwarders
//   pro_synchro.cpp                   download, upload and merge of the vault and its shared vaults
//   pro_vault_setup.cpp               the first content of a new vault
//   pro_biometry_methods.cpp          the master password kept behind biometrics
//   pro_password_backup_methods.cpp   the master-password backups deposited on the server
//   pro_password_reset_methods.cpp    master-password change and reset
//   pro_vault_events_methods.cpp      element operations
//   pro_folder_methods.cpp            folder operations and folder sharing
//   pro_import_export_methods.cpp     import and export
//   pro_unsent_changes.cpp            the changes not sent yet, kept on this device (through the
//                                     store of pro_unsent_changes_store.h)
//   pro_shared_vault_deletions.cpp    the shared vaults un-shares emptied, deleted on the server
//
// Everything runs on the UI event loop, without locks around the orchestrator: operations
// interleave at their waits. Synchronisations of one vault run one after the other. Every wait is
// followed by a check that the vault was not locked meanwhile (the content is dropped or replaced).
#include "business_logic/business_state/neighbours/autolocked_vault.h"
#include "business_logic/business_state/neighbours/change_fate.h"
#include "business_logic/business_state/neighbours/import_export_services.h"
#include "business_logic/business_state/neighbours/pro_shared_vault_services.h"
#include "business_logic/business_state/neighbours/shared_vault_services.h"
#include "business_logic/business_state/pro_vault/pro_unsent_changes_store.h"
#include "business_logic/business_state/pro_vault/pro_vault_state.h"
#include "business_logic/business_state/pro_vault/vault_stats.h"
#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/json_object.h"
#include "business_logic/external_models/raw_pro_vault_content.h"
#include "business_logic/external_models/vault_list.h"
#include "business_logic/services/helpers/async_mutex.h"
#include "business_logic/services/helpers/value_notifier.h"
#include "vornalis_core/platform_interface/platform_results.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace vornalis {

class PasswordKey;
class VornalisProApi;
struct RawProVaultOfflineCacheContent;
struct WebsiteConfig;

using ProVaultStatePtr = std::shared_ptr<const ProVaultState>;

// The answer of a biometric read of the master password.
struct BiometryAuthSuccess {
    QString password;
};
struct BiometryAuthFail {
    BiometryGetStatus status;
};
struct BiometryAuthCancelled {};
using BiometryAuthResult = std::variant<BiometryAuthSuccess, BiometryAuthFail, BiometryAuthCancelled>;

class ProVaultOrchestrator : public ValueNotifier<ProVaultStatePtr>,
                             public AutolockedVault,
                             public std::enable_shared_from_this<ProVaultOrchestrator> {
public:
    // A locked orchestrator with its own server client.
    static std::shared_ptr<ProVaultOrchestrator> create(ProVaultPublicDescription description);
    ~ProVaultOrchestrator() override;

    const ProVaultPublicDescription& description() const { return m_description; }
    std::int64_t vaultIndex() const { return m_description.index; }
    // The vault list's entry changed (a moved server, a new configuration): later requests and
    // states use it. The server client follows a new address itself.
    void updateDescription(ProVaultPublicDescription description) { m_description = std::move(description); }

    // --- Published state ---
    bool isUnlocked() const;
    // The published unlocked state, or nullptr while locked.
    std::shared_ptr<const ProVaultStateUnlocked> unlockedState() const;
    // Publishes a new unlocked state built from the content and the shared vaults, and tells the
    // browsers; nothing while the orchestrator holds no content (locked, or locked while an
    // operation ran), nor when the state would show what the published one shows.
    void rebuildFullState();

    // Drops the content, the queue, the shared vaults and the master password at once and
    // publishes the locked state; the server session is ended in the background.
    QCoro::Task<void> lock();
    // The lock nobody asked for at that moment (the automatic lock, the desktop session's lock):
    // changes that only memory keeps are sent once more first; those still not sent are lost with
    // the lock, and their number is told (tellChangesDroppedAtLock) so that the window says it.
    // Nothing more when the vault was locked meanwhile.
    QCoro::Task<void> lockAfterLastSend();

    // --- Content, queue and server values (the content is absent while locked) ---
    bool hasContent() const { return m_content != nullptr; }
    RawProVaultContent* content() { return m_content.get(); }
    const RawProVaultContent* content() const { return m_content.get(); }
    const QList<VornalisEvent>& pendingEvents() const { return m_pendingEvents; }
    // Appends a change for the next synchronisation. Throws VaultLockedException while locked: a
    // change made then would wait in the queue and reach the server after the next unlock.
    void queueEvent(VornalisEvent event);
    // Throws VaultLockedException unless the published state is unlocked.
    void requireUnlocked() const;
    // Whether changes made on this device wait for the server (in the vault's queue or a shared
    // vault's), and whether only memory keeps them: where the organisation allows its data on this
    // device they are kept in a file beside the offline copy, which survives a lock, a quit and a
    // kill; otherwise locking the vault or quitting before they are sent loses them.
    bool holdsUnsentChanges() const;
    bool unsentChangesLostAtLock() const;
    // How many changes wait for the server: the events of the vault's queue and of its shared
    // vaults' queues, and the shared vaults an un-share emptied, still to delete.
    int unsentChangeCount() const;
    // Whether files of unsent changes wait aside: they did not open with the master password held
    // when they were read (it was changed on another device while they waited).
    bool holdsSetAsideUnsentChanges() const { return m_unsent.holdsSetAside(); }
    // Opens the set-aside files with the former master password: the changes of each one that
    // opens are queued again over the content, as an unlock queues the kept changes, kept on this
    // device under the current password, then sent (a server out of reach leaves them queued).
    // False when none opens with it, and nothing changes. Throws VaultLockedException while locked.
    QCoro::Task<bool> openSetAsideUnsentChanges(QString formerPassword);
    const std::optional<QString>& lastUpdatedAt() const { return m_lastUpdatedAt; }
    bool allowedToExport() const { return m_allowedToExport; }
    std::optional<bool> allowedOffline() const { return m_allowedOffline; }

    // --- Server client and master password ---
    std::shared_ptr<VornalisProApi> proApi() const { return m_proApi; }
    // The master password an unlock attempt tries (held by the server client).
    void setMasterPassword(const QString& password);
    void clearMasterPassword();
    bool hasMasterPassword() const;
    // True when the vault is unlocked and the candidate is its master password (compared in
    // constant time).
    bool checkPassword(const QString& candidate) const;

    // --- Shared vaults ---
    // A shared vault just made to share one credential, whose placement waits in the vault's queue.
    // A lock, a quit or a kill that loses that queue leaves the shared vault with its copy on the
    // server and nothing of the share in the vault: the next unlock deletes it, unless the
    // placement did reach the server. Remembered on disk before the copy can leave (see
    // keepSharesToPlace), with `credentialId`, the vault's credential the share takes out.
    QCoro::Task<void> rememberShareToPlace(std::int64_t sharedVaultId, QString credentialId);
    // A refusal of the server as the shares file keeps it until the user is told.
    struct UnsaidRefusal {
        QString url;
        qint64 status = 0;
        std::optional<QString> reason;
        QString body;
        bool operator==(const UnsaidRefusal&) const = default;
    };
    // What the shares file holds: the shares to place (and lost), with the credential each takes
    // out of the vault and the folder it was to stand in (or was, before a deactivation dropped
    // that placement), and the un-shares' copies.
    struct SharesFile {
        std::set<std::int64_t> toPlace;
        std::map<std::int64_t, QString> originals;
        std::map<std::int64_t, QString> placements;
        std::map<std::int64_t, QString> unshareCopies;
        // The shares of an un-share's copy, with the shared vault that un-share emptied.
        std::map<std::int64_t, std::int64_t> reshares;
        // The shared vaults un-shared whose copy, on the server, was shared again.
        std::set<std::int64_t> unsharesSharedAgain;
        // Of the lost shares, those taken back.
        std::set<std::int64_t> takenBack;
        // Of the lost shares, those whose original kept changes changed while they were not judged.
        std::set<std::int64_t> originalsChanged;
        std::map<std::int64_t, QString> droppedPlacements;
        // The highest element identifier an upload may have carried to the server (0: none).
        std::int64_t handedOut = 0;
        // The server's refusal that took an un-share back, not said to the user yet: a kill
        // before the screen says it must not leave the credential shared again without a word.
        std::optional<UnsaidRefusal> refusalUnsaid;
        bool operator==(const SharesFile&) const = default;
    };
    using SharedVaultMap = std::vector<std::pair<std::int64_t, std::shared_ptr<ProSharedVault>>>;
    const SharedVaultMap& sharedVaultOrchestrators() const { return m_sharedVaultOrchestrators; }
    std::shared_ptr<ProSharedVault> sharedVault(std::int64_t id) const;
    // Shared vault id -> number of members; a new map is published on every change.
    ValueNotifier<QMap<std::int64_t, int>>& recipientCounts() { return m_recipientCounts; }
    void setNbRecipients(std::int64_t sharedVaultId, int count);
    QCoro::Task<void> removeRecipientFromSharedVault(std::int64_t recipientId, std::int64_t sharedVaultId);
    bool amIOwner(const QString& elementId) const;
    QStringList getOwnedSharedVaultIds() const;
    QString getSharedVaultName(const QString& elementId) const;

    // --- Queries ---
    int getPasswordOccurencesCount(const QString& password) const { return m_passwordOccurrences.value(password); }
    const QMap<QString, int>& passwordOccurrences() const { return m_passwordOccurrences; }
    bool hasExistingSameAccount(const QUrl& url, const std::optional<QString>& login,
                                const std::optional<QString>& password) const;
    QList<PasswordHistoryEntry> getPasswordEditionHistory(const QString& elementId) const;

    // --- Forwarders to the server client ---
    QCoro::Task<void> checkDevice(QString code);
    QCoro::Task<QList<WebsiteConfig>> getUrlList();
    QCoro::Task<QList<ProAuthorizedDevice>> getAuthorizedDevices();
    // A server that answers that it refuses this device takes the vault off it, as a
    // synchronisation would; the refusal is thrown on.
    QCoro::Task<void> renameDevice(QString deviceId, QString newName);
    QCoro::Task<void> revokeDeviceAuthenticated(QString deviceId);
    QCoro::Task<QList<ProSharedVaultRecipientWithEmail>> getRecipientsForSharedVaults(std::int64_t sharedVaultId);
    QCoro::Task<QStringList> getMatchingEmailAddressesForSharing(QString search);

    // --- ProSynchro ---
    // Called when a synchronisation finds this device revoked, before the vault is removed (the
    // user interface goes back to the vault list). Set once at start-up.
    static std::function<QCoro::Task<void>()> onProVaultRevokedUIEffect;
    // Called when a device its administrator deactivated drops the changes it kept for the vault
    // and had not sent, with how many (nothing when the file did not say). Set once at start-up.
    static std::function<void(std::int64_t vaultIndex, std::optional<int> count)> onUnsentChangesDropped;
    // A device its administrator deactivated may hold nothing of the vault: its offline copy goes,
    // and the changes kept beside it with it, which are told dropped unless `heldInMemory` (the
    // vault is open and keeps them until the server takes the device back, or a lock loses them
    // after asking). Changes set aside for a former master password stay.
    static QCoro::Task<void> dropOfflineDataOfDeactivatedDevice(std::int64_t vaultIndex, bool heldInMemory);
    // Downloads and opens the vault; answers the shared vaults that could not be opened.
    QCoro::Task<NonFatalErrors> initVaultData(bool refreshBrowserExtensions);
    // Opens the offline copy with the held master password; nothing is sent to the server.
    QCoro::Task<NonFatalErrors> initVaultDataOffline(RawProVaultOfflineCacheContent cache);
    // Uploads the content with the queued changes; on "outdated", downloads, replays the queue and
    // uploads once more.
    QCoro::Task<void> launchProVaultSynchro(bool onlyIfNeededAfterOfflineChanges = false);
    QCoro::Task<void> launchProVaultSynchroThenRefreshState();
    // The vault, then every shared vault (groups of 50), then a rebuild (also after a failure).
    // The first after an unlock from the offline copy also takes back what shares and un-shares
    // an earlier session left half done (takeBackHalfDoneUnsharesOnServer).
    QCoro::Task<void> launchFullSynchro(bool onlyIfNeededAfterOfflineChanges = false);
    QCoro::Task<void> launchProSharedVaultSynchro(std::int64_t sharedVaultId);
    // The synchronisation that follows changes queued by the caller (field edits), whose outcome is
    // the changes, shown and kept in the queue until a push succeeds; it answers what became of
    // them (see pushingChange). `full`: launchFullSynchro; otherwise
    // launchProVaultSynchroThenRefreshState. `outcomeRead`: false for a send whose outcome nobody
    // reads (the last before a lock), which leaves a refusal that took an un-share back for what
    // the user reads next (takeUnsaidUnshareRefusal).
    QCoro::Task<ChangeFate> synchroniseChanges(bool full, bool outcomeRead = true);
    // The push that follows edits of one element (see synchroniseChanges): the shared vault that
    // holds it, or the vault itself, then a rebuild (also after a failure).
    QCoro::Task<ChangeFate> synchroniseChangesOf(QString elementId);

    // --- First content of a new vault ---
    QCoro::Task<void> setupVirginData(DeviceChallenge challenge, QString newMasterPassword);

    // --- ProBiometryMethods ---
    QCoro::Task<void> setupAuthenticationWithBiometrics();
    QCoro::Task<void> setupAuthenticationWithoutBiometrics();
    QCoro::Task<void> updateMasterPasswordInKeychain();
    QCoro::Task<bool> isBiometrySetup();
    QCoro::Task<bool> checkAuthorizationWithBiometry(QString promptMessage, QString cancelLabel);
    QCoro::Task<BiometryAuthResult> proAuthenticateWithBiometry(QString promptMessage, QString cancelLabel);

    // --- Master-password backups ---
    // Deposits the held master password sealed for every device listed in the content.
    QCoro::Task<void> registerPasswordBackups();
    // Gives this device a new backup key pair, lists it in the content, uploads, deposits.
    QCoro::Task<void> registerPasswordBackupForCurrentDevice();
    // Whether this device's listed public key differs from its stored key pair (true when either
    // is missing).
    QCoro::Task<bool> hasMismatchedPublicPasswordBackupKey();

    // --- Master-password change and reset (pro_password_reset_methods.cpp) ---
    // Encrypts the vault with the new password and uploads it (an "outdated" answer downloads the
    // newer version and encrypts that). Once the server holds it the change has succeeded: the new
    // password is held, and the offline copy, the biometric copy and the backups follow; a backup
    // that cannot be deposited is reported and deposited again after the next synchronisation.
    QCoro::Task<void> updateMasterPassword(QString newPassword);
    QCoro::Task<PasswordResetRequestStatus> requestPasswordReset();
    // Reads the former password from this device's backup and holds it (the vault stays locked).
    QCoro::Task<void> verifyResetToken(QString resetToken);
    // With the recovered password held: signs in, opens the vault, encrypts it with the new password
    // and uploads it. Answers the failures that did not stop it (shared vaults, backups).
    QCoro::Task<NonFatalErrors> updateMasterPasswordFromLockedVault(QString newPassword);

    // --- Import and export (pro_import_export_methods.cpp) ---
    // The import routine adds the file's elements to the queue (never to a shared vault), and the
    // report goes to `imported` (when given); then the vault is uploaded as a change (see
    // pushingChange) and shown.
    QCoro::Task<ChangeFate> importDataFromFile(QByteArray bytes, ImportType importType,
                                               std::shared_ptr<ImportReport> imported = nullptr);
    // The vault's accounts and codes, then those of the shared vaults the user manages. Throws
    // ExportNotAllowedException when the organisation forbids exports.
    QList<ExportStructure> generateExport() const;

    // --- Shared vaults opened by the shared-vault services ---
    // A shared vault created or joined while the vault is open; replaces one of the same id.
    void addSharedVault(std::shared_ptr<ProSharedVault> sharedVault);
    // A shared vault the user left or deleted; nothing when it is not open.
    void removeSharedVault(std::int64_t sharedVaultId);
    // A shared vault that an un-share empties: it leaves this vault's view now, and the
    // synchronisation deletes it on the server once the vault it was emptied into is uploaded (a
    // later one when the server cannot be reached now). Until then it is kept, hidden, with its
    // queue (the removal of its credential included), and with the changes not sent yet. A server
    // that refuses the deletion takes the un-share back: the shared vault shows again with its
    // credential, and the vault's copy is deleted.
    void deleteSharedVaultAfterSynchronisation(std::int64_t sharedVaultId);
    // The server's refusal of the deletion of a shared vault an un-share emptied, once the un-share
    // was taken back for it; nothing otherwise. Answered once.
    std::exception_ptr takeUnshareRefusal(std::int64_t sharedVaultId);
    // The first refusal that took an un-share back (its shared vault the server would not delete)
    // and that nothing has said yet: met by a synchronisation nobody awaited (the connection back,
    // the unlock sending what an earlier session kept), or hidden by a later failure of the
    // synchronisation that met it. The next change's outcome says it, or the screen that opens the
    // vault or synchronises it; kept across a lock. Nothing otherwise. Answered once.
    std::exception_ptr takeUnsaidUnshareRefusal();
    // The failure a synchronisation's outcome says: such an unsaid refusal where there is one (the
    // failure it displaces is reported under `context`), else `failure`.
    std::exception_ptr withUnsaidUnshareRefusal(std::exception_ptr failure, const QString& context);

    // --- Element operations (pro_vault_events_methods.cpp) ---
    // Each change becomes an event: in the vault's queue, or in the pending events of the shared
    // vault that holds the element ("sv<id>/<inner id>"). Creations, deletions and moves push (or
    // synchronise the shared vault) and publish a new state, also after a failed push; field
    // editions and each "queue..." twin only queue (published with `withStateRebuild`), for a caller
    // that makes several changes and then pushes once (synchroniseChanges, synchroniseChangesOf).
    // Every operation refuses a locked vault (VaultLockedException) before anything is queued;
    // moves refuse to run offline first (ForbiddenOperationWhenOffline).
    QCoro::Task<ChangeFate> createInternetAccount(InternetAccountFields account);
    QCoro::Task<ChangeFate> createSecureCode(SecureCodeFields code);
    // Always in the vault's root folder.
    QCoro::Task<ChangeFate> createConnectorAccount(ConnectorAccountFields account);
    QCoro::Task<ChangeFate> createFolder(QString name, QString parentID);
    QCoro::Task<ChangeFate> createCreditCard(CreditCardFields card);
    QCoro::Task<ChangeFate> createIban(IbanFields iban);

    QCoro::Task<void> editInternetAccountName(QString id, QString name);
    QCoro::Task<void> editInternetAccountLogin(QString id, QString login);
    QCoro::Task<void> editInternetAccountPassword(QString id, QString password);
    QCoro::Task<void> editInternetAccountUrls(QString id, QStringList urls);
    QCoro::Task<void> editInternetAccountNote(QString id, std::optional<QString> note);
    QCoro::Task<void> editInternetAccountTotp(QString id, std::optional<TotpUrlDescriptor> totp);
    QCoro::Task<void> editSecureCodeName(QString id, QString name);
    QCoro::Task<void> editSecureCodeCode(QString id, QString code);
    QCoro::Task<void> editSecureCodeNote(QString id, std::optional<QString> note);
    QCoro::Task<void> editConnectorAccountName(QString id, QString name);
    QCoro::Task<void> editConnectorAccountNote(QString id, std::optional<QString> note);
    QCoro::Task<void> editConnectorAccountData(QString id, JsonObjectList accountData);
    void editCreditCardTitle(const QString& id, const QString& cardTitle);
    void editCreditCardNumber(const QString& id, const QString& cardNumber);
    void editCreditCardNameOnCard(const QString& id, const QString& nameOnCard);
    void editCreditCardExpiryDate(const QString& id, const DateTime& expiryDate);
    void editCreditCardPostalCode(const QString& id, const QString& postalCode);
    void editCreditCardCVV(const QString& id, const std::optional<QString>& cvv);
    void editIbanTitle(const QString& id, const QString& ibanTitle);
    void editIbanNumber(const QString& id, const QString& ibanNumber);
    void editIbanHolderName(const QString& id, const QString& holderName);
    void editIbanBic(const QString& id, const QString& bic);
    // Appends the URL to the account's list and pushes; an empty URL or a locked vault does nothing.
    QCoro::Task<ChangeFate> addInternetAccountUrl(QString id, QString url);

    QCoro::Task<ChangeFate> deleteInternetAccount(QString id);
    QCoro::Task<void> queueDeleteInternetAccount(QString id, bool withStateRebuild = true);
    QCoro::Task<ChangeFate> deleteSecureCode(QString id);
    QCoro::Task<void> queueDeleteSecureCode(QString id, bool withStateRebuild = true);
    // The partner deletes the account and its data first; any answer but done throws
    // CannotDeleteConnectorAccountException and nothing is queued.
    QCoro::Task<ChangeFate> deleteConnectorAccount(ConnectorAccountState account);
    QCoro::Task<void> queueDeleteConnectorAccount(ConnectorAccountState account, bool withStateRebuild = true);
    QCoro::Task<ChangeFate> deleteCreditCard(QString id);
    QCoro::Task<ChangeFate> deleteIban(QString id);
    // Within one vault a move event; across vaults a copy with a new identifier in the target,
    // then the removal of the source (a connector account is never deleted at its partner here).
    QCoro::Task<ChangeFate> moveInternetAccount(QString id, QString newParentID);
    QCoro::Task<void> queueMoveInternetAccount(QString id, QString newParentID, bool withStateRebuild = true);
    QCoro::Task<ChangeFate> moveSecureCode(QString id, QString newParentID);
    QCoro::Task<void> queueMoveSecureCode(QString id, QString newParentID, bool withStateRebuild = true);
    QCoro::Task<ChangeFate> moveConnectorAccount(QString id, QString newParentID);
    QCoro::Task<void> queueMoveConnectorAccount(QString id, QString newParentID, bool withStateRebuild = true);

    // --- Folder operations (pro_folder_methods.cpp) ---
    // Renames a folder; the root of a shared vault renames the shared vault. Pushed, then rebuilt.
    QCoro::Task<ChangeFate> editFolderName(QString folderId, QString newName);
    // Within one vault a move event; across vaults a new folder in the target, the children moved
    // into it, then the source deleted (connector accounts stay at their partner).
    QCoro::Task<ChangeFate> moveFolder(QString folderId, QString newParentID);
    // Deletes the children (accounts, connector accounts at their partner, codes, sub-folders), then
    // the folder.
    QCoro::Task<ChangeFate> deleteFolder(QString folderId);
    // A new shared vault made of the folder's content, shown where the folder was; the folder goes.
    QCoro::Task<ChangeFate> makeFolderShared(QString folderId, QString folderName, QString parentID);
    // Shows the shared vault holding `idInSharedVault` in the folder (also offline), pushed and
    // rebuilt; queued alone, it shows with the caller's push.
    QCoro::Task<ChangeFate> moveSharedVaultIntoFolder(QString idInSharedVault, QString targetFolderId);
    QCoro::Task<void> queueMoveSharedVaultIntoFolder(QString idInSharedVault, QString targetFolderId);

protected:
    void lockOnAutolock() override;

private:
    explicit ProVaultOrchestrator(ProVaultPublicDescription description);

    void onAccountListUpdate();
    std::vector<ProSharedVaultState> sharedVaultStates() const;
    // Every lock starts a new epoch: an operation takes the epoch before it waits and stops with
    // VaultLockedException when the vault was locked during the wait.
    void requireNotLockedSince(std::uint64_t epoch) const;

    // Synchronisation steps (pro_synchro.cpp).
    struct DownloadedVault;
    struct OpenedSharedVaults;
    QCoro::Task<void> synchroniseUnderLock(bool onlyIfNeededAfterOfflineChanges);
    // The passes of the shared vaults that hold the copy of a credential moved in from the vault
    // and not sent yet; the first that fails is thrown.
    QCoro::Task<void> sendAwaitedCopies();
    // Sends the changes queued in shared vaults an un-share emptied, once the vault took the
    // un-share's copy (which holds them too): a shared vault whose deletion is refused then holds
    // them as well. Sent earlier, they stood without the vault's own changes made before them
    // when the vault could not be sent. The copy is paired with its shared vault by identifier.
    QCoro::Task<void> sendEditsOfEmptiedSharedVaults();
    QCoro::Task<void> resolveConflict(std::uint64_t epoch);
    // Downloads and opens the vault data; with `writeOfflineCopy`, the offline copy is written from
    // the download (once it proved authentic) while the content is read.
    QCoro::Task<std::shared_ptr<DownloadedVault>> downloadVault(bool onConflictPath, bool writeOfflineCopy);
    QCoro::Task<void> handleRevocation(std::exception_ptr failure, bool onConflictPath);
    QCoro::Task<std::shared_ptr<RawProVaultContent>> decryptContent(QString encryptedData);
    // The snapshot's clear UTF-8 bytes; WrongMasterPasswordException when it does not open.
    QCoro::Task<QByteArray> decryptSnapshot(QString encryptedData);
    QCoro::Task<QString> encryptContent(std::shared_ptr<const RawProVaultContent> content);
    // The key new snapshots are written with: the one that opened the content (its salt and costs
    // were chosen by a client), else a new one.
    QCoro::Task<std::shared_ptr<const PasswordKey>> uploadKey();
    // The encrypted content and its statistics, both made off the interface thread.
    struct Upload {
        QString encrypted;
        JsonObject stats;
        QString stamp; // the server's, once accepted
    };
    // With `key` (a new password's) instead of the vault's upload key when given.
    QCoro::Task<std::shared_ptr<Upload>> prepareUpload(std::shared_ptr<const RawProVaultContent> content,
                                                       std::shared_ptr<const PasswordKey> key = nullptr);
    // Uploads the content over the stamp `basedOn`; the creations among `queued` are remembered as
    // the upload carries them (and kept with the queue) until an answer says whether the server
    // took it: `uploadedIds` are the identifiers it gives them, when it renumbered them.
    // Before an upload leaves: the queues kept on this device when the upload's creations are
    // remembered or the file on disk is behind them; throws the disk's refusal while it stays behind.
    QCoro::Task<void> keepBeforeUpload(bool remembering);
    // The same, then throws when the vault was locked since `epoch`: the upload must not leave, the
    // lock having dropped the queues unkept (the next unlock would replay the older file's
    // creations over a server that took them).
    QCoro::Task<void> keepBeforeUploadSince(bool remembering, std::uint64_t epoch);
    QCoro::Task<QString> uploadRemembered(QString basedOn, std::shared_ptr<const RawProVaultContent> content,
                                          std::shared_ptr<Upload> upload, QList<VornalisEvent> queued,
                                          IdRemapping uploadedIds, std::uint64_t epoch);
    // Password change steps (pro_password_reset_methods.cpp): the upload under the new key, after
    // which the new password is held; then the offline copy, the biometric copy and the backups,
    // whose failures are reported (and listed in `failures` when given).
    QCoro::Task<std::shared_ptr<Upload>> uploadWithNewPassword(std::shared_ptr<const PasswordKey> newKey,
                                                               QString newPassword, std::uint64_t epoch);
    QCoro::Task<void> afterPasswordChange(QString encrypted, QString stamp, QString context, NonFatalErrors* failures);
    // Deposits the backups again when a password change could not.
    QCoro::Task<void> retryPendingPasswordBackups();
    // The passwords of the shared vaults' accounts (for the duplicate counts).
    QStringList sharedVaultPasswords() const;
    // Opens every record; `strict`: the first failure is thrown, else each is reported under
    // `context` and listed (offline: as a decryption failure).
    OpenedSharedVaults openSharedVaults(const QList<ProSharedVaultRemoteData>& records, const Base64KeyPair& keyPair,
                                        const QString& context, bool offline, bool strict) const;
    // Applies the events in order; one that cannot be applied is reported and listed in `poison`.
    // With `recognised` (the events were made over an older content and are replayed on
    // `content`), the creations it names are on the server already and keep the identifier it
    // gives (they are not made again); every other creation keeps its identifier where `content`
    // has not handed it out yet, else takes a new one from `content`.
    // The identifiers the creations end with go to `remapped` when asked.
    void applyPendingEvents(RawProVaultContent& content, const QList<VornalisEvent>& events,
                            QList<VornalisEvent>& poison, const IdRemapping* recognised,
                            IdRemapping* remapped = nullptr) const;
    // The queued creations that `content` (the server's) holds already: see unanswered_uploads.h.
    IdRemapping recognisedCreations(const RawProVaultContent& content, const QList<VornalisEvent>& queue) const;
    // The changes not sent yet (pro_unsent_changes.cpp): the vault's queue, the shared vaults'
    // queues and the shared vaults to delete, as they are now.
    ProUnsentChanges unsentChangesNow() const;
    // Writes every queue to the vault's file of unsent changes (removed once they are all sent)
    // while the organisation allows its data on this device; answers whether the file holds them.
    // Never fails: a refused write is reported and the changes stay in memory.
    QCoro::Task<bool> keepUnsentChanges();
    // The changes an earlier session kept; nothing when there are none or they do not open
    // (reported).
    QCoro::Task<std::shared_ptr<ProUnsentChanges>> readUnsentChanges();
    // Queues the kept changes again over the content just opened (see the file).
    void adoptUnsentChanges(const ProUnsentChanges& changes);
    // Tells the application whether this vault holds changes a lock would lose.
    void publishUnsentChanges();
    // Sends the changes kept on this device, now that they are queued; a failure is reported under
    // `context` and leaves them queued. An un-share they held that the server refuses is said by the
    // screen that opens the vault (takeUnsaidUnshareRefusal).
    QCoro::Task<void> sendKeptChanges(QString context);
    // Deletes on the server the shared vaults un-shares emptied (after an upload,
    // pro_shared_vault_deletions.cpp). A server out of reach, or one that refuses this device, is
    // thrown and the deletion waits. A refusal of the deletion itself takes the un-share back
    // while the user still sees the shared vault (and pushes the vault), and ends it otherwise.
    // Answers the first refusal that took an un-share back: the synchronisation's outcome.
    QCoro::Task<std::optional<std::exception_ptr>> finishSharedVaultDeletions();
    // The shared vault, emptied by an un-share, leaves the view (kept with its queue until the
    // server deletes it).
    void hideEmptiedSharedVault(std::int64_t sharedVaultId);
    // Takes back the un-share of a shared vault the server refused to delete: `record` is the
    // shared vault as the server holds it.
    void takeBackUnshare(const ProSharedVaultRemoteData& record, std::exception_ptr refusal);
    // The pairs of un-shares taken back, whose copy was carried back into the shared vault, once the
    // copy's removal leaves the vault's queue (`leaving`): the server no longer holds the copy.
    void forgetCopiesCarriedBack(const QList<VornalisEvent>& leaving);
    // The deletion of the vault's own copy of a shared vault's sole credential: the credential the
    // share or un-share paired it with, or (for one made before pairs were kept) its twin;
    // nothing when the vault holds none.
    std::optional<VornalisEvent> deletionOfCopy(std::int64_t sharedVaultId, const ProSharedVault& sharedVault) const;
    // The deletion of the vault's credential that holds the values of a shared vault's sole
    // credential (every field but identifier and folder): where the shared vault is placed, or else
    // in any folder; nothing when the vault holds none.
    std::optional<VornalisEvent> deletionOfTwin(std::int64_t sharedVaultId, const ProSharedVault& sharedVault) const;
    // The deletions, from the server's content `fresh`, of the copies an earlier attempt at an
    // un-share still queued made there (cut in half, or made on this device while the disk did not
    // let its offline copy be updated, which then showed the shared vault again): the queued copy,
    // with what was changed since, takes their place, so that the credential is held once. The
    // queue's creations `recognised` in `fresh` are left out.
    QList<VornalisEvent> copiesOfEarlierUnsharesIn(const RawProVaultContent& fresh,
                                                   const IdRemapping& recognised) const;
    // The un-share's copy in the vault, edited since, back in the shared vault the server refused
    // to delete in place of its credential, and out of the vault; deleted since, the credential
    // deleted from the shared vault. False when the copy is not known.
    bool carryCopyBack(std::int64_t sharedVaultId, const ProSharedVault& sharedVault);
    // An un-share cut between the upload of the vault and the deletion of its shared vault, and
    // forgotten since (nothing of a vault that keeps nothing on this device survives a lock, and a
    // deactivated device drops what it kept): a shared vault made to share one credential, which
    // is not being deleted, whose credential the vault also holds where the shared vault is placed.
    // The copy is queued for deletion (or, edited since, carried back into the shared vault), so
    // that the credential stays shared, once: also where a colleague withdrew the manager right
    // since, as the server would refuse the deletion; with that right, an edited copy finishes
    // the un-share instead, as the user last saw it. Such a
    // shared vault the vault does not place is a share whose placement was forgotten: it is undone
    // (deleted after the next upload, or emptied of its copy without the manager right). Answers
    // whether any was.
    bool takeBackHalfDoneUnshares();
    // What the unlock does with takeBackHalfDoneUnshares, for a vault opened from its offline copy,
    // once the server answers: judged on an older copy, an upload whose answer was lost may have
    // placed a share after all, and taking it back would delete its credential from everywhere.
    // The vault's content and its shared vaults are the server's first.
    QCoro::Task<void> takeBackHalfDoneUnsharesOnServer();
    // After a change reached the server: the judgement above, if an unlock left shares unjudged.
    QCoro::Task<void> judgeSharesOnceTheServerAnswers();
    // Before that judgement: the shared vaults hidden until then that the server no longer shows
    // (an un-share, or a take-back, whose deletion lost its answer, then a quit or a kill) are
    // forgotten with their offline copies. Judged, an un-share would be taken back into a shared
    // vault that is gone, and its credential would show nowhere once the vault was uploaded.
    QCoro::Task<void> forgetHiddenSharedVaultsGoneFromServer();
    // Before the server's content `fresh` (the queue replayed on it, its creations renumbered by
    // `remapping`) replaces the vault's: the un-shares whose copy the vault held and `fresh` does
    // not, another device having taken the un-share back (one copy, shared). Their shared vaults
    // must stay.
    void noteUnsharesUndoneElsewhere(const RawProVaultContent& fresh, const IdRemapping& remapping);
    // At a lock that loses the vault's queue: the shares made since the last lock whose placement
    // it still holds are remembered past the lock (see rememberShareToPlace).
    void rememberSharesLostAtLock();
    // At an unlock: each share lost at an earlier lock whose shared vault the server still shows
    // and the vault does not place leaves the view and is deleted on the server after the next
    // upload, so that a share said not made exists nowhere; one the user no longer manages gives
    // up its copy of the vault's credential instead. Answers whether any was.
    bool takeBackLostShares();
    // Takes back the lost share without deleting its shared vault (the user no longer manages it):
    // the shared vault gives up its copy of the vault's credential, and the share stays taken back
    // at every later judgement, whatever became of that credential since.
    void giveUpCopyOfLostShare(std::int64_t sharedVaultId, ProSharedVault& sharedVault);
    // A shared vault the user no longer manages (the server would refuse its deletion) gives up its
    // sole credential instead, and says so by returning true; one the user manages is left to go.
    bool givesUpCopyUnlessManaged(ProSharedVault& sharedVault);
    // The shared vault of `record` shown again, with what was queued in it while it was hidden.
    std::shared_ptr<ProSharedVault> showHiddenSharedVaultAgain(const ProSharedVaultRemoteData& record);
    // Whether the vault's credential `copyId` holds the values of the shared vault's sole credential
    // and stands in the folder that places the shared vault: taken back into it, it changes nothing.
    bool twinWhereShared(std::int64_t sharedVaultId, const ProSharedVault& sharedVault, const QString& copyId) const;
    // Whether a shared vault's sole credential still is the vault's credential it pairs with, as it
    // was shared or un-shared: the same values. Taking back a share or an un-share then loses
    // nothing.
    bool sharedAsItWas(std::int64_t sharedVaultId, const ProSharedVault& sharedVault) const;
    // Of the shares lost at a lock that shared an un-share's copy lost there too, each with the
    // shared vault it was un-shared from: the one of the two not to stand (the later share when
    // both hold the same values and the server did not place it; otherwise the un-shared vault,
    // which leaves the view).
    std::set<std::int64_t> sharesSupersededByReshares();
    // The shared vault an un-share emptied whose copy in the vault, still created by the queue, is
    // the credential `credentialId` a share into `sharedVaultId` takes out; none when there is none.
    std::optional<std::int64_t> unshareOfQueuedCopy(const QString& credentialId, std::int64_t sharedVaultId) const;
    // The same, whether or not the queue still creates the copy; also an un-share an earlier
    // session left half done, not judged yet.
    std::optional<std::int64_t> unshareOfCopy(const QString& credentialId, std::int64_t sharedVaultId) const;
    // Pairs a lost share of an un-share's copy with the shared vault that un-share emptied (see
    // sharesSupersededByReshares).
    void pairWithEarlierUnshare(std::int64_t sharedVaultId, std::int64_t unshared);
    // The lost shares not judged yet: hidden while the vault is opened offline, or lost in the
    // session that kept the changes now sent (set aside for the former master password).
    std::set<std::int64_t> unjudgedShares() const;
    // Of the lost shares, those whose judgement waits for the changes set aside for the former
    // master password (they may place them after all) and that the server has not placed: hidden
    // meanwhile. None when nothing is set aside.
    std::set<std::int64_t> sharesHiddenUntilSetAsideTaken() const;
    // The identifiers of the lost shares' originals, which the content opened may not have handed
    // out (their creation was lost with the share): no element made meanwhile may take one, or
    // the judgement would take that element for the original.
    void reserveIdsOfLostOriginals();
    // Those whose original the user changed meanwhile, seeing it once, in the vault (its change
    // waits in the vault's queue): true where deleted.
    std::map<std::int64_t, bool> unjudgedSharesOfChangedOriginals() const;
    // A share said lost or forgotten whose shared vault holds what the vault no longer does (the
    // credential's creation was lost with it, or the shared copy was edited since): taken back, it
    // would lose that. It stands instead, in place of the vault's original and where that stands
    // (without one, where the share was to stand).
    void letShareStand(std::int64_t sharedVaultId, const ProSharedVault& sharedVault);
    // The shares to place (pro_unsent_changes.cpp). The file holds the numbers of the shared vaults
    // of m_sharesToPlace while only memory keeps the vault's queue, and of m_sharesLostAtLock, and
    // nothing else of the vault: a quit or a kill forgets no share whose placement the server has
    // not taken. Its ids join m_sharesLostAtLock when it is first read; a share whose placement was
    // uploaded since is forgotten. A file that cannot be read or written is reported: the shares
    // stay known to memory.
    QCoro::Task<void> readSharesToPlace();
    // Answers the disk's refusal of the file, when it refused it.
    QCoro::Task<std::optional<std::exception_ptr>> keepSharesToPlace();
    // Whether an un-share's copy that an upload may carry is not paired in the file yet, and
    // edited since, would not be found again without the pair.
    bool unsharePairsBehindOnDisk() const;
    // A deactivation drops the changes this device kept, the placements of its shares with them:
    // where those shares were to stand is forgotten too, in memory and in the file, so that a share
    // the drop lost stands as the server holds it (or where its original stands, when it was shared
    // from there), never where changes told dropped would have put it.
    QCoro::Task<void> forgetWhereSharesWereToStand();
    // An edit queued for the vault's original of a share not judged yet, and the same edit for
    // the credential of its shared vault.
    struct CarriedEdit {
        VornalisEvent queued;
        std::int64_t sharedVaultId = 0;
        VornalisEvent carried;
    };
    // The edits in `queue` of such originals that the server's content `fresh` no longer holds,
    // their shared vault placed there (an upload whose answer was lost made the share): replayed
    // on the vault, they would land on nothing.
    // A move of such an original is carried as its shared vault's placement in that folder, which
    // stays in the vault's queue.
    std::vector<CarriedEdit> editsForStandingShares(const RawProVaultContent& fresh,
                                                    const QList<VornalisEvent>& queue) const;
    // `queue` without the edits carried, each move in its place as the placement it became.
    static QList<VornalisEvent> withEditsCarried(QList<VornalisEvent> queue, const std::vector<CarriedEdit>& edits);
    void giveToSharedVaults(const std::vector<CarriedEdit>& edits);
    // Whether a creation in the vault's queue makes the element `id`.
    bool createdByQueue(const QString& id) const;
    // The identifier under which the server may hold the un-share's copy `id`: its own once its
    // creation left the queue, the one an upload whose answer never came gave it; none while no
    // upload carried it (or several did, under different ones).
    std::optional<QString> copyTheServerMayHold(const QString& id) const;
    // The vault's queue's last placement of the shared vault in a folder; none when it holds none.
    const SharedVaultMoveToFolder* queuedPlacement(std::int64_t sharedVaultId) const;
    // Element operation steps (pro_vault_events_methods.cpp).
    enum class MovedKind { internetAccount, secureCode, connectorAccount };
    // The shared vault an identifier lives in; std::logic_error for one that is not open.
    std::shared_ptr<ProSharedVault> requireSharedVault(const QString& elementId) const;
    // The event for the vault's queue, or for the element's shared vault. `build` takes the
    // identifier inside that vault.
    using EventBuilder = std::function<VornalisEvent(const QString& innerId)>;
    void routeEvent(const QString& elementId, const EventBuilder& build);
    // routeEvent, then the space that holds the element pushed as a change (pushChangesOf).
    QCoro::Task<ChangeFate> routeEventAndPush(QString elementId, EventBuilder build);
    // The push of the space that holds the element as a change (pushingChange).
    QCoro::Task<ChangeFate> pushChangesOf(QString elementId);
    // The identifier inside its shared vault, or the identifier itself in the vault.
    static QString innerId(const QString& elementId);
    // Whether both identifiers lie in one space: the vault, or one shared vault.
    static bool inOneSpace(const QString& first, const QString& second);
    // The push of a move of `elementId` below `newParentID`: that space's, or both spaces' for a move
    // across them (pushMove).
    QCoro::Task<ChangeFate> pushMoveOf(QString elementId, QString newParentID);
    // The push that follows a change made on this device (queued, and shown by the caller): the
    // change is the operation's outcome, and waits in the queue until a push succeeds. It answers
    // what became of the change: sent, or kept with what stopped the push (the server out of reach,
    // its refusal). A revocation of this device or a lock, which left nothing of it, is thrown.
    // Where the outcome is read, it also says a refusal that took an un-share back and that
    // nothing said yet.
    QCoro::Task<ChangeFate> pushingChange(std::function<QCoro::Task<void>()> push, bool outcomeRead = true);
    // The push of the space that holds the element: its shared vault, or the vault itself.
    QCoro::Task<void> pushSpaceOf(QString elementId);
    // The pushes of a move across vaults: the space receiving the copy, then the source's.
    QCoro::Task<void> pushMove(QString targetParentId, QString sourceId);
    // Rebuilds the state, then rethrows `failure` (when there is one).
    void rebuildThenRethrow(std::exception_ptr failure);
    // Awaits the step, then rebuilds the state, also when the step failed.
    QCoro::Task<ChangeFate> rebuiltAfter(QCoro::Task<ChangeFate> step);
    QCoro::Task<ChangeFate> routeEventAndPushThenRebuild(QString elementId, EventBuilder build);
    // Runs `queue`, then (with `withStateRebuild`) rebuilds the state, also after a failure.
    void rebuiltAfterQueuing(const std::function<void()>& queue, bool withStateRebuild);
    // The partner's deletion of the account and its data (see deleteConnectorAccount).
    QCoro::Task<void> deleteAtPartner(ConnectorAccountState account);
    void queueWithLockCheck(VornalisEvent event);
    // A copy of the element (from the published state) as a creation event with `newId` under
    // `parentID`; std::logic_error when the state does not hold it.
    VornalisEvent copyAsCreation(MovedKind kind, const QString& sourceId, const QString& newId,
                                 const QString& parentID) const;
    // The events of a move (see moveInternetAccount), queued only.
    void queueCredentialMove(MovedKind kind, const QString& id, const QString& newParentID);
    QCoro::Task<ChangeFate> moveCredential(MovedKind kind, QString id, QString newParentID);
    void queueMoveCredential(MovedKind kind, const QString& id, const QString& newParentID, bool withStateRebuild);
    void removeMovedSource(MovedKind kind, const QString& id);
    void requireOnline() const;
    // Folder operation steps (pro_folder_methods.cpp).
    // The folder's content, then the folder, queued for deletion (connector accounts at their
    // partner with `deleteAtPartner`).
    QCoro::Task<void> queueFolderDeletion(QString folderId, bool deleteAtPartner);
    QCoro::Task<void> queueFolderContentDeletion(QString folderId, bool deleteAtPartner);
    // The events of a folder's move (see moveFolder), queued only.
    QCoro::Task<void> queueFolderMove(QString folderId, QString newParentID);
    // Moves the folder's direct children under `newFolderId` (nothing pushed, no rebuild).
    QCoro::Task<void> queueFolderChildrenMove(QString folderId, QString newFolderId);
    // Copies the folder's direct children into the shared vault under `innerParentID`, sub-folders
    // with their content; nothing synchronised.
    void copyFolderChildrenIntoSharedVault(std::int64_t sharedVaultId, const QString& folderId,
                                           const QString& innerParentID);
    QString folderNameInState(const QString& folderId) const;

    // Applies the queued changes to the content, to show them before a push has taken them.
    void showPendingChanges();
    // Removes events from the queue: the ones applied and uploaded, or poison ones.
    void removeFromQueue(const QList<VornalisEvent>& events);

    ProVaultPublicDescription m_description;
    std::shared_ptr<RawProVaultContent> m_content;
    QList<VornalisEvent> m_pendingEvents;
    // What the vault's uploads whose answer never came created, for the queue's creations.
    UnansweredUploads m_unansweredUploads;
    SharedVaultMap m_sharedVaultOrchestrators;
    // The shared vaults un-shares emptied, hidden until the server deletes them.
    SharedVaultMap m_sharedVaultsBeingDeleted;
    // The refusals that took un-shares back, for the un-share that waits for its own
    // (takeUnshareRefusal); and the first that nothing said yet, kept across a lock.
    std::map<std::int64_t, std::exception_ptr> m_unshareRefusals;
    std::exception_ptr m_unshareRefusalUnsaid;
    // The identifier in the vault of each un-share's copy, by the shared vault it emptied.
    std::map<std::int64_t, QString> m_unshareCopies;
    // The credential each un-share's shared vault held on the server when it was emptied (what an
    // earlier attempt at the same un-share copied; see copiesOfEarlierUnsharesIn).
    std::map<std::int64_t, SharedCredentialDTO> m_unsharedAsOnServer;
    // The shared vaults of un-shares another device took back since (noteUnsharesUndoneElsewhere).
    std::set<std::int64_t> m_unsharesUndoneElsewhere;
    // The copies (their creations) of credentials moved from the vault into a shared vault, by
    // shared vault. The source's removal waits in the vault's queue: the vault is uploaded without
    // the credential only once the copy is on the server, or a share cut then lost at a lock or a
    // kill would take the credential with it.
    std::map<std::int64_t, QList<VornalisEvent>> m_copiesAwaited;
    // The shared vaults made to share a credential since the last lock (see rememberShareToPlace),
    // and those whose placement a lock, a quit or a kill lost: kept across locks, until an unlock
    // finds them placed or gone. What the file of shares to place holds, once read.
    std::set<std::int64_t> m_sharesToPlace;
    std::set<std::int64_t> m_sharesLostAtLock;
    // Of those, the shares of an un-share's copy lost at the same lock, with the shared vault the
    // un-share emptied: both hold the one credential (see sharesSupersededByReshares).
    std::map<std::int64_t, std::int64_t> m_resharesLostAtLock;
    // Each share of an un-share's copy made while that un-share waits in the vault's queue, with
    // the shared vault the un-share emptied, kept in the shares file as soon as the share is made:
    // a quit or a kill that loses both would otherwise leave both shared vaults with the one
    // credential, and nothing to pair them. Kept while the share waits for its placement or is lost.
    std::map<std::int64_t, std::int64_t> m_reshares;
    // The shared vaults emptied by an un-share whose copy, already on the server, was shared again
    // while their deletion waited: the copy leaves the vault with that share, so finding the copy
    // gone from the vault says the un-share was made, not that it never reached the server. Kept
    // (in the shares file too) while the deletion waits, while an un-share an earlier session left
    // half done waits for its judgement, and while a shared vault the user no longer manages still
    // holds its copy on the server.
    std::set<std::int64_t> m_unsharesSharedAgain;
    // Of those, the shares taken back (their shared vault deleted, or giving up its copy: see
    // giveUpCopyOfLostShare), kept with m_sharesLostAtLock: only memory holds that deletion or that
    // copy's removal until it is sent, and a share judged taken back never stands at a later
    // judgement.
    std::set<std::int64_t> m_sharesTakenBack;
    // The un-shares' copies (as m_unshareCopies) kept across locks and in the shares file, once
    // their identifier is the server's: a copy whose creation a lock loses is forgotten with it.
    // Either side may be edited since, so the copy is paired with its shared vault by identifier.
    std::map<std::int64_t, QString> m_keptUnshareCopies;
    // For each share to place (or lost), the credential of the vault it takes out, and the folder
    // its shared vault was to stand in; kept with m_sharesToPlace and m_sharesLostAtLock.
    std::map<std::int64_t, QString> m_shareOriginals;
    std::map<std::int64_t, QString> m_sharePlacements;
    // The folders of m_sharePlacements a deactivation dropped: the share was made there, which
    // changes told dropped may have moved its original to (see letShareStand).
    std::map<std::int64_t, QString> m_droppedPlacements;
    // The highest element identifier an upload may have carried to the server, kept (in the shares
    // file too) until a content opened holds it: an upload whose answer was lost may have left an
    // element under it that the offline copy, older, does not hold. Given out again from that copy,
    // it would name two elements, and an un-share's copy paired by it would be taken for another.
    std::int64_t m_idsHandedOut = 0;
    // What the shares file holds, once read.
    std::optional<SharesFile> m_sharesOnDisk;
    AsyncMutex m_sharesFileMutex;
    ValueNotifier<QMap<std::int64_t, int>> m_recipientCounts;
    std::shared_ptr<VornalisProApi> m_proApi;
    std::optional<QString> m_lastUpdatedAt;
    bool m_allowedToExport = false;
    std::optional<bool> m_allowedOffline;
    QMap<QString, int> m_passwordOccurrences;
    AsyncMutex m_synchroMutex;
    std::uint64_t m_lockEpoch = 0;
    std::shared_ptr<const PasswordKey> m_contentKey;
    bool m_passwordBackupsPending = false;
    // Opened from the offline copy, and half-done shares not judged on the server's content yet.
    bool m_halfDoneSharesUnjudged = false;
    // Meanwhile, the shared vaults of those shares and un-shares whose credential the vault holds
    // too: not shown, so that the credential shows once until they are judged.
    std::set<std::int64_t> m_hiddenUntilJudged;
    // Of the shares not judged yet, those whose original the user changed, as uploads met them
    // (true where deleted): the judgement takes them back (sharedAsItWas), a deleted one even where
    // the server placed it.
    std::map<std::int64_t, bool> m_originalsChangedUnjudged;
    // Of the lost shares, those whose original the queue changed while they were not judged, kept
    // across locks and in the shares file while they are lost: the unlock that judges them finds
    // those changes in the kept queue again, and they stand over the share as in the session that
    // made them. Changes dropped since (a lock that loses them, a deactivation) change nothing.
    std::set<std::int64_t> m_originalsChangedWhileLost;
    ProUnsentChangesStore m_unsent;
};

// The organisation orchestrator registered under the index; std::logic_error when there is none.
std::shared_ptr<ProVaultOrchestrator> requireProVault(std::int64_t vaultIndex);

} // namespace vornalis
