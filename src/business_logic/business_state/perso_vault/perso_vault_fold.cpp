// The fold of a personal vault's event log (and of its personal shared vaults' logs) into a new
// unlocked state. Order decides: when two events change the same field, the later one in the list
// wins; dates are never compared here (the synchronisation drops superseded local edits).
//
// The state under construction is visible to nobody until the fold returns, so the lists are built
// in place, with an index from identifier to positions: a fold of N events costs O(N), not
// O(N x list size). Deleted entries are left as holes and squeezed out at the end, which keeps the
// creation order of the survivors.
#include "business_logic/business_state/perso_vault/fold_errors.h"
#include "business_logic/business_state/perso_vault/perso_vault_state.h"
#include "business_logic/external_models/element_idx.h"
#include "business_logic/external_models/perso_vault_content.h"
#include "business_logic/services/cryptography/keyed_short_hash.h"
#include "business_logic/services/error_reporter.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vornalis {

namespace {

QStringList withoutBareScheme(const QStringList& urls) { return InternetAccountState::keptUrls(urls); }

// Where the entries of each identifier lie in a list under construction. Every event of a log
// looks its element up here, so each identifier's hash and first characters are kept beside it:
// a look-up reads no identifier but its own (most are short enough to be kept whole), and growing
// the table reads none of them again. Identifiers come from logs that others may write (a shared
// vault's), hence a keyed hash. The entries are kept in small blocks that never move: how many
// identifiers a log holds is known only once it is folded, and an array doubled as it filled up,
// copied every entry each time and held the old and the new copy at once (17 MiB for the accounts
// of 100,000 elements).
class PositionIndex {
public:
    using Positions = QVarLengthArray<qsizetype, 1>;

    // The positions of `key`, added without any when it has none yet.
    Positions& at(const QString& key)
    {
        if ((m_entries.size() + 1) * 2 > m_slots.size()) {
            grow();
        }
        const Wanted wanted = wantedOf(key);
        const Slot slot = slotOf(wanted);
        if (slot.entry != nullptr) {
            return slot.entry->positions;
        }
        m_slots[slot.at] = std::uint32_t(m_entries.size() + 1);
        return m_entries.emplace_back(Entry{wanted.hash, key, wanted.start, {}}).positions;
    }
    // The positions of `key`; nothing when it has none.
    Positions* find(const QString& key)
    {
        if (m_entries.empty()) {
            return nullptr;
        }
        Entry* entry = slotOf(wantedOf(key)).entry;
        return entry == nullptr || entry->positions.isEmpty() ? nullptr : &entry->positions;
    }
    void clear()
    {
        m_entries.clear();
        m_slots.clear();
    }
    // Moves every position held to movedTo[position]; positions held are never ones that moved nowhere.
    void movePositions(const std::vector<qsizetype>& movedTo)
    {
        for (Entry& entry : m_entries) {
            for (qsizetype& position : entry.positions) {
                position = movedTo[std::size_t(position)];
            }
        }
    }

private:
    static constexpr qsizetype kKeptCharacters = 12;
    using Start = std::array<char16_t, kKeptCharacters>;
    struct Entry {
        std::size_t hash;
        QString key;
        Start start; // the key's first characters, zeros after its end
        Positions positions;
    };
    struct Wanted {
        const QString& key;
        std::size_t hash;
        Start start;
    };
    struct Slot {
        std::size_t at;
        Entry* entry; // the entry of the key, or nothing when `at` is the free slot where it goes
    };

    Wanted wantedOf(const QString& key) const
    {
        Wanted wanted{key, std::size_t(keyedShortHash(key)), {}};
        std::copy_n(key.utf16(), std::min(key.size(), kKeptCharacters), wanted.start.begin());
        return wanted;
    }
    Slot slotOf(const Wanted& wanted)
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t at = wanted.hash & mask;; at = (at + 1) & mask) {
            const std::uint32_t taken = m_slots[at];
            if (taken == 0) {
                return {at, nullptr};
            }
            Entry& entry = m_entries[taken - 1];
            if (entry.hash == wanted.hash && entry.key.size() == wanted.key.size() && entry.start == wanted.start
                && (wanted.key.size() <= kKeptCharacters || entry.key == wanted.key)) {
                return {at, &entry};
            }
        }
    }
    void grow()
    {
        m_slots.assign(std::max<std::size_t>(64, m_slots.size() * 2), 0);
        const std::size_t mask = m_slots.size() - 1;
        std::uint32_t taken = 0;
        for (const Entry& entry : m_entries) {
            std::size_t at = entry.hash & mask;
            while (m_slots[at] != 0) {
                at = (at + 1) & mask;
            }
            m_slots[at] = ++taken;
        }
    }

    std::deque<Entry> m_entries; // in the order the keys came
    std::vector<std::uint32_t> m_slots; // an entry's index + 1, or 0 when free; a power of two long
};

// The entries of a list under construction, in blocks of many: an element's state is made in a
// block shared with the states around it, not in an allocation of its own.
template <typename T>
class BlockList {
public:
    std::size_t size() const { return m_size; }
    std::optional<T>& operator[](std::size_t i) { return m_blocks[i / kBlock][i % kBlock]; }
    const std::optional<T>& operator[](std::size_t i) const { return m_blocks[i / kBlock][i % kBlock]; }
    void append(T&& value)
    {
        if (m_size % kBlock == 0) {
            m_blocks.push_back(std::make_unique<std::optional<T>[]>(kBlock));
        }
        (*this)[m_size++].emplace(std::move(value));
    }
    void clear()
    {
        m_blocks.clear();
        m_size = 0;
    }

private:
    static constexpr std::size_t kBlock = 64;
    std::vector<std::unique_ptr<std::optional<T>[]>> m_blocks;
    std::size_t m_size = 0;
};

