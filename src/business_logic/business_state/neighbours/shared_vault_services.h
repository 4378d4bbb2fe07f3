#pragma once
// What the personal vault engine needs from the shared vaults and trusted contacts: the personal
// shared vaults a vault holds (their logs feed the fold), the trusted contacts rebuilt from the log,
// and the calls a synchronisation makes on them. The shared-vault and trusted-contact subsystem
// implements SharedVaultServices; NoSharedVaultServices is the behaviour of a vault that has no
// shared vault and no contact (nothing is loaded, pulled or sent).
#include "business_logic/external_models/vornalis_event.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vornalis {

class PersoVaultOrchestrator;

// One personal shared vault as its parent vault sees it.
class PersoSharedVault {
public:
    virtual ~PersoSharedVault() = default;
    // Indexed events in ascending index, then queued events in queue order.
    virtual std::vector<VornalisEvent> allSharedVaultEvents() const = 0;
    // How many events the log holds, indexed or queued (an event the server indexes stays counted
    // once).
    virtual std::size_t eventCount() const { return allSharedVaultEvents().size(); }
    // Whether this user owns the shared vault (false when not a recipient of it).
    virtual bool isOwner() const = 0;
    // Appends the event to the shared vault's queue of unsent events; neither sends nor writes.
    virtual void addEvent(VornalisEvent event);
    // Hands out the identifier of a new element of the shared vault, "<recipient>_<device>_<n>";
    // used up even when the operation that asked for it fails.
    virtual QString nextSharedElementID();
    // Writes the shared vault's copy file here, its queue of unsent events included.
    virtual QCoro::Task<void> persist();
    // Whether events wait in the queue to be sent.
    virtual bool hasQueuedEvents() const { return false; }
    // Writes the copy file for changes the user made (see PersoVaultOrchestrator::saveChanges). When
    // the write fails, the shared vault goes back to what its copy file holds, so that nothing of the
    // refused changes is shown, sent or written later; the refusal is counted and thrown.
    virtual QCoro::Task<void> saveChanges() { return persist(); }
    // How many writes of saveChanges failed, and the last failure.
    virtual std::uint64_t refusedWrites() const { return 0; }
    virtual std::exception_ptr lastRefusal() const { return nullptr; }
};

// A trusted contact as rebuilt from the personal log.
struct TrustedContactCache {
    QString contactRelationshipId;
    QString name;
    QString contactSecretKey; // standard Base64 of the key shared with the contact
    std::optional<QString> serverId;
    bool hasDataBackup = false; // the contact holds a data backup of this user
    bool hasPasswordBackup = false; // the contact holds a backup of this user's master password

    bool operator==(const TrustedContactCache&) const = default;
};

// Failures that an operation met without stopping; each holds a VornalisException.
using NonFatalErrors = std::vector<std::exception_ptr>;

class SharedVaultServices {
public:
    virtual ~SharedVaultServices() = default;

    // Rebuilds the vault's trusted contacts from its log (indexed events, then queued ones).
    virtual void refreshTrustedContactList(PersoVaultOrchestrator& vault) = 0;
    // Creates, updates and removes the vault's shared vault entries from its log, then loads the
    // copy file of each one not loaded yet.
    virtual QCoro::Task<void> refreshSharedVaultList(std::shared_ptr<PersoVaultOrchestrator> vault) = 0;
    // Removes what is left of the shared vaults the log dropped.
    virtual QCoro::Task<void> cleanUpRemovedSharedVaults(std::shared_ptr<PersoVaultOrchestrator> vault) = 0;
    // Reads and applies the messages one contact sent; answers whether events were queued and a
    // failure that did not stop it.
    virtual QCoro::Task<std::pair<bool, std::exception_ptr>>
    pullTrustedContactEvents(std::shared_ptr<PersoVaultOrchestrator> vault, QString relationshipId) = 0;
    // One synchronisation of a personal shared vault with the personal server.
    virtual QCoro::Task<bool> synchronizeSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                     std::shared_ptr<PersoSharedVault> sharedVault) = 0;
    // Sends the contact the key that opens this user's master-password backup.
    virtual QCoro::Task<void> forceRefreshPasswordBackupOnContactsSide(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                                       QString passwordBackupKey,
                                                                       QString relationshipId,
                                                                       QString contactSecretKey) = 0;
    // Entrusts the contact with a fresh data backup of the vault.
    virtual QCoro::Task<void> createDataBackupWithContact(std::shared_ptr<PersoVaultOrchestrator> vault,
                                                          QString relationshipId, QString contactSecretKey) = 0;
    // Registers a new personal shared vault named `name` (the user shown to its other members as
    // `userName`), queues its creation in the vault's log, loads it and synchronises it once; the
    // caller synchronises the vault afterwards. Answers the shared vault's element id.
    virtual QCoro::Task<QString> createSharedVault(std::shared_ptr<PersoVaultOrchestrator> vault, QString name,
                                                   QString userName);
    // The names of the vault's devices whose master password differs from the one in use here;
    // empty while the vault is locked (and while no backup subsystem tells).
    virtual QStringList getDevicesHavingOtherMasterPassword(const PersoVaultOrchestrator&) const { return {}; }
};

class NoSharedVaultServices : public SharedVaultServices {
public:
    void refreshTrustedContactList(PersoVaultOrchestrator&) override {}
    QCoro::Task<void> refreshSharedVaultList(std::shared_ptr<PersoVaultOrchestrator>) override { co_return; }
    QCoro::Task<void> cleanUpRemovedSharedVaults(std::shared_ptr<PersoVaultOrchestrator>) override { co_return; }
    QCoro::Task<std::pair<bool, std::exception_ptr>> pullTrustedContactEvents(std::shared_ptr<PersoVaultOrchestrator>,
                                                                              QString) override
    {
        co_return std::pair<bool, std::exception_ptr>{false, nullptr};
    }
    QCoro::Task<bool> synchronizeSharedVault(std::shared_ptr<PersoVaultOrchestrator>,
                                             std::shared_ptr<PersoSharedVault>) override
    {
        co_return false;
    }
    QCoro::Task<void> forceRefreshPasswordBackupOnContactsSide(std::shared_ptr<PersoVaultOrchestrator>, QString,
                                                               QString, QString) override
    {
        co_return;
    }
    QCoro::Task<void> createDataBackupWithContact(std::shared_ptr<PersoVaultOrchestrator>, QString, QString) override
    {
        co_return;
    }
};

SharedVaultServices& sharedVaultServices();
void installSharedVaultServices(std::shared_ptr<SharedVaultServices> services);

} // namespace vornalis
