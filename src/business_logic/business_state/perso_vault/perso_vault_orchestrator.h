#pragma once
// The engine of one personal vault: an observable holder of its state (locked, or unlocked with
// its element lists folded from the event log). It owns the decrypted content while the vault is
// open, the master password in memory, the vault's personal shared vaults and trusted contacts.
//
// The operations are grouped by topic, each group defined in its own source file:
//   perso_vault_orchestrator.cpp   construction, publishing, the vault file, locking, queries
//   perso_vault_create_method.cpp  creation, copy from pairing data, restoration
//   perso_synchro_methods.cpp      device and full synchronisation
//   auth_methods.cpp               opening the vault file with a password; the master password
//   biometry_methods.cpp           the master password kept behind biometrics
//   pairing_methods.cpp            one-time transfers, the device pairing payload
//   account_password_methods.cpp   password counts and history of internet accounts
//   perso_vault_devices.cpp        the vault's devices: statuses, this device, revocation
//   perso_import_export_methods.cpp  what the import adds and the export reads
//   perso_event_methods.cpp        creating, editing and deleting elements
//   perso_move_methods.cpp         moves across folders and spaces, folder deletion and sharing
//
// Everything runs on the UI event loop. Asynchronous operations keep the orchestrator alive while
// they run and stop with an error when the vault was locked (its content dropped or replaced)
// during one of their waits.
#include "business_logic/business_state/neighbours/autolocked_vault.h"
#include "business_logic/business_state/neighbours/change_fate.h"
#include "business_logic/business_state/neighbours/shared_vault_services.h"
#include "business_logic/business_state/perso_vault/perso_vault_state.h"
#include "business_logic/external_models/credential_records.h"
#include "business_logic/external_models/perso_vault_content.h"
#include "business_logic/external_models/vault_list.h"
#include "business_logic/services/helpers/async_mutex.h"
#include "business_logic/services/helpers/value_notifier.h"
#include "business_logic/services/import_export/import_records.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vornalis {

class PasswordKey;
struct DevicePairingDataToTransfer;
struct DataBackupToRestore;
struct ExportStructure;
enum class ImportType;
struct DeviceStatus;

using PersoVaultStatePtr = std::shared_ptr<const PersoVaultState>;

// The master password of a vault whose user set none (a build setting, four decimal digits).
const QString& defaultMasterPassword();