// A list under construction: appends in order, finds every entry of one identifier at once.
//
// Its entries up to the last snapshot are that snapshot's own data, shared with the states it went
// into; an entry changed later makes the list its own copy first (a published state never changes),
// as the next snapshot would have copied it anyway. Entries appended since the last snapshot wait
// in blocks and are moved, not copied, into the next one, so a whole log folded at once (an
// unlock) copies no element's state. Deleted entries are left as holes until that snapshot.
template <typename T>
class FoldList {
public:
    void append(const QString& key, T&& value)
    {
        m_index.at(key).append(qsizetype(size()));
        m_added.append(std::move(value));
    }
    // removeAll then append, with one look-up of the key.
    void replaceAll(const QString& key, T&& value)
    {
        PositionIndex::Positions& positions = m_index.at(key);
        for (qsizetype position : positions) {
            drop(position);
        }
        positions.clear();
        positions.append(qsizetype(size()));
        m_added.append(std::move(value));
    }
    void removeAll(const QString& key)
    {
        PositionIndex::Positions* positions = m_index.find(key);
        if (positions == nullptr) {
            return;
        }
        for (qsizetype position : *positions) {
            drop(position);
        }
        positions->clear();
    }
    template <typename F>
    void editAll(const QString& key, F&& edit)
    {
        PositionIndex::Positions* positions = m_index.find(key);
        if (positions == nullptr) {
            return;
        }
        for (qsizetype position : *positions) {
            edit(position < m_kept.size() ? m_kept[position] : *m_added[std::size_t(position - m_kept.size())]);
        }
    }
    // The surviving entries in order, leaving the list as it is. Until the list changes, every
    // snapshot shares the same data, so that states folded one after the other share what did not
    // change.
    QList<T> snapshot()
    {
        if (m_added.size() > 0 || m_holes > 0) {
            gather();
        }
        return m_kept;
    }
    QList<T> take()
    {
        QList<T> out = snapshot();
        m_kept = {};
        m_index.clear();
        return out;
    }

private:
    qsizetype size() const { return m_kept.size() + qsizetype(m_added.size()); }
    void drop(qsizetype position)
    {
        if (position < m_kept.size()) {
            if (m_keptHoles.empty()) {
                m_keptHoles.assign(std::size_t(m_kept.size()), false);
            }
            m_keptHoles[std::size_t(position)] = true;
        } else {
            m_added[std::size_t(position - m_kept.size())].reset();
        }
        ++m_holes;
    }
    // Makes the surviving entries one list again: the kept ones stay where they are unless holes
    // must be squeezed out, and the appended ones are moved after them; the index follows.
    void gather()
    {
        std::vector<qsizetype> movedTo; // old position -> new one, when holes move entries
        QList<T> out;
        if (m_holes == 0) {
            out = std::move(m_kept);
            out.reserve(out.size() + qsizetype(m_added.size()));
        } else {
            movedTo.assign(std::size_t(size()), -1);
            out.reserve(size() - m_holes);
            for (qsizetype i = 0; i < m_kept.size(); ++i) {
                if (m_keptHoles.empty() || !m_keptHoles[std::size_t(i)]) {
                    movedTo[std::size_t(i)] = out.size();
                    out.append(std::as_const(m_kept)[i]);
                }
            }
        }
        const qsizetype firstAdded = m_kept.size();
        for (std::size_t i = 0; i < m_added.size(); ++i) {
            if (auto& item = m_added[i]) {
                if (!movedTo.empty()) {
                    movedTo[std::size_t(firstAdded) + i] = out.size();
                }
                out.append(std::move(*item));
            }
        }
        if (!movedTo.empty()) {
            m_index.movePositions(movedTo);
        }
        m_kept = std::move(out);
        m_added.clear();
        m_keptHoles.clear();
        m_holes = 0;
    }

    QList<T> m_kept; // the entries up to the last snapshot, shared with it
    BlockList<T> m_added; // the entries appended since, at positions m_kept.size() on
    std::vector<bool> m_keptHoles; // which kept entries were deleted since (empty: none)
    qsizetype m_holes = 0; // deleted entries, kept or appended
    PositionIndex m_index;
};

struct Builder {
    // A personal credential or folder whose identifier has the shape of a shared one: the shared
    // vaults' logs could then reach it, so the personal part cannot be folded apart from them.
    bool personalIdLooksShared = false;
    FoldList<CreditCardDTO> creditCards;
    FoldList<IbanDTO> ibans;
    FoldList<DeviceDTO> devices; // by device index, as text
    FoldList<FolderState> folders;
    FoldList<SecureCodeState> secureCodes;
    FoldList<InternetAccountState> internetAccounts;
    FoldList<ConnectorAccountState> connectorAccounts;
    FoldList<TrustedContactDTO> trustedContacts;
    SharedVaultMap sharedVaults;
    std::map<QString, QString> sharedVaultFolders;

