// How each event kind changes an organisation vault content. Every element identifier an event
// names goes through the id remapping (a replay of queued changes on a downloaded content gives the
// queued creations new identifiers). Applying an event again to a content that already reflects it
// changes nothing.
#include "business_logic/external_models/raw_pro_vault_content.h"

#include <algorithm>

namespace vornalis {

namespace {

template <class T, class Edit>
void editAll(QList<T>& list, const QString& id, Edit edit)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).id == id) {
            edit(list[i]);
        }
    }
}

template <class T>
void removeAll(QList<T>& list, const QString& id)
{
    list.removeIf([&id](const T& element) { return element.id == id; });
}

template <class T>
const T* findById(const QList<T>& list, const QString& id)
{
    const auto it = std::find_if(list.cbegin(), list.cend(), [&id](const T& element) { return element.id == id; });
    return it == list.cend() ? nullptr : &*it;
}

// Appends the element unless one with its identifier is there; answers whether it was appended.
template <class T>
bool createIfAbsent(QList<T>& list, T element)
{
    if (findById(list, element.id)) {
        return false;
    }
    list.append(std::move(element));
    return true;
}

// One refusal for several kinds, with the message that names what the vault does not hold.
template <class K>
struct RefuseKind {
    const char* message;
    void operator()(const K&) const { throw UnsupportedVaultEventError(QString::fromLatin1(message)); }
};
template <class... Ks>
struct Refuse : RefuseKind<Ks>... {
    explicit Refuse(const char* message) : RefuseKind<Ks>{message}... {}
    using RefuseKind<Ks>::operator()...;
};

template <class T>
bool sameElement(const QList<T>& a, const QList<T>& b, const QString& id)
{
    const T* x = findById(a, id);
    const T* y = findById(b, id);
    return x && y && *x == *y;
}

} // namespace

