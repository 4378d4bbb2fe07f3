#pragma once
// One personal shared vault on this device: its own event log, encrypted with its own key, that
// the personal vaults of several users hold in common on the personal server. The parent personal
// vault owns it (its map of shared vaults, keyed by the element id of the "createSharedVault"
// event); every request is made with the parent vault's credentials, copied at construction.
//
// The operations are grouped by topic, each group defined in its own source file:
//   perso_shared_vault_orchestrator.cpp  construction, the local copy, members and owners, ids
//   perso_shared_vault_sync.cpp          one synchronisation pass with the server, lost access
//   perso_shared_vault_methods.cpp       invitations, removals of members
//
// Passes over one shared vault run one after the other: a pass holds the vault's pass lock from
// its first request to its last, and the operations that queue an event and then synchronise
// hold it across both.
#include "business_logic/business_state/neighbours/shared_vault_services.h"
#include "business_logic/external_models/perso_server_records.h"
#include "business_logic/external_models/perso_vault_content.h"
#include "business_logic/services/helpers/async_mutex.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace vornalis {

class PersoSharedVaultOrchestrator : public PersoSharedVault,
                                     public std::enable_shared_from_this<PersoSharedVaultOrchestrator> {
public:
    // No content, not initialised.
    PersoSharedVaultOrchestrator(std::int64_t index, QString elId, QString serverId, QString secretKey, QString syncID,
                                 QString syncAuthCode, std::int64_t currentDeviceIndex);

    // A new shared vault whose log (a one-element marker when no name is given, the name or "-",
    // the creator as recipient 1) is queued and not yet sent.
    static std::shared_ptr<PersoSharedVaultOrchestrator> create(std::int64_t index, QString syncID,
                                                                QString syncAuthCode, QString elId, QString serverId,
                                                                QString secretKey, std::optional<QString> name,
                                                                QString userName, std::int64_t currentDeviceIndex);

    // Loads the local copy: none gives an empty log. A copy that cannot be read (no authentication,
    // bad format, broken content, failed read) leaves the shared vault unavailable and is reported;
    // it does not fail, so that the parent vault still opens.
    QCoro::Task<void> initFromFile();
    // Writes the local copy, encrypted with the shared vault key. Writes run one at a time, each
    // taking its snapshot when its turn comes, so that the newest content is written last.
    QCoro::Task<void> persistSharedVault();
    QCoro::Task<void> persist() override { return persistSharedVault(); }
    bool hasQueuedEvents() const override { return m_content && !m_content->eventQueue.isEmpty(); }
    // The write that follows a user's change, between two passes (a pass started earlier must not
    // push changes that this write's failure takes back). A failed write takes the content back to
    // what the copy holds, keeping the element numbers handed out, before any other write takes
    // its snapshot; the failure is counted and thrown.
    QCoro::Task<void> saveChanges() override;
    std::uint64_t refusedWrites() const override { return m_refusedWrites; }
    std::exception_ptr lastRefusal() const override { return m_lastRefusal; }
    // Back to the content the copy holds (as last read or written), the element numbers handed out
    // kept: also for the changes queued with a write of the parent vault that was refused.
    void undoUnwrittenChanges();

    // --- Content ---
    std::vector<VornalisEvent> allSharedVaultEvents() const override;
    std::size_t eventCount() const override;
    // Appends to the queue; nothing is written or sent.
    void addEvent(VornalisEvent event);
    // "<my recipient index>_<device index>_<n>", counted in this device's copy.
    QString nextSharedElementID();
    bool isInitialized() const { return m_isInitialized; }
    // False once the local copy was found unreadable: the shared vault then shows nothing and every
    // operation on it fails with SharedVaultUnavailableException.
    bool isAvailable() const { return !m_unavailable; }
    const RawPersoSharedVaultContent* content() const { return m_content.get(); }

    // --- Members and owners ---
    bool isOwner() const override;
    bool isRecipientOwner(std::int64_t idx) const;
    void refreshVaultRecipientList();
    const QList<PersoSharedVaultRecipient>& recipients() const { return m_recipients; }
    const QList<std::int64_t>& ownerIndexes() const { return m_ownerIndexes; }
    std::optional<std::int64_t> myRecipientIndex() const { return m_myRecipientIndex; }

    const QString& elId() const { return m_elId; }
    const QString& serverId() const { return m_serverId; }
    const QString& secretKey() const { return m_secretKey; }
    std::int64_t index() const { return m_index; }

    // Tells the server that the shared vault is gone for this vault (only while a local copy
    // exists), then deletes the copy. Never fails: failures are reported, and the copy stays so
    // that a later synchronisation tries again.
    static QCoro::Task<void> cleanUpRemovedSharedVault(std::int64_t index, QString elId, QString syncID,
                                                       QString syncAuthCode, std::int64_t currentDeviceIndex,
                                                       QString serverId);
    QCoro::Task<void> cleanUpForRemoval();

    // --- PersoSharedVaultSync ---
    // One pass: pull, merge, push the queue and the events other devices miss, store the indexes,
    // save, report the position. True when the server said the shared vault is gone for this user
    // (the parent then holds a "dropSharedVault" in its queue); every other failure is reported
    // and thrown.
    QCoro::Task<bool> synchronizeSharedVault();
    static QCoro::Task<void> onSharedVaultRevoked(std::int64_t index, QString elId, QString syncID,
                                                  QString syncAuthCode, std::int64_t currentDeviceIndex,
                                                  QString serverId);

    // --- PersoSharedVaultMethods ---
    // Adds the contact as the next recipient and hands it the key through a contact message. When
    // the message or the invitation request fails, the recipient event is taken back out of the
    // queue (it was never sent) and the failure is thrown: no member is listed who never got the
    // key.
    QCoro::Task<void> inviteTrustedContactToShareVaultWithSync(QString relationshipId, QString contactServerVaultId,
                                                               QString contactName, QString relationshipSecretKey);
    // One more than the highest index ever given (removed members count).
    std::int64_t nextRecipientIndex() const;
    // Queues the change and pushes it in one pass, under the pass lock. When the pass fails before
    // the change was sent, the change leaves the queue and the copy again and the failure is
    // thrown: nothing of it is kept, so that a failure said is no change made later and doing it
    // again makes it once. Once sent, it is made, whatever failed after (reported by the pass).
    QCoro::Task<void> pushEventWithSync(VornalisEvent event);
    // The member's removal pushed as above, then the member's access withdrawn on the server.
    QCoro::Task<void> removeRecipientWithSync(std::int64_t idx);
    // Asks the server to remove every other member, then this user; queues nothing.
    QCoro::Task<void> removeAllRecipients();

private:
    void requireContent() const;
    QCoro::Task<void> persistUnderLock();
    QCoro::Task<bool> synchronizeUnderLock();
    QCoro::Task<void> pushUnderLock(VornalisEvent event);
    QCoro::Task<void> passSteps(std::shared_ptr<RawPersoSharedVaultContent> content);

    std::shared_ptr<RawPersoSharedVaultContent> m_content;
    QList<PersoSharedVaultRecipient> m_recipients;
    QList<std::int64_t> m_ownerIndexes; // insertion-ordered set
    bool m_isInitialized = false;
    bool m_unavailable = false;
    std::optional<std::int64_t> m_myRecipientIndex;
    QString m_secretKey;
    QString m_serverId;
    QString m_elId;
    std::int64_t m_index = 0;
    QString m_syncID;
    QString m_syncAuthCode;
    std::int64_t m_currentDeviceIndex = 0;
    AsyncMutex m_passMutex;
    // Held from the snapshot of a write of the copy until it is on disk.
    AsyncMutex m_fileWriteMutex;
    // What the copy holds: as last read or written (nothing yet for a new shared vault).
    std::shared_ptr<const RawPersoSharedVaultContent> m_fileContent;
    std::uint64_t m_refusedWrites = 0;
    std::exception_ptr m_lastRefusal;
};

} // namespace vornalis