    QString folderOfSharedVault(const QString& sharedVaultId) const
    {
        auto it = sharedVaultFolders.find(sharedVaultId);
        return it == sharedVaultFolders.end() ? kRootFolderId : it->second;
    }

    // Element handlers shared by both folds; identifiers arrive already in their state form.
    void createSecureCode(const QString& id, const QString& name, const QString& code, const QString& parent,
                          const std::optional<QString>& note, bool oneElement)
    {
        SecureCodeState state;
        state.id = id;
        state.name = name;
        state.parentID = parent;
        state.isOneElementSharedVault = oneElement;
        state.code = code;
        state.note = note;
        secureCodes.replaceAll(id, std::move(state));
    }
    void createInternetAccount(const InternetAccountCreationEvent& e, const QString& id, const QString& parent,
                               bool oneElement)
    {
        InternetAccountState state;
        state.id = id;
        state.name = e.name;
        state.parentID = parent;
        state.isOneElementSharedVault = oneElement;
        state.urls = withoutBareScheme(e.urls);
        state.login = e.login;
        state.password = e.pwd;
        state.note = e.note;
        state.totp = e.totp;
        internetAccounts.replaceAll(id, std::move(state));
    }
    void createConnectorAccount(const ConnectorAccountCreationEvent& e, const QString& id, const QString& parent,
                                bool oneElement)
    {
        ConnectorAccountState state;
        state.id = id;
        state.name = e.name;
        state.parentID = parent;
        state.isOneElementSharedVault = oneElement;
        state.url = e.url;
        state.userId = e.login;
        state.password = e.pwd;
        state.note = e.note;
        state.accountData = e.accountData;
        connectorAccounts.append(id, std::move(state));
    }
    void createFolder(const QString& id, const QString& name, const QString& parent)
    {
        FolderState state;
        state.id = id;
        state.name = name;
        state.parentID = parent;
        folders.append(id, std::move(state));
    }
};

// Handlers of the personal log: one per kind, so that a kind added to the union without a handler
// does not compile.
struct PersonalLogApplier {
    Builder& b;

    void operator()(const SecureCodeCreationEvent& e) const
    {
        mark(e.elId);
        b.createSecureCode(e.elId, e.name, e.code, e.parentID, e.note, false);
    }
    void operator()(const SecureCodeDeletionEvent& e) const { b.secureCodes.removeAll(e.elId); }
    void operator()(const SecureCodeNameEditionEvent& e) const
    {
        b.secureCodes.editAll(e.elId, [&](SecureCodeState& s) { s.name = e.name; });
    }
    void operator()(const SecureCodeCodeEditionEvent& e) const
    {
        b.secureCodes.editAll(e.elId, [&](SecureCodeState& s) { s.code = e.code; });
    }
    void operator()(const SecureCodeNoteEditionEvent& e) const
    {
        b.secureCodes.editAll(e.elId, [&](SecureCodeState& s) { s.note = e.note; });
    }
    void operator()(const SecureCodeMoveEvent& e) const
    {
        b.secureCodes.editAll(e.elId, [&](SecureCodeState& s) { s.parentID = e.parentID; });
    }

    void operator()(const InternetAccountCreationEvent& e) const
    {
        mark(e.elId);
        b.createInternetAccount(e, e.elId, e.parentID, false);
    }
    void operator()(const InternetAccountDeletionEvent& e) const { b.internetAccounts.removeAll(e.elId); }
    void operator()(const InternetAccountNameEditionEvent& e) const
    {
        b.internetAccounts.editAll(e.elId, [&](InternetAccountState& s) { s.name = e.name; });
    }
    void operator()(const InternetAccountLoginEditionEvent& e) const
    {
        b.internetAccounts.editAll(e.elId, [&](InternetAccountState& s) { s.login = e.login; });
    }
    void operator()(const InternetAccountPasswordEditionEvent& e) const
    {
        b.internetAccounts.editAll(e.elId, [&](InternetAccountState& s) { s.password = e.pwd; });
    }
    void operator()(const InternetAccountUrlsEditionEvent& e) const
    {
        b.internetAccounts.editAll(e.elId, [&](InternetAccountState& s) { s.urls = withoutBareScheme(e.urls); });
    }
    void operator()(const InternetAccountNoteEditionEvent& e) const
    {
        b.internetAccounts.editAll(e.elId, [&](InternetAccountState& s) { s.note = e.note; });
    }
    void operator()(const InternetAccountTotpEditionEvent& e) const
    {
        b.internetAccounts.editAll(e.elId, [&](InternetAccountState& s) { s.totp = e.totp; });
    }
    void operator()(const InternetAccountMoveEvent& e) const
    {
        b.internetAccounts.editAll(e.elId, [&](InternetAccountState& s) { s.parentID = e.parentID; });
    }

    void operator()(const ConnectorAccountCreationEvent& e) const
    {
        mark(e.elId);
        b.createConnectorAccount(e, e.elId, e.parentID, false);
    }
    void operator()(const ConnectorAccountDeletionEvent& e) const { b.connectorAccounts.removeAll(e.elId); }
    void operator()(const ConnectorAccountNameEditionEvent& e) const
    {
        b.connectorAccounts.editAll(e.elId, [&](ConnectorAccountState& s) { s.name = e.name; });
    }
    void operator()(const ConnectorAccountNoteEditionEvent& e) const
    {
        // An absent note leaves the current one in place (unlike the other note edits).
        if (e.note) {
            b.connectorAccounts.editAll(e.elId, [&](ConnectorAccountState& s) { s.note = e.note; });
        }
    }
    void operator()(const ConnectorAccountDataEditionEvent& e) const
    {
        b.connectorAccounts.editAll(e.elId, [&](ConnectorAccountState& s) { s.accountData = e.accountData; });
    }
    void operator()(const ConnectorAccountMoveEvent& e) const
    {
        b.connectorAccounts.editAll(e.elId, [&](ConnectorAccountState& s) { s.parentID = e.parentID; });
    }