class PersoVaultOrchestrator : public ValueNotifier<PersoVaultStatePtr>,
                               public AutolockedVault,
                               public std::enable_shared_from_this<PersoVaultOrchestrator> {
    // The trusted-contact and backup method groups (their own folder) work on the content, the
    // file and the master password.
    friend class TrustedContactMethods;
    friend class PasswordBackupMethods;

public:
    // A locked orchestrator without content.
    static std::shared_ptr<PersoVaultOrchestrator> create(PersoVaultPublicDescription description);
    // The same with a virgin content; it stays locked until the creating operation publishes.
    static std::shared_ptr<PersoVaultOrchestrator> virgin(PersoVaultPublicDescription description);
    ~PersoVaultOrchestrator() override;

    const PersoVaultPublicDescription& description() const { return m_description; }
    std::int64_t vaultIndex() const { return m_description.index; }

    // --- Published state ---
    bool isUnlocked() const;
    // The published unlocked state, or nullptr while locked.
    std::shared_ptr<const PersoVaultStateUnlocked> unlockedState() const;

    // --- Content (absent while locked) ---
    bool hasContent() const { return m_content != nullptr; }
    RawPersoVaultContent* content() { return m_content.get(); }
    const RawPersoVaultContent* content() const { return m_content.get(); }

    // Indexed events in ascending index, then the queue; empty without content.
    std::vector<VornalisEvent> allVaultEvents() const;
    std::vector<VornalisEvent> allSharedVaultEvents(const QString& sharedVaultElementId) const;

    // Folds the logs and publishes the result.
    std::shared_ptr<const PersoVaultStateUnlocked> initWithEvents();

    // Drops the content, the master password, the shared vaults and contacts, and publishes the
    // locked state. Writes nothing and synchronises nothing.
    void lock();
    // Writes the vault file with every queued change when the file does not hold them yet (the
    // program is about to end); nothing for a locked vault.
    QCoro::Task<void> writeQueuedChanges();

    // Appends a creation event to the queue, without synchronisation or publication.
    void addEvent(VornalisEvent event);
    // The next identifier of an element created on this device: "<device index>_<element index>",
    // counted per device so that two devices never hand out the same one. Advances the metadata in
    // memory; the next synchronisation writes it.
    QString nextElementID();
    // Whether an internet account of the unlocked state has the same safe origin (and login and
    // password when given).
    bool hasExistingSameAccount(const QUrl& url, const std::optional<QString>& login,
                                const std::optional<QString>& password) const;
    // The shared vaults this user owns, in map order.
    QStringList getOwnedSharedVaultIds() const;
    // True for a personal element; for a shared one, whether this user owns its shared vault
    // (false when that shared vault is not loaded).
    bool amIOwner(const QString& elementId) const;

    // --- Shared vaults and trusted contacts (filled by their subsystem) ---
    using SharedVaultOrchestratorMap = std::vector<std::pair<QString, std::shared_ptr<PersoSharedVault>>>;
    SharedVaultOrchestratorMap& sharedVaultOrchestrators() { return m_sharedVaultOrchestrators; }
    const SharedVaultOrchestratorMap& sharedVaultOrchestrators() const { return m_sharedVaultOrchestrators; }
    std::vector<TrustedContactCache>& trustedContacts() { return m_trustedContacts; }
    // Folds the logs again, publishes and tells the browser extensions (nothing while locked).
    void refreshFullState() { rebuildFullState(); }
    // Registers the vault on the personal server when it has no sync id yet (and writes the file).
    QCoro::Task<void> ensureServerRegistration();
    bool needsBiometryRefresh() const { return m_needsBiometryRefresh; }
    // For every non-empty password, how many internet accounts of the unlocked state use it.
    const QMap<QString, int>& passwordOccurrences() const;

    // --- PersoVaultCreateMethod ---
    static QCoro::Task<std::shared_ptr<PersoVaultOrchestrator>>
    createViriginVault(PersoVaultPublicDescription description);
    static QCoro::Task<std::shared_ptr<PersoVaultOrchestrator>>
    createPersoVaultFromPairingData(PersoVaultPublicDescription description, DevicePairingDataToTransfer pairingData,
                                    std::optional<QString> masterPassword);
    static QCoro::Task<std::shared_ptr<PersoVaultOrchestrator>>
    restorePersoVault(PersoVaultPublicDescription description, QString syncKey, QString syncAuthCode,
                      DataBackupToRestore dataBackup, QString masterPassword);

    // --- PersoSynchroMethods ---
    // Pull, push, store the indexes, write the file, report the status. Synchronisations of one
    // vault run one after the other, never interleaved.
    QCoro::Task<void> launchDeviceSynchro();
    QCoro::Task<void> launchDeviceSynchroThenRefreshState();
    // Device synchronisation, trusted contacts' messages, shared vaults; answers the failures met
    // with contacts and shared vaults.
    QCoro::Task<NonFatalErrors> launchFullSynchro();
    // The synchronisation that follows changes queued on this device, whose outcome is their local
    // write: everything queued (the shared vaults' queues included) is shown and written to the
    // files first (see saveChanges), and only then synchronised. It answers what became of the
    // changes: sent, or kept in the files with what stopped the sending (the server out of reach,
    // its refusal: the device revoked, the app too old...); a refused write is thrown. `full`: the
    // whole synchronisation; otherwise the device's. Either publishes again only what it brought.
    QCoro::Task<ChangeFate> synchroniseChanges(bool full);
    // Publishes the state that shows the changes queued on this device (nothing when it shows them
    // already), then writes them to the vault file and to the copies of the shared vaults. When a
    // write fails (a full disk, a folder that cannot be written to), the content in memory (the
    // shared vault's, for its copy) goes back to what the file holds, the state shows that again
    // and the failure is thrown: nothing of the refused changes is shown, sent or written later.
    // An operation whose changes another refused write undid while it waited fails with that
    // refusal too.
    QCoro::Task<void> saveChanges();

    // --- AuthMethods ---
    // Opens the vault file with the built-in password (a vault whose user set none).
    QCoro::Task<void> authWithoutPassword();
    // Whether the last authWithoutPassword tried the built-in password on a vault whose settings say
    // it has no password of its own, and the file did not open with it: either the vault's data is
    // damaged or its settings lost the password's mark. The file is left as it is.
    bool builtInPasswordRefused() const { return m_builtInPasswordRefused; }
    QCoro::Task<void> authWithPassword(QString password);
    // A failed opening of a locked vault leaves neither the password tried nor anything decrypted
    // in memory.
    // The master password in memory differs from the built-in one.
    bool hasPassword() const;
    // Compares with the master password in memory, in constant time; false while locked.
    bool checkPassword(const QString& password) const;
    // Sets or changes this device's master password. The contacts' data backups are renewed first;
    // when that fails the change is undone (its event, the has-password setting, the password
    // backup) and PasswordChangeAbortedForBackupError is raised. Then the file is rewritten, the
    // biometric copy follows and the change is synchronised.
    QCoro::Task<ChangeFate> registerPassword(QString newPassword);
    // Back to the built-in password; biometric unlock is turned off.
    QCoro::Task<ChangeFate> removePassword();

    // --- BiometryMethods ---
    // Opens the vault with the master password kept behind biometrics.
    QCoro::Task<void> authenticateWithBiometry(QString promptTitle, QString cancelLabel);
    // Stores the master password in memory as the vault's biometric item.
    QCoro::Task<void> setupAuthenticationWithBiometrics();
    // Removes the biometric item and its set-up flag.
    QCoro::Task<void> setupAuthenticationWithoutBiometrics();
    // True when biometric unlock is set up and a biometric read gives this vault's master password.
    QCoro::Task<bool> checkAuthorizationWithBiometry(QString promptTitle, QString cancelLabel);

    // --- PairingMethods ---
    // The whole content under the vault's master password, deposited as a device-pairing transfer.
    QCoro::Task<PhysicalDataTransferDTO> generateDevicePairingCode();
    // Encrypts the text under two fresh random codes and deposits it on the personal server for a
    // single download, in the name of this vault (which must be registered there). The contacts'
    // hand-backs of backups send their texts this way too.
    QCoro::Task<PhysicalDataTransferDTO> generatePhysicalDataTransferDTO(QString text, PhysicalDataTransferType type);
    // Opens a pairing payload (DecryptionException when the password does not open it).
    static QCoro::Task<DevicePairingDataToTransfer> decryptPairingDataWithPassword(QString text, QString password);
    static QCoro::Task<DevicePairingDataToTransfer> decryptPairingDataWithDefaultPassword(QString text);

    // --- AccountPasswordMethods ---
    int getPasswordOccurencesCount(const QString& password) const;
    // The non-empty passwords the account was given, oldest first, read from the log of the space
    // that holds it (empty while locked; a shared vault that is not loaded is an error).
    QList<PasswordHistoryEntry> getPasswordEditionHistory(const QString& accountId) const;

    // --- PersoVaultDevices ---
    // One status per device, in the server's order (the vault must be registered there).
    QCoro::Task<QList<DeviceStatus>> getDeviceSyncStatuses();
    // False while locked.
    bool isCurrentDevice(std::int64_t deviceIndex) const;
    // Tells the other devices (an event, written here, then synchronised) and then the server, which
    // refuses the device from then on. When the event could not be written or sent, it is taken
    // back and nothing is asked of the server: the device stays listed and the failure is thrown.
    QCoro::Task<void> revokeDevice(std::int64_t deviceIndex);

    // --- PersoImportExportMethods ---
    // The internet accounts, secure codes and connector accounts this user may export: personal
    // ones, and those of shared vaults the user owns.
    // Adds what the import routine reads from the file to the queue (all of it before the first
    // wait), writes it, then synchronises and rebuilds the state, also when the synchronisation
    // fails; answers what became of the imported elements (see synchroniseChanges). A file that
    // cannot be read fails at once: nothing is synchronised. The report goes to `imported` (when
    // given) as soon as the file is read.
    QCoro::Task<ChangeFate> importDataFromFile(QByteArray bytes, ImportType importType,
                                               std::shared_ptr<ImportReport> imported = nullptr);
    QList<ExportStructure> generateExport() const;
    // --- PersoEventMethods ---
    // Every operation first requires the vault unlocked (VaultLockedException otherwise, nothing
    // done), then hands out its identifier and writes its first event before its first wait, so
    // that operations started one after another queue their events in that order. An identifier
    // "<svElId>/<id>" names an element of that personal shared vault, whose log takes the event.
    // One change, one publication: the published state shows a change when it is saved, before
    // its write to the files and the synchronisation that follow; these publish again only what
    // differs (a refused write takes the change back; the synchronisation brought another device's
    // changes), also when the synchronisation fails.
    //
    // Creations synchronise the space they wrote to; the element is found in the next state.
    QCoro::Task<ChangeFate> createSecureCode(SecureCodeFields code);
    QCoro::Task<ChangeFate> createInternetAccount(InternetAccountFields account);
    // Always at the personal top level.
    QCoro::Task<ChangeFate> createConnectorAccount(ConnectorAccountFields account);
    QCoro::Task<ChangeFate> createFolder(QString name, QString parentId);
    QCoro::Task<ChangeFate> createIban(IbanFields iban);
    // The number is kept as its digits alone.
    QCoro::Task<ChangeFate> createCreditCard(CreditCardFields card);

    // Field edits queue their event and neither synchronise, write nor publish: the caller saves
    // (saveChanges) or synchronises (synchroniseChanges, synchroniseChangesOf) once for the whole
    // form, which shows them once.
    QCoro::Task<void> editSecureCodeName(QString id, QString name);
    QCoro::Task<void> editSecureCodeCode(QString id, QString code);
    QCoro::Task<void> editSecureCodeNote(QString id, std::optional<QString> note);
    QCoro::Task<void> editInternetAccountName(QString id, QString name);
    QCoro::Task<void> editInternetAccountNote(QString id, std::optional<QString> note);
    // An absent TOTP removes it.
    QCoro::Task<void> editInternetAccountTotp(QString id, std::optional<TotpUrlDescriptor> totp);
    QCoro::Task<void> editInternetAccountLogin(QString id, QString login);
    QCoro::Task<void> editInternetAccountPassword(QString id, QString password);
    // Entries that are exactly "https://" are dropped.
    QCoro::Task<void> editInternetAccountUrls(QString id, QStringList urls);
    // The send that follows edits of one element: they are shown and written, and the space that
    // holds the element synchronised; answers what became of them (see synchroniseChanges).
    QCoro::Task<ChangeFate> synchroniseChangesOf(QString elementId);
    // Adds the URL (again if present) and synchronises; does nothing for an empty URL or a locked vault.
    QCoro::Task<ChangeFate> addInternetAccountUrl(QString accountId, QString url);
    QCoro::Task<void> editConnectorAccountName(QString id, QString name);
    QCoro::Task<void> editConnectorAccountNote(QString id, std::optional<QString> note);
    QCoro::Task<void> editConnectorAccountData(QString id, JsonObjectList accountData);
    QCoro::Task<void> editIbanTitle(QString id, QString title);
    QCoro::Task<void> editIbanNumber(QString id, QString number);
    QCoro::Task<void> editIbanHolderName(QString id, QString holderName);
    QCoro::Task<void> editIbanBic(QString id, QString bic);
    QCoro::Task<void> editCreditCardTitle(QString id, QString title);
    // The number is kept as typed.
    QCoro::Task<void> editCreditCardNumber(QString id, QString number);
    QCoro::Task<void> editCreditCardNameOnCard(QString id, QString nameOnCard);
    QCoro::Task<void> editCreditCardExpiryDate(QString id, DateTime expiryDate);
    QCoro::Task<void> editCreditCardCVV(QString id, std::optional<QString> cvv);
    QCoro::Task<void> editCreditCardPostalCode(QString id, QString postalCode);
    // Renames a folder, or the shared vault itself for a shared vault's root; synchronised.
    QCoro::Task<ChangeFate> editFolderName(QString folderId, QString name);

    // Deletions and moves synchronise the spaces they wrote to, then publish. Each "queue..." twin
    // only queues its change (shown at once with `withStateRebuild`), for a caller that makes
    // several and then synchronises once (synchroniseChanges), which answers for them all.
    QCoro::Task<ChangeFate> deleteSecureCode(QString id);
    QCoro::Task<void> queueDeleteSecureCode(QString id, bool withStateRebuild = true);
    QCoro::Task<ChangeFate> deleteInternetAccount(QString id);
    QCoro::Task<void> queueDeleteInternetAccount(QString id, bool withStateRebuild = true);
    // The partner deletes the account and its data first; unless it confirms,
    // CannotDeleteConnectorAccountException and nothing is written.
    QCoro::Task<ChangeFate> deleteConnectorAccount(ConnectorAccountState account);
    QCoro::Task<void> queueDeleteConnectorAccount(ConnectorAccountState account, bool withStateRebuild = true);
    QCoro::Task<ChangeFate> deleteIban(QString id);
    QCoro::Task<ChangeFate> deleteCreditCard(QString id);
    // Places a shared vault (its element id, or any identifier inside it) in a personal folder;
    // MoveSharedVaultInsideSharedVaultException for a folder of a shared vault. Queued alone, it is
    // not shown until the caller's synchronisation.
    QCoro::Task<ChangeFate> moveSharedVaultIntoFolder(QString sharedVaultId, QString folderId);
    QCoro::Task<void> queueMoveSharedVaultIntoFolder(QString sharedVaultId, QString folderId);

    // --- PersoMoveMethods ---
    // A move within one space is one move event; into another space the element is created again
    // there under a new identifier, then removed from its source (a connector account stays at its
    // partner). The walks read the vault as it is when they start.
    QCoro::Task<ChangeFate> moveSecureCode(QString id, QString newParentId);
    QCoro::Task<void> queueMoveSecureCode(QString id, QString newParentId, bool withStateRebuild = true);
    QCoro::Task<ChangeFate> moveInternetAccount(QString id, QString newParentId);
    QCoro::Task<void> queueMoveInternetAccount(QString id, QString newParentId, bool withStateRebuild = true);
    QCoro::Task<ChangeFate> moveConnectorAccount(QString id, QString newParentId);
    QCoro::Task<void> queueMoveConnectorAccount(QString id, QString newParentId, bool withStateRebuild = true);
    // MoveFolderIntoItselfException when the new parent is the folder or lies below it.
    QCoro::Task<ChangeFate> moveFolder(QString folderId, QString newParentId);
    // The folder and everything in it. A personal shared vault placed in it is emptied only when this
    // user owns it; otherwise it is left as it is and put back at the top level.
    QCoro::Task<ChangeFate> deleteFolder(QString folderId);
    // Turns a personal folder into a new personal shared vault in its place. The personal folder is
    // deleted only once the shared vault holds its copy safely (sent, or at least written here).
    QCoro::Task<ChangeFate> makeFolderShared(QString folderId, QString folderName, QString userName, QString parentId);

protected:
    void lockOnAutolock() override { lock(); }

private:
    explicit PersoVaultOrchestrator(PersoVaultPublicDescription description);

    // Publishing. Every publication tells the browser extensions to read the vault again.
    void rebuildFullState();
    // Publishes only when what the vault shows changed since the last publication: before a write
    // (changes an earlier publication may show already), after a refused one, after a
    // synchronisation (that may have brought nothing). Nothing while locked.
    void publishIfChanged();
    std::shared_ptr<const PersoVaultStateUnlocked> foldLogs();
    void publish(std::shared_ptr<const PersoVaultStateUnlocked> state);
    // What the screens read of the vault beside its folded state: its loaded shared vaults, whether
    // this user owns each, the trusted contacts, and how many events each log holds (the owners of a
    // shared vault, a contact's backups... are read from the logs, not from the fold). A log only
    // grows with something new: the events the server indexes stay counted once.
    struct Surroundings {
        std::vector<std::pair<QString, std::shared_ptr<PersoSharedVault>>> sharedVaults;
        std::vector<bool> owned;
        std::vector<std::size_t> sharedEventCounts;
        std::size_t eventCount = 0;
        std::vector<TrustedContactCache> trustedContacts;
        bool operator==(const Surroundings&) const = default;
    };
    Surroundings surroundings() const;
    Surroundings m_publishedSurroundings;
    // Element operations.
    std::shared_ptr<const PersoVaultStateUnlocked> requireUnlocked() const;
    // The vault as its logs hold it now, changes not published yet included (a form's field edits
    // before their save): what an operation that reads the vault builds its events from.
    std::shared_ptr<const PersoVaultStateUnlocked> requireCurrentState();
    std::shared_ptr<PersoSharedVault> loadedSharedVault(const QString& sharedVaultElementId) const;
    // A new element identifier in a space: the personal log (an empty space) or a shared vault.
    QString newElementIdIn(const QString& space);
    // Queues the event in the space, without synchronisation.
    void writeEvent(const QString& space, VornalisEvent event);
    // The space's synchronisation after a change queued in it (see synchroniseChanges); `showChanges`
    // as for keepingChangesThrough.
    QCoro::Task<ChangeFate> synchroniseSpace(QString space, bool showChanges);
    // Writes the queued changes (as saveChanges, publishing them first when `showChanges`), then
    // starts and awaits the synchronisation; a failure of it writes every queue to the files and is
    // answered as the fate of changes kept here. The synchronisation is started
    // only once the changes are written: a refused write must leave nothing on the server that
    // would bring the changes back. A step of a larger operation does not show its changes on its
    // own.
    QCoro::Task<ChangeFate> keepingChangesThrough(std::function<QCoro::Task<void>()> startSync, bool showChanges);
    // saveChanges without the publication.
    QCoro::Task<void> writeChanges();
    QCoro::Task<void> persistWithSharedVaultQueues();
    // Each shared vault with the count of its refused writes.
    using SharedVaultRefusals = std::vector<std::pair<std::shared_ptr<PersoSharedVault>, std::uint64_t>>;
    // saveChanges, counting from `refusalsBefore` (the vault file's) and `sharedRefusalsBefore`
    // (the shared vaults' copies) the refused writes that undid changes meanwhile.
    QCoro::Task<void> saveChangesSince(std::uint64_t refusalsBefore, SharedVaultRefusals sharedRefusalsBefore);
    // Back to what the file holds (the content as last read or written).
    void undoUnwrittenChanges();
    // Awaits the step, then publishes what it changed, also when the step failed.
    QCoro::Task<ChangeFate> publishingAfter(QCoro::Task<ChangeFate> step);
    void queueIn(const QString& space, VornalisEvent event, bool withStateRebuild);
    QCoro::Task<ChangeFate> writeAndSynchronise(QString space, VornalisEvent event, bool withStateRebuild);
    // The partner's deletion of the account and its data (see deleteConnectorAccount).
    QCoro::Task<void> deleteAtPartner(ConnectorAccountState account, bool withStateRebuild);
    static VornalisEvent sharedVaultPlacement(const QString& sharedVaultId, const QString& folderId);
    // Moves, folder deletion and sharing; the walks read `state`, the vault as it was when the
    // operation started. The "queue..." steps only queue.
    using UnlockedStatePtr = std::shared_ptr<const PersoVaultStateUnlocked>;
    QCoro::Task<ChangeFate> moveCredential(CredentialKind kind, QString id, QString newParentId);
    void queueMoveCredential(CredentialKind kind, const QString& id, const QString& newParentId, bool withStateRebuild);
    QCoro::Task<ChangeFate> moveCredentialSteps(UnlockedStatePtr state, CredentialKind kind, QString id,
                                                QString newParentId);
    void queueCredentialMove(const PersoVaultStateUnlocked& state, CredentialKind kind, const QString& id,
                             const QString& newParentId);
    QCoro::Task<ChangeFate> moveFolderSteps(UnlockedStatePtr state, QString folderId, QString newParentId);
    void queueFolderMove(const PersoVaultStateUnlocked& state, const QString& folderId, const QString& newParentId);
    // The folder again below `newParentId`, in another space, with its content moved into it; the
    // folder itself stays in its source.
    void queueFolderCopy(const PersoVaultStateUnlocked& state, const QString& folderId, const QString& newParentId);
    // Deletes what the folder holds, sub-folders included, without synchronisation; the folder stays.
    QCoro::Task<void> deleteFolderContent(UnlockedStatePtr state, QString folderId, bool keepConnectorAccounts);
    void copyFolderContentIntoSharedVault(const PersoVaultStateUnlocked& state, const QString& sharedVaultId,
                                          const QString& sourceFolderId, const QString& targetParentId);
    QCoro::Task<ChangeFate> makeFolderSharedSteps(UnlockedStatePtr state, QString folderId, QString folderName,
                                                  QString userName, QString parentId);
    void onAccountListUpdate();

    // The vault file. Writes only when the file would change: the content, the password or the
    // password backup differ from what the file was last read or written with. Writes of the file
    // run one at a time, each taking its snapshot once the previous one is written, so that the
    // newest content is the one written last.
    // `undoWhenRefused`: a failed write also takes the content back to what the file holds (see
    // saveChanges), before any other write may take its snapshot.
    QCoro::Task<void> persist(bool undoWhenRefused = false);
    QCoro::Task<void> persistUnderLock();
    // Keys for the next writes of the file, each with a salt of its own and taken by one write, as
    // a key derived at the write is. Derived ahead where little is in memory: an import derives
    // those of its write and of the synchronisation's before its rows are read, so that neither
    // takes the derivation's 64 MiB on top of thousands of new elements. They are for the password
    // they were derived from, and go with a lock.
    struct PreparedWriteKey {
        QString masterPassword;
        std::shared_ptr<const PasswordKey> key;
    };
    std::vector<PreparedWriteKey> m_preparedWriteKeys;
    QCoro::Task<void> prepareWriteKeys(int count);
    std::shared_ptr<const PasswordKey> takePreparedWriteKey(const QString& masterPassword);
    // A content as the file holds it. The events are shared with the content (so they mostly
    // compare by identity) and the numbered ones kept in one flat list: a copy of the content's
    // map would make a node for each of tens of thousands of events at every opening.
    struct WrittenContent {
        std::vector<std::pair<std::int64_t, VornalisEvent>> eventList;
        QList<VornalisEvent> eventQueue;
        PersoVaultMetadata metadata;
        static WrittenContent of(const RawPersoVaultContent& content);
        bool sameAs(const RawPersoVaultContent& content) const;
    };
    struct FileState {
        std::shared_ptr<const WrittenContent> content;
        QString masterPassword;
        QString encryptedMasterPasswordBackup;
    };
    // What the file holds, for the vault opened now; nothing when unknown (always write then).
    std::optional<FileState> m_fileState;
    void rememberFileState(std::shared_ptr<const WrittenContent> content, const QString& masterPassword,
                           const QString& backup);

    // Creation helpers.
    static QCoro::Task<std::shared_ptr<PersoVaultOrchestrator>> buildUnlocked(PersoVaultPublicDescription description,
                                                                              RawPersoVaultContent content,
                                                                              QString masterPassword,
                                                                              QByteArray passwordBackupKey);

    // Synchronisation steps.
    QCoro::Task<void> deviceSynchroUnderLock();
    QCoro::Task<void> ensureVaultServerRegistration(std::shared_ptr<RawPersoVaultContent> content);
    QCoro::Task<void> forceUpdateBackupsIfNeeded(std::shared_ptr<RawPersoVaultContent> content);
    QString getLastPasswordBackupKey() const;
    // Throws when the content was dropped or replaced since `expected` was taken.
    void requireSameContent(const std::shared_ptr<RawPersoVaultContent>& expected) const;

    // Opening the file.
    // The decrypted content goes as UTF-8 bytes from the decryption to a parse on a worker; the parsed
    // tree (or the parse failure) is read into events on the event loop.
    struct ParsedVaultContent;
    static void prepareOpening(ParsedVaultContent& parsed);
    QCoro::Task<std::shared_ptr<ParsedVaultContent>> authenticateWithPassword(QString password);
    QCoro::Task<void> openWithDecryptedContent(std::shared_ptr<ParsedVaultContent> parsed, QString context);
    QCoro::Task<void> unlockWithPassword(QString password, QString context);
    // After a failed opening of a locked vault: drops what it decrypted and the password it tried.
    void wipeFailedUnlock();
    // Line 2 of the file must open, with one of the vault's password-backup keys, to the password
    // the vault was just opened with; a damaged one is rebuilt (with the newest key) and reported,
    // so that it is never written back as it was.
    void checkPasswordBackup();
    // Rewrites the biometric copy after it was found outdated; a failure is reported, not raised.
    QCoro::Task<void> refreshBiometricCopyIfNeeded();
    // Master-password changes.
    struct PasswordChange;
    QCoro::Task<ChangeFate> changeMasterPassword(QString newPassword, bool removal);
    QCoro::Task<void> renewContactsDataBackups();
    void undoPasswordChange(const PasswordChange& change);
    QCoro::Task<void> updateMasterPasswordInKeychain();

    PersoVaultPublicDescription m_description;
    std::shared_ptr<RawPersoVaultContent> m_content;
    QString m_masterPassword;
    bool m_needsBiometryRefresh = false;
    bool m_builtInPasswordRefused = false;
    SharedVaultOrchestratorMap m_sharedVaultOrchestrators;
    std::vector<TrustedContactCache> m_trustedContacts;
    QString m_encryptedMasterPasswordBackup;
    // Counted at the first question, then kept up to date with each new state: an opening does not
    // wait for a sort of every password.
    mutable QMap<QString, int> m_passwordOccurrences;
    mutable QList<InternetAccountState> m_countedAccounts; // the list m_passwordOccurrences was counted from
    mutable bool m_passwordOccurrencesCounted = false;
    AsyncMutex m_synchroMutex;
    // Held from the snapshot of a write of the vault file until it is on disk.
    AsyncMutex m_fileWriteMutex;
    // How many writes were refused and undone since the vault was opened.
    std::uint64_t m_refusedWrites = 0;
    std::exception_ptr m_lastRefusal;
    PersoVaultFolder m_folder;
};

} // namespace vornalis
