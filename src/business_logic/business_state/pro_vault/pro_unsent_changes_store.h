#pragma once
// The changes made to an organisation vault that its server has not taken yet, as this device
// keeps them. While the organisation allows its data on this device, they are kept beside the
// offline copy in a file of their own, encrypted with the vault's key like the copy, so that a
// lock, a quit or a kill does not lose them: the next unlock queues them again and sends them.
// Where the organisation keeps nothing on its devices they live in memory only, and the
// application says so.
//
// The vault's orchestrator owns one store and is its only user: it says what its queues hold and
// the store keeps them, one write at a time, each with the queues as they are when its turn comes.
//
// A file that does not open with the master password held now (it was changed on another device
// while these changes waited) is never written over nor deleted: it is set aside whole, the user is
// asked for the former master password, and the changes it opens with are queued again, kept in
// the vault's file under the current password, and only then is the set-aside file removed.
#include "business_logic/external_models/unanswered_uploads.h"
#include "business_logic/external_models/vornalis_event.h"
#include "business_logic/services/helpers/async_mutex.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vornalis {

class PasswordKey;

// A shared vault's queue, and what its uploads whose answer never came created.
struct ProUnsentSharedChanges {
    QList<VornalisEvent> events;
    UnansweredUploads uploads;
};

// The file is one JSON object: "changeCount" (how many changes it holds, readable without the
// master password, so that a device that must drop them can say how many) and "encrypted" (the
// changes, encrypted with the vault's key). A file of an earlier version is the encrypted text
// alone. The clear text is one JSON object: "events" (the vault's queue, in order), "sharedVaults"
// (for each shared vault with a queue, "id", its "events" and its "uploads"),
// "sharedVaultsToDelete" (the ids of the shared vaults un-shares emptied, to delete on the server),
// "unshareCopies" (for such a shared vault, "sharedVault" its id and "copy" the identifier of the
// credential the un-share made in the vault; a file without it was written before they were kept)
// and "uploads" (what the vault's uploads whose answer never came created; see
// unanswered_uploads.h). A file without "uploads" was written before they were kept.
struct ProUnsentChanges {
    QList<VornalisEvent> events;
    std::vector<std::pair<std::int64_t, ProUnsentSharedChanges>> sharedVaults;
    QList<std::int64_t> sharedVaultsToDelete;
    // Which credential of the vault each un-share made, by shared vault: found again by its
    // identifier should the server refuse the deletion, whatever was done to it since.
    std::map<std::int64_t, QString> unshareCopies;
    std::optional<UnansweredUploads> uploads;

    bool isEmpty() const { return events.isEmpty() && sharedVaults.empty() && sharedVaultsToDelete.isEmpty(); }
    // The changes: every queued event and every shared vault to delete.
    int count() const;
    QByteArray toClearText() const;
    // JsonFormatError (or the JSON reader's failure) for a text that is not such an object.
    static ProUnsentChanges fromClearText(const QByteArray& clear);
};

class ProUnsentChangesStore {
public:
    explicit ProUnsentChangesStore(std::int64_t vaultIndex) : m_vaultIndex(vaultIndex) {}
    ProUnsentChangesStore(const ProUnsentChangesStore&) = delete;
    ProUnsentChangesStore& operator=(const ProUnsentChangesStore&) = delete;

    // What the vault holds when a write's turn comes: nothing while it is locked (the file then
    // stays as it is, for the next unlock), else its changes and whether the organisation allows
    // them on this device.
    struct Holding {
        ProUnsentChanges changes;
        bool allowedOnDevice = false;
    };
    using HoldingNow = std::function<std::optional<Holding>()>;
    using KeyFor = std::function<QCoro::Task<std::shared_ptr<const PasswordKey>>()>;
    using Decrypt = std::function<QCoro::Task<QByteArray>(QString)>;