    void operator()(const FolderCreationEvent& e) const
    {
        mark(e.elId);
        b.createFolder(e.elId, e.name, e.parentID);
    }
    // The folder alone: its content keeps the deleted folder as parent.
    void operator()(const FolderDeletionEvent& e) const { b.folders.removeAll(e.elId); }
    void operator()(const FolderEditionEvent& e) const
    {
        b.folders.editAll(e.elId, [&](FolderState& s) { s.name = e.name; });
    }
    void operator()(const FolderMoveEvent& e) const
    {
        b.folders.editAll(e.elId, [&](FolderState& s) { s.parentID = e.parentID; });
    }

    void operator()(const IbanCreationEvent& e) const
    {
        b.ibans.append(e.elId, IbanDTO{e.elId, e.ibanTitle, e.ibanNumber, e.bic, e.holderName});
    }
    void operator()(const IbanDeletionEvent& e) const { b.ibans.removeAll(e.elId); }
    void operator()(const IbanTitleEditionEvent& e) const
    {
        b.ibans.editAll(e.elId, [&](IbanDTO& s) { s.ibanTitle = e.ibanTitle; });
    }
    void operator()(const IbanNumberEditionEvent& e) const
    {
        b.ibans.editAll(e.elId, [&](IbanDTO& s) { s.ibanNumber = e.ibanNumber; });
    }
    void operator()(const IbanBicEditionEvent& e) const
    {
        b.ibans.editAll(e.elId, [&](IbanDTO& s) { s.bic = e.bic; });
    }
    void operator()(const IbanHolderNameEditionEvent& e) const
    {
        b.ibans.editAll(e.elId, [&](IbanDTO& s) { s.holderName = e.holderName; });
    }

    void operator()(const CreditCardCreationEvent& e) const
    {
        b.creditCards.append(
            e.elId, CreditCardDTO{e.elId, e.cardTitle, e.cardNumber, e.nameOnCard, e.expiryDate, e.postalCode, e.cvv});
    }
    void operator()(const CreditCardDeletionEvent& e) const { b.creditCards.removeAll(e.elId); }
    void operator()(const CreditCardTitleEditionEvent& e) const
    {
        b.creditCards.editAll(e.elId, [&](CreditCardDTO& s) { s.cardTitle = e.cardTitle; });
    }
    void operator()(const CreditCardNumberEditionEvent& e) const
    {
        b.creditCards.editAll(e.elId, [&](CreditCardDTO& s) { s.cardNumber = e.cardNumber; });
    }
    void operator()(const CreditCardNameOnCardEditionEvent& e) const
    {
        b.creditCards.editAll(e.elId, [&](CreditCardDTO& s) { s.nameOnCard = e.nameOnCard; });
    }
    void operator()(const CreditCardExpiryDateEditionEvent& e) const
    {
        b.creditCards.editAll(e.elId, [&](CreditCardDTO& s) { s.expiryDate = e.expiryDate; });
    }
    void operator()(const CreditCardCvvEditionEvent& e) const
    {
        b.creditCards.editAll(e.elId, [&](CreditCardDTO& s) { s.cvv = e.cvv; });
    }
    void operator()(const CreditCardPostalCodeEditionEvent& e) const
    {
        b.creditCards.editAll(e.elId, [&](CreditCardDTO& s) { s.postalCode = e.postalCode; });
    }

    void operator()(const PasswordBackupKeyGenerationEvent&) const {}
    void operator()(const DeviceAdditionEvent& e) const
    {
        b.devices.append(QString::number(e.deviceIndex), DeviceDTO{e.deviceIndex, e.name, e.appVersion, e.date});
    }
    void operator()(const MasterPasswordUpdate&) const {}
    void operator()(const DeviceRemovalEvent& e) const { b.devices.removeAll(QString::number(e.index)); }