void RawProVaultContent::applyEvent(const VornalisEvent& event, const IdRemapping& idRemapping)
{
    const auto remapped = [&idRemapping](const QString& id) { return idRemapping.value(id, id); };
    auto& c = *this;
    event.when(
        // Secure codes.
        [&](const SecureCodeCreationEvent& e) {
            createIfAbsent(c.secureCodeList,
                           SecureCodeDTO{remapped(e.elId), remapped(e.parentID), e.name, e.code, e.note});
        },
        [&](const SecureCodeDeletionEvent& e) { removeAll(c.secureCodeList, remapped(e.elId)); },
        [&](const SecureCodeNameEditionEvent& e) {
            editAll(c.secureCodeList, remapped(e.elId), [&](SecureCodeDTO& s) { s.name = e.name; });
        },
        [&](const SecureCodeCodeEditionEvent& e) {
            editAll(c.secureCodeList, remapped(e.elId), [&](SecureCodeDTO& s) { s.code = e.code; });
        },
        [&](const SecureCodeNoteEditionEvent& e) {
            editAll(c.secureCodeList, remapped(e.elId), [&](SecureCodeDTO& s) { s.note = e.note; });
        },
        [&](const SecureCodeMoveEvent& e) {
            editAll(c.secureCodeList, remapped(e.elId), [&](SecureCodeDTO& s) { s.parentID = remapped(e.parentID); });
        },
        // Internet accounts.
        [&](const InternetAccountCreationEvent& e) {
            const QString id = remapped(e.elId);
            const bool created = createIfAbsent(
                c.internetAccountList,
                InternetAccountDTO{id, remapped(e.parentID), e.name, e.urls, e.login, e.pwd, e.note, e.totp});
            if (created) {
                c.passwordHistory.append(PasswordHistoryEntry{id, e.pwd, e.date});
            }
        },
        [&](const InternetAccountDeletionEvent& e) {
            const QString id = remapped(e.elId);
            removeAll(c.internetAccountList, id);
            c.passwordHistory.removeIf([&id](const PasswordHistoryEntry& entry) { return entry.elementID == id; });
        },
        [&](const InternetAccountNameEditionEvent& e) {
            editAll(c.internetAccountList, remapped(e.elId), [&](InternetAccountDTO& a) { a.name = e.name; });
        },
        [&](const InternetAccountLoginEditionEvent& e) {
            editAll(c.internetAccountList, remapped(e.elId), [&](InternetAccountDTO& a) { a.login = e.login; });
        },
        [&](const InternetAccountPasswordEditionEvent& e) {
            const QString id = remapped(e.elId);
            editAll(c.internetAccountList, id, [&](InternetAccountDTO& a) { a.password = e.pwd; });
            const PasswordHistoryEntry entry{id, e.pwd, e.date};
            if (!c.passwordHistory.contains(entry)) {
                c.passwordHistory.append(entry);
            }
        },
        [&](const InternetAccountUrlsEditionEvent& e) {
            editAll(c.internetAccountList, remapped(e.elId), [&](InternetAccountDTO& a) { a.urls = e.urls; });
        },
        [&](const InternetAccountNoteEditionEvent& e) {
            editAll(c.internetAccountList, remapped(e.elId), [&](InternetAccountDTO& a) { a.note = e.note; });
        },
        [&](const InternetAccountTotpEditionEvent& e) {
            editAll(c.internetAccountList, remapped(e.elId), [&](InternetAccountDTO& a) { a.totpV2 = e.totp; });
        },
        [&](const InternetAccountMoveEvent& e) {
            editAll(c.internetAccountList, remapped(e.elId),
                    [&](InternetAccountDTO& a) { a.parentID = remapped(e.parentID); });
        },
        // Partner connector accounts.
        [&](const ConnectorAccountCreationEvent& e) {
            createIfAbsent(c.connectorAccountList,
                           ConnectorAccountDTO{remapped(e.elId), remapped(e.parentID), e.name, e.url, e.login, e.pwd,
                                               e.note, e.accountData});
        },
        [&](const ConnectorAccountDeletionEvent& e) { removeAll(c.connectorAccountList, remapped(e.elId)); },
        [&](const ConnectorAccountNameEditionEvent& e) {
            editAll(c.connectorAccountList, remapped(e.elId), [&](ConnectorAccountDTO& a) { a.name = e.name; });
        },
        [&](const ConnectorAccountNoteEditionEvent& e) {
            editAll(c.connectorAccountList, remapped(e.elId), [&](ConnectorAccountDTO& a) { a.note = e.note; });
        },
        [&](const ConnectorAccountDataEditionEvent& e) {
            editAll(c.connectorAccountList, remapped(e.elId),
                    [&](ConnectorAccountDTO& a) { a.accountData = e.accountData; });
        },
        [&](const ConnectorAccountMoveEvent& e) {
            editAll(c.connectorAccountList, remapped(e.elId),
                    [&](ConnectorAccountDTO& a) { a.parentID = remapped(e.parentID); });
        },
        // Folders. A deletion removes the folder entry only: the folder operations queue the
        // deletion of what it holds before it.
        [&](const FolderCreationEvent& e) {
            createIfAbsent(c.folderList, FolderDTO{remapped(e.elId), e.name, remapped(e.parentID), false});
        },
        [&](const FolderDeletionEvent& e) { removeAll(c.folderList, remapped(e.elId)); },
        [&](const FolderEditionEvent& e) {
            editAll(c.folderList, remapped(e.elId), [&](FolderDTO& f) { f.name = e.name; });
        },
        [&](const FolderMoveEvent& e) {
            editAll(c.folderList, remapped(e.elId), [&](FolderDTO& f) { f.parentID = remapped(e.parentID); });
        },
        // IBANs.
        [&](const IbanCreationEvent& e) {
            createIfAbsent(c.ibanList, IbanDTO{remapped(e.elId), e.ibanTitle, e.ibanNumber, e.bic, e.holderName});
        },
        [&](const IbanDeletionEvent& e) { removeAll(c.ibanList, remapped(e.elId)); },
        [&](const IbanTitleEditionEvent& e) {
            editAll(c.ibanList, remapped(e.elId), [&](IbanDTO& i) { i.ibanTitle = e.ibanTitle; });
        },
        [&](const IbanNumberEditionEvent& e) {
            editAll(c.ibanList, remapped(e.elId), [&](IbanDTO& i) { i.ibanNumber = e.ibanNumber; });
        },
        [&](const IbanBicEditionEvent& e) { editAll(c.ibanList, remapped(e.elId), [&](IbanDTO& i) { i.bic = e.bic; }); },
        [&](const IbanHolderNameEditionEvent& e) {
            editAll(c.ibanList, remapped(e.elId), [&](IbanDTO& i) { i.holderName = e.holderName; });
        },
        // Payment cards.
        [&](const CreditCardCreationEvent& e) {
            createIfAbsent(c.creditCardList, CreditCardDTO{remapped(e.elId), e.cardTitle, e.cardNumber, e.nameOnCard,
                                                           e.expiryDate, e.postalCode, e.cvv});
        },
        [&](const CreditCardDeletionEvent& e) { removeAll(c.creditCardList, remapped(e.elId)); },
        [&](const CreditCardTitleEditionEvent& e) {
            editAll(c.creditCardList, remapped(e.elId), [&](CreditCardDTO& k) { k.cardTitle = e.cardTitle; });
        },
        [&](const CreditCardNumberEditionEvent& e) {
            editAll(c.creditCardList, remapped(e.elId), [&](CreditCardDTO& k) { k.cardNumber = e.cardNumber; });
        },
        [&](const CreditCardNameOnCardEditionEvent& e) {
            editAll(c.creditCardList, remapped(e.elId), [&](CreditCardDTO& k) { k.nameOnCard = e.nameOnCard; });
        },
        [&](const CreditCardExpiryDateEditionEvent& e) {
            editAll(c.creditCardList, remapped(e.elId), [&](CreditCardDTO& k) { k.expiryDate = e.expiryDate; });
        },
        [&](const CreditCardCvvEditionEvent& e) {
            editAll(c.creditCardList, remapped(e.elId), [&](CreditCardDTO& k) { k.cvv = e.cvv; });
        },
        [&](const CreditCardPostalCodeEditionEvent& e) {
            editAll(c.creditCardList, remapped(e.elId), [&](CreditCardDTO& k) { k.postalCode = e.postalCode; });
        },
        // A shared vault placed in a folder; the folder may be a creation of the same queue.
        [&](const SharedVaultMoveToFolder& e) {
            if (!c.sharedVaultParentMap) {
                c.sharedVaultParentMap.emplace();
            }
            (*c.sharedVaultParentMap)[e.sharedVaultId] = remapped(e.elId);
        },
        [](const UnknownEvent&) {}, [](const SharedVaultUniqueElementSet&) {},
        Refuse<DeviceAdditionEvent>("Cannot add a device on a pro vault"),
        Refuse<DeviceRemovalEvent>("Cannot remove a device on a pro vault"),
        Refuse<MasterPasswordUpdate>("Cannot update master password on a pro vault"),
        Refuse<PasswordBackupKeyGenerationEvent>("Cannot generate password backup key on a pro vault"),
        Refuse<TrustedContactAdditionEvent, TrustedContactNameEditionEvent, TrustedContactConfirmationEvent,
               TrustedContactDropEvent, MyDataBackup, MyDataBackupCancellation, ContactDataBackup,
               ContactDataBackupCancellation, MyPasswordBackup, MyPasswordBackupCancellation, ContactPasswordBackup,
               ContactPasswordBackupCancellation>("No trusted contact on a pro vault"),
        Refuse<SharedVaultCreationEvent, SharedVaultNameEditionEvent, SharedVaultRecipientAdditionEvent,
               SharedVaultRecipientRemovalEvent, SharedVaultDropEvent>("No shared vault event on a pro vault"),
        Refuse<GiveSharedVaultOwnershipEvent, RemoveSharedVaultOwnershipEvent>(
            "No PERSO shared vault event on a PRO shared vault"));
}

bool RawProVaultContent::holdsSameElementAs(const RawProVaultContent& other, const VornalisEvent& creation) const
{
    const std::optional<CreationEvent> created = creation.asCreationEvent();
    if (!created) {
        return false;
    }
    const QString& id = created->elId;
    switch (creation.kind()) {
    case EventKind::createSecureCode: return sameElement(secureCodeList, other.secureCodeList, id);
    case EventKind::createInternetAccount: return sameElement(internetAccountList, other.internetAccountList, id);
    case EventKind::createConnectorAccount: return sameElement(connectorAccountList, other.connectorAccountList, id);
    case EventKind::createFolder: return sameElement(folderList, other.folderList, id);
    case EventKind::createIban: return sameElement(ibanList, other.ibanList, id);
    case EventKind::createCreditCard: return sameElement(creditCardList, other.creditCardList, id);
    default: return false;
    }
}

} // namespace vornalis