    // Whether the file holds every change the vault waits to send (false where memory alone keeps
    // them: an organisation that keeps nothing on its devices, or a write the disk refused).
    bool kept() const { return m_kept; }
    // Why the last write did not keep them when this device refused it (a full disk, a folder that
    // cannot be written to): the refusal; nothing otherwise.
    const std::exception_ptr& refusal() const { return m_refusal; }
    // Why the file on disk holds an older state of the queues than memory (a write or a removal
    // refused while a file was there, or while set-aside files the queues took in wait to be
    // removed); nothing when it holds them, or there is none. Until it is
    // written again, an upload must not leave: the next start would replay that older state over
    // what the upload made (a creation made twice, a change made since undone).
    const std::exception_ptr& behindOnDisk() const { return m_behind; }
    // From now on only memory keeps the changes (the device may keep nothing of the vault).
    void keepInMemoryOnly() { m_kept = false; }
    // The changes just queued again from the file are the ones it holds.
    void adopted(bool allowedOnDevice) { m_kept = allowedOnDevice; }

    // Writes the changes the vault holds when this write's turn comes (the file goes when there
    // are none; nothing is written where the organisation does not allow it). Never fails: a
    // refused write is reported and the changes stay in memory. Answers kept().
    QCoro::Task<bool> keep(HoldingNow holdingNow, KeyFor keyFor);
    // The changes an earlier session kept; nothing when there are none or they do not open
    // (reported). A file that does not open is set aside; one that cannot even be moved or read
    // stays where it is, and until the next read the changes live in memory only rather than
    // being written over it.
    QCoro::Task<std::shared_ptr<ProUnsentChanges>> read(Decrypt decrypt);

    // Whether files set aside wait for the password they were written with.
    bool holdsSetAside() const;
    // The changes of each set-aside file that opens with `decrypt` (which throws for a password
    // that does not open it), with the file's number, the oldest first. Nothing is removed: once
    // the vault has queued them, it says so with `setAsideQueued`.
    struct SetAside {
        int number = 0;
        ProUnsentChanges changes;
    };
    QCoro::Task<std::vector<SetAside>> openSetAside(Decrypt decrypt);
    // The changes of these set-aside files are in the vault's queues now: each file is removed
    // once a later write has kept the queues (or, where the organisation keeps nothing on its
    // devices, once they are all sent). A lock before then leaves the files as they are.
    void setAsideQueued(const QList<int>& numbers);

    // Whether the vault's file holds changes, and how many when it says (a file of an earlier
    // version does not), read without the master password. JsonFormatError for a file that is not
    // such a text.
    struct KeptCount {
        bool any = false;
        std::optional<int> changes;
    };
    static QCoro::Task<KeptCount> countKept(std::int64_t vaultIndex);

    // The shared vaults un-shares emptied, waiting to be deleted on the server (kept with the
    // changes).
    const QList<std::int64_t>& sharedVaultsToDelete() const { return m_sharedVaultsToDelete; }
    void addSharedVaultToDelete(std::int64_t sharedVaultId);
    void removeSharedVaultToDelete(std::int64_t sharedVaultId) { m_sharedVaultsToDelete.removeAll(sharedVaultId); }
    // The vault locked: what memory held goes, the files stay.
    void forgetMemory()
    {
        m_sharedVaultsToDelete.clear();
        m_setAsideQueued.clear();
    }

private:
    // Sets the file aside, under the store's lock; on failure the file is left alone (blocked).
    QCoro::Task<void> setAsideLocked();
    // Removes the set-aside files whose changes the queues written (or sent) hold.
    QCoro::Task<void> removeSetAside(QList<int> numbers);

    std::int64_t m_vaultIndex;
    AsyncMutex m_mutex;
    bool m_kept = false;
    std::exception_ptr m_refusal;
    // The file holds what could not be read nor set aside: it is not written over.
    bool m_blocked = false;
    // Whether a file may be on disk (until the first read, it may).
    bool m_fileOnDisk = true;
    std::exception_ptr m_behind;
    QList<std::int64_t> m_sharedVaultsToDelete;
    QList<int> m_setAsideQueued;
};

} // namespace vornalis