    void operator()(const TrustedContactAdditionEvent& e) const
    {
        TrustedContactDTO contact;
        contact.id = e.contactRelationshipID;
        contact.name = e.name;
        contact.invitationPending = true;
        b.trustedContacts.append(e.contactRelationshipID, std::move(contact));
    }
    void operator()(const TrustedContactNameEditionEvent& e) const
    {
        b.trustedContacts.editAll(e.contactRelationshipID, [&](TrustedContactDTO& c) { c.name = e.name; });
    }
    void operator()(const TrustedContactConfirmationEvent& e) const
    {
        b.trustedContacts.editAll(e.contactRelationshipID, [&](TrustedContactDTO& c) {
            c.serverVaultID = e.serverId;
            c.invitationPending = false;
        });
    }
    void operator()(const TrustedContactDropEvent& e) const { b.trustedContacts.removeAll(e.contactRelationshipID); }
    void operator()(const MyDataBackup& e) const
    {
        setFlag(e.contactRelationshipID, &TrustedContactDTO::hasMyDataBackup, true);
    }
    void operator()(const MyDataBackupCancellation& e) const
    {
        setFlag(e.contactRelationshipID, &TrustedContactDTO::hasMyDataBackup, false);
    }
    void operator()(const ContactDataBackup& e) const
    {
        setFlag(e.contactRelationshipID, &TrustedContactDTO::iHaveHisDataBackup, true);
    }
    void operator()(const ContactDataBackupCancellation& e) const
    {
        setFlag(e.contactRelationshipID, &TrustedContactDTO::iHaveHisDataBackup, false);
    }
    void operator()(const MyPasswordBackup& e) const
    {
        setFlag(e.contactRelationshipID, &TrustedContactDTO::hasMyMasterPasswordBackup, true);
    }
    void operator()(const MyPasswordBackupCancellation& e) const
    {
        setFlag(e.contactRelationshipID, &TrustedContactDTO::hasMyMasterPasswordBackup, false);
    }
    void operator()(const ContactPasswordBackup& e) const
    {
        setFlag(e.contactRelationshipID, &TrustedContactDTO::iHaveHisMasterPasswordBackup, true);
    }
    void operator()(const ContactPasswordBackupCancellation& e) const
    {
        setFlag(e.contactRelationshipID, &TrustedContactDTO::iHaveHisMasterPasswordBackup, false);
    }

    void operator()(const SharedVaultCreationEvent& e) const
    {
        // Refused, like its copy on disk, when the id could not name that copy.
        if (!ElementIDX::isSafeSharedVaultElementId(e.elId)) {
            return;
        }
        for (auto& entry : b.sharedVaults) {
            if (entry.first == e.elId) {
                entry.second = SharedVaultDTO{QString(), {}};
                return;
            }
        }
        b.sharedVaults.emplace_back(e.elId, SharedVaultDTO{QString(), {}});
    }
    void operator()(const SharedVaultDropEvent& e) const
    {
        std::erase_if(b.sharedVaults, [&](const auto& entry) { return entry.first == e.elId; });
    }
    void operator()(const SharedVaultMoveToFolder& e) const { b.sharedVaultFolders[e.sharedVaultId] = e.elId; }
    void operator()(const SharedVaultUniqueElementSet&) const {}
    void operator()(const GiveSharedVaultOwnershipEvent&) const {}
    void operator()(const RemoveSharedVaultOwnershipEvent&) const {}
    void operator()(const UnknownEvent&) const {}
    void operator()(const SharedVaultNameEditionEvent&) const { sharedOnly(); }
    void operator()(const SharedVaultRecipientAdditionEvent&) const { sharedOnly(); }
    void operator()(const SharedVaultRecipientRemovalEvent&) const { sharedOnly(); }

private:
    void mark(const QString& id) const
    {
        if (ElementIDX::isShared(id)) {
            b.personalIdLooksShared = true;
        }
    }
    void setFlag(const QString& id, bool TrustedContactDTO::*flag, bool value) const
    {
        b.trustedContacts.editAll(id, [&](TrustedContactDTO& c) { c.*flag = value; });
    }
    [[noreturn]] static void sharedOnly()
    {
        throw FoldStateError(QStringLiteral("Cannot add a shared vault event to a regular vault"));
    }
};

// Handlers of one personal shared vault's log: identifiers are prefixed with the shared vault's
// element id, and the kinds a shared vault cannot hold fail.
struct SharedLogApplier {
    Builder& b;
    const QString& sharedVaultId;
    const QString prefix;
    bool oneElement = false;
    SharedVaultDTO record{QStringLiteral("..."), {}};

    QString prefixedId(const QString& id) const { return prefix + id; }
    // Where a new credential goes: its own parent, or, in a one-element shared vault, the personal
    // folder that holds the shared vault.
    QString creationParent(const QString& parentID) const
    {
        return oneElement ? b.folderOfSharedVault(sharedVaultId) : prefixedId(parentID);
    }

    void operator()(const SharedVaultUniqueElementSet&) { oneElement = true; }
    void operator()(const SharedVaultNameEditionEvent& e) { record.name = e.name; }
    void operator()(const SharedVaultRecipientAdditionEvent& e)
    {
        record.recipients.append(PersoSharedVaultRecipient{e.idx, e.name, e.serverId});
    }
    void operator()(const SharedVaultRecipientRemovalEvent& e)
    {
        record.recipients.removeIf([&](const PersoSharedVaultRecipient& r) { return r.idx == e.idx; });
    }
    void operator()(const GiveSharedVaultOwnershipEvent&) {}
    void operator()(const RemoveSharedVaultOwnershipEvent&) {}
    void operator()(const UnknownEvent&) {}

    void operator()(const FolderCreationEvent& e)
    {
        b.createFolder(prefixedId(e.elId), e.name, prefixedId(e.parentID));
    }
    void operator()(const FolderDeletionEvent& e) { b.folders.removeAll(prefixedId(e.elId)); }
    void operator()(const FolderEditionEvent& e)
    {
        b.folders.editAll(prefixedId(e.elId), [&](FolderState& s) { s.name = e.name; });
    }
    void operator()(const FolderMoveEvent& e)
    {
        b.folders.editAll(prefixedId(e.elId), [&](FolderState& s) { s.parentID = prefixedId(e.parentID); });
    }

    void operator()(const SecureCodeCreationEvent& e)
    {
        b.createSecureCode(prefixedId(e.elId), e.name, e.code, creationParent(e.parentID), e.note, oneElement);
    }
    void operator()(const SecureCodeDeletionEvent& e) { b.secureCodes.removeAll(prefixedId(e.elId)); }
    void operator()(const SecureCodeNameEditionEvent& e)
    {
        b.secureCodes.editAll(prefixedId(e.elId), [&](SecureCodeState& s) { s.name = e.name; });
    }
    void operator()(const SecureCodeCodeEditionEvent& e)
    {
        b.secureCodes.editAll(prefixedId(e.elId), [&](SecureCodeState& s) { s.code = e.code; });
    }
    void operator()(const SecureCodeNoteEditionEvent& e)
    {
        b.secureCodes.editAll(prefixedId(e.elId), [&](SecureCodeState& s) { s.note = e.note; });
    }
    void operator()(const SecureCodeMoveEvent& e)
    {
        b.secureCodes.editAll(prefixedId(e.elId), [&](SecureCodeState& s) { s.parentID = prefixedId(e.parentID); });
    }

    void operator()(const InternetAccountCreationEvent& e)
    {
        b.createInternetAccount(e, prefixedId(e.elId), creationParent(e.parentID), oneElement);
    }
    void operator()(const InternetAccountDeletionEvent& e) { b.internetAccounts.removeAll(prefixedId(e.elId)); }
    void operator()(const InternetAccountNameEditionEvent& e)
    {
        b.internetAccounts.editAll(prefixedId(e.elId), [&](InternetAccountState& s) { s.name = e.name; });
    }
    void operator()(const InternetAccountLoginEditionEvent& e)
    {
        b.internetAccounts.editAll(prefixedId(e.elId), [&](InternetAccountState& s) { s.login = e.login; });
    }
    void operator()(const InternetAccountPasswordEditionEvent& e)
    {
        b.internetAccounts.editAll(prefixedId(e.elId), [&](InternetAccountState& s) { s.password = e.pwd; });
    }
    void operator()(const InternetAccountUrlsEditionEvent& e)
    {
        b.internetAccounts.editAll(prefixedId(e.elId),
                                   [&](InternetAccountState& s) { s.urls = withoutBareScheme(e.urls); });
    }
    void operator()(const InternetAccountNoteEditionEvent& e)
    {
        b.internetAccounts.editAll(prefixedId(e.elId), [&](InternetAccountState& s) { s.note = e.note; });
    }
    void operator()(const InternetAccountTotpEditionEvent& e)
    {
        b.internetAccounts.editAll(prefixedId(e.elId), [&](InternetAccountState& s) { s.totp = e.totp; });
    }
    void operator()(const InternetAccountMoveEvent& e)
    {
        b.internetAccounts.editAll(prefixedId(e.elId),
                                   [&](InternetAccountState& s) { s.parentID = prefixedId(e.parentID); });
    }

    void operator()(const ConnectorAccountCreationEvent& e)
    {
        b.createConnectorAccount(e, prefixedId(e.elId), creationParent(e.parentID), oneElement);
    }
    void operator()(const ConnectorAccountDeletionEvent& e) { b.connectorAccounts.removeAll(prefixedId(e.elId)); }
    void operator()(const ConnectorAccountNameEditionEvent& e)
    {
        b.connectorAccounts.editAll(prefixedId(e.elId), [&](ConnectorAccountState& s) { s.name = e.name; });
    }
    void operator()(const ConnectorAccountNoteEditionEvent& e)
    {
        if (e.note) {
            b.connectorAccounts.editAll(prefixedId(e.elId), [&](ConnectorAccountState& s) { s.note = e.note; });
        }
    }
    void operator()(const ConnectorAccountDataEditionEvent& e)
    {
        b.connectorAccounts.editAll(prefixedId(e.elId),
                                    [&](ConnectorAccountState& s) { s.accountData = e.accountData; });
    }
    void operator()(const ConnectorAccountMoveEvent& e)
    {
        b.connectorAccounts.editAll(prefixedId(e.elId),
                                    [&](ConnectorAccountState& s) { s.parentID = prefixedId(e.parentID); });
    }

    void operator()(const IbanCreationEvent&) { ibanCannotBeShared(); }
    void operator()(const IbanDeletionEvent&) { ibanCannotBeShared(); }
    void operator()(const IbanTitleEditionEvent&) { ibanCannotBeShared(); }
    void operator()(const IbanNumberEditionEvent&) { ibanCannotBeShared(); }
    void operator()(const IbanBicEditionEvent&) { ibanCannotBeShared(); }
    void operator()(const IbanHolderNameEditionEvent&) { ibanCannotBeShared(); }

    void operator()(const CreditCardCreationEvent&) { cardCannotBeShared(); }
    void operator()(const CreditCardDeletionEvent&) { cardCannotBeShared(); }
    void operator()(const CreditCardTitleEditionEvent&) { cardCannotBeShared(); }
    void operator()(const CreditCardNumberEditionEvent&) { cardCannotBeShared(); }
    void operator()(const CreditCardNameOnCardEditionEvent&) { cardCannotBeShared(); }
    void operator()(const CreditCardExpiryDateEditionEvent&) { cardCannotBeShared(); }
    void operator()(const CreditCardCvvEditionEvent&) { cardCannotBeShared(); }
    void operator()(const CreditCardPostalCodeEditionEvent&) { cardCannotBeShared(); }

    void operator()(const DeviceAdditionEvent&) { fail(QStringLiteral("Cannot add device on a shared vault")); }
    void operator()(const DeviceRemovalEvent&) { fail(QStringLiteral("Cannot remove device on a shared vault")); }
    void operator()(const TrustedContactAdditionEvent&) { noContacts(); }
    void operator()(const TrustedContactNameEditionEvent&) { noContacts(); }
    void operator()(const TrustedContactConfirmationEvent&) { noContacts(); }
    void operator()(const TrustedContactDropEvent&) { noContacts(); }
    void operator()(const SharedVaultCreationEvent&)
    {
        fail(QStringLiteral("Cannot create a shared vault in a shared vault"));
    }
    void operator()(const SharedVaultDropEvent&)
    {
        fail(QStringLiteral("Cannot drop a shared vault in a shared vault"));
    }

    void operator()(const MyDataBackup&) { fail(); }
    void operator()(const MyDataBackupCancellation&) { fail(); }
    void operator()(const ContactDataBackup&) { fail(); }
    void operator()(const ContactDataBackupCancellation&) { fail(); }
    void operator()(const MyPasswordBackup&) { fail(); }
    void operator()(const MyPasswordBackupCancellation&) { fail(); }
    void operator()(const ContactPasswordBackup&) { fail(); }
    void operator()(const ContactPasswordBackupCancellation&) { fail(); }
    void operator()(const MasterPasswordUpdate&) { fail(); }
    void operator()(const PasswordBackupKeyGenerationEvent&) { fail(); }
    void operator()(const SharedVaultMoveToFolder&) { fail(); }

private:
    [[noreturn]] static void fail(std::optional<QString> message = std::nullopt)
    {
        throw FoldUnimplementedError(std::move(message));
    }
    [[noreturn]] static void ibanCannotBeShared() { fail(QStringLiteral("Iban cannot be shared")); }
    [[noreturn]] static void cardCannotBeShared() { fail(QStringLiteral("Credit card cannot be shared")); }
    [[noreturn]] static void noContacts() { fail(QStringLiteral("No trusted contacts on a shared vault")); }
};

const QString kFoldContext = QStringLiteral("PersoVaultStateUnlocked.initWithEvents");

// Every handler fails before it changes anything, so skipping a failed event leaves the state as if
// the event had not been in the log.
template <typename Applier>
void applySkippingFailures(Applier& applier, const VornalisEvent& event)
{
    try {
        event.visit(applier);
    } catch (...) {
        reportExceptionInBackground(std::current_exception(), kFoldContext);
    }
}

void applyShareVaultEvents(Builder& b, const QString& sharedVaultId, const std::vector<VornalisEvent>& events)
{
    SharedLogApplier applier{b, sharedVaultId, sharedVaultId + QLatin1Char('/')};
    for (const VornalisEvent& event : events) {
        applySkippingFailures(applier, event);
    }
    if (!applier.oneElement) {
        FolderState root;
        root.id = applier.prefixedId(kRootFolderId);
        root.name = applier.record.name;
        root.parentID = b.folderOfSharedVault(sharedVaultId);
        root.isSharedVault = true;
        b.folders.append(root.id, std::move(root));
    }
    for (auto& entry : b.sharedVaults) {
        if (entry.first == sharedVaultId) {
            entry.second = applier.record;
        }
    }
}

} // namespace

std::shared_ptr<const PersoVaultStateUnlocked>
PersoVaultStateUnlocked::initWithEvents(const std::vector<VornalisEvent>& events,
                                        const SharedVaultEventLogs& sharedVaultEvents)
{
    Builder b;
    PersonalLogApplier personal{b};
    for (const VornalisEvent& event : events) {
        applySkippingFailures(personal, event);
    }
    // After the whole personal log, so that the folders holding shared vaults are known.
    for (const auto& [sharedVaultId, log] : sharedVaultEvents) {
        if (!log.empty()) {
            applyShareVaultEvents(b, sharedVaultId, log);
        }
    }
    auto state = std::make_shared<PersoVaultStateUnlocked>(
        b.creditCards.take(), b.ibans.take(), b.devices.take(), b.folders.take(), b.secureCodes.take(),
        b.internetAccounts.take(), b.connectorAccounts.take(), b.trustedContacts.take(), std::move(b.sharedVaults));
    state->sharedVaultFolders = std::move(b.sharedVaultFolders);
    return state;
}

struct PersoVaultFolder::Personal {
    Builder b;
    // The events folded, in small blocks that never move: the events ahead of a fold come while the
    // log is still being read, before their count is known, and an array doubled as it filled up,
    // copied every event each time and held the old and the new copy at once (12 MiB at the
    // 262,144th event).
    std::deque<VornalisEvent> folded;
};

// The personal log where it lies: one list of events, or a vault content's indexed events followed
// by its queue.
class PersoVaultFolder::LogView {
public:
    explicit LogView(const std::vector<VornalisEvent>& events) : m_list(&events) {}
    explicit LogView(const RawPersoVaultContent& content) : m_content(&content) {}

    std::size_t size() const
    {
        return m_list ? m_list->size() : m_content->eventList.size() + std::size_t(m_content->eventQueue.size());
    }
    // Shows `visit` the events from position `first` on, in order, while it answers true. Events
    // queued after those already folded are reached without walking the indexed ones.
    template <typename Visit>
    void visitFrom(std::size_t first, Visit&& visit) const
    {
        if (m_list) {
            for (std::size_t i = first; i < m_list->size(); ++i) {
                if (!visit((*m_list)[i])) {
                    return;
                }
            }
            return;
        }
        const EventMap& indexed = m_content->eventList;
        if (first < indexed.size()) {
            for (auto it = std::next(indexed.begin(), std::ptrdiff_t(first)); it != indexed.end(); ++it) {
                if (!visit(it->second)) {
                    return;
                }
            }
            first = indexed.size();
        }
        const QList<VornalisEvent>& queue = m_content->eventQueue;
        for (auto i = qsizetype(first - indexed.size()); i < queue.size(); ++i) {
            if (!visit(queue[i])) {
                return;
            }
        }
    }
    std::vector<VornalisEvent> copy() const
    {
        std::vector<VornalisEvent> events;
        events.reserve(size());
        visitFrom(0, [&](const VornalisEvent& event) {
            events.push_back(event);
            return true;
        });
        return events;
    }

private:
    const std::vector<VornalisEvent>* m_list = nullptr;
    const RawPersoVaultContent* m_content = nullptr;
};

PersoVaultFolder::PersoVaultFolder() = default;
PersoVaultFolder::~PersoVaultFolder() = default;
PersoVaultFolder::PersoVaultFolder(PersoVaultFolder&&) noexcept = default;
PersoVaultFolder& PersoVaultFolder::operator=(PersoVaultFolder&&) noexcept = default;

void PersoVaultFolder::reset() { m_personal.reset(); }

void PersoVaultFolder::foldAhead(const VornalisEvent& event)
{
    if (!m_personal) {
        m_personal = std::make_unique<Personal>();
    }
    PersonalLogApplier personal{m_personal->b};
    applySkippingFailures(personal, event);
    m_personal->folded.push_back(event);
}

std::shared_ptr<const PersoVaultStateUnlocked> PersoVaultFolder::fold(const std::vector<VornalisEvent>& events,
                                                                      const SharedVaultEventLogs& sharedVaultEvents)
{
    return foldLog(LogView(events), sharedVaultEvents);
}

std::shared_ptr<const PersoVaultStateUnlocked> PersoVaultFolder::fold(const RawPersoVaultContent& content,
                                                                      const SharedVaultEventLogs& sharedVaultEvents)
{
    return foldLog(LogView(content), sharedVaultEvents);
}

std::shared_ptr<const PersoVaultStateUnlocked> PersoVaultFolder::foldLog(const LogView& log,
                                                                         const SharedVaultEventLogs& sharedVaultEvents)
{
    bool grewOnly = m_personal && log.size() >= m_personal->folded.size();
    if (grewOnly) {
        const std::deque<VornalisEvent>& folded = m_personal->folded;
        std::size_t position = 0;
        log.visitFrom(0, [&](const VornalisEvent& event) {
            if (position == folded.size()) {
                return false;
            }
            grewOnly = event.isSameInstance(folded[position++]);
            return grewOnly;
        });
    }
    if (!grewOnly) {
        m_personal = std::make_unique<Personal>();
    }
    Builder& personalPart = m_personal->b;
    PersonalLogApplier personal{personalPart};
    log.visitFrom(m_personal->folded.size(), [&](const VornalisEvent& event) {
        applySkippingFailures(personal, event);
        m_personal->folded.push_back(event);
        return true;
    });
    if (personalPart.personalIdLooksShared) {
        return PersoVaultStateUnlocked::initWithEvents(log.copy(), sharedVaultEvents);
    }

    // The shared vaults' elements come after the personal ones in every list, and only read the
    // personal part's shared vault placements: they are folded on their own and appended.
    Builder sharedPart;
    sharedPart.sharedVaults = personalPart.sharedVaults;
    sharedPart.sharedVaultFolders = personalPart.sharedVaultFolders;
    for (const auto& [sharedVaultId, sharedLog] : sharedVaultEvents) {
        if (!sharedLog.empty()) {
            applyShareVaultEvents(sharedPart, sharedVaultId, sharedLog);
        }
    }
    const auto joined = [](auto personalItems, auto sharedItems) {
        if (personalItems.isEmpty()) {
            return sharedItems;
        }
        personalItems.append(std::move(sharedItems));
        return personalItems;
    };
    auto state = std::make_shared<PersoVaultStateUnlocked>(
        joined(personalPart.creditCards.snapshot(), sharedPart.creditCards.take()),
        joined(personalPart.ibans.snapshot(), sharedPart.ibans.take()),
        joined(personalPart.devices.snapshot(), sharedPart.devices.take()),
        joined(personalPart.folders.snapshot(), sharedPart.folders.take()),
        joined(personalPart.secureCodes.snapshot(), sharedPart.secureCodes.take()),
        joined(personalPart.internetAccounts.snapshot(), sharedPart.internetAccounts.take()),
        joined(personalPart.connectorAccounts.snapshot(), sharedPart.connectorAccounts.take()),
        joined(personalPart.trustedContacts.snapshot(), sharedPart.trustedContacts.take()),
        std::move(sharedPart.sharedVaults));
    state->sharedVaultFolders = std::move(sharedPart.sharedVaultFolders);
    return state;
}

} // namespace vornalis
