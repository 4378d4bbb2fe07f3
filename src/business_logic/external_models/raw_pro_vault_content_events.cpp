// How each event kind changes an organisation vault content. Every element identifier an event
// names goes through the id remapping (a replay of queued changes on a downloaded content gives the
// queued creations new identifiers). Applying an event again to a content that already reflects it
// changes nothing.
#include "business_logic/external_models/raw_pro_vault_content.h"

#include "business_logic/external_models/pro_content_element_events.h"

#include <algorithm>

namespace vornalis {

namespace {

using pro_content::createIfAbsent;
using pro_content::editAll;
using pro_content::removeAll;

// Fixes the error type for the refusals below, so a caller can catch one type for every kind this
// vault does not hold.
template <class... Ks>
using Refuse = pro_content::Refuse<UnsupportedVaultEventError, Ks...>;

} // namespace

// Works in two stages: the element kinds common to both vault kinds go to the shared template,
// then the kinds treated differently here are handled one by one, either changing a list, being
// ignored or throwing.
void RawProVaultContent::applyEvent(const VornalisEvent& event, const IdRemapping& idRemapping)
{
    // Looks the id up whole, without cutting a prefix as the shared vault does. An id without a
    // remapping stands for itself: with "4" mapped to "9", "4" gives "9" and "5" stays "5".
    const auto byRemapping = [&idRemapping](const QString& id) { return idRemapping.value(id, id); };
    // True means the event has been dealt with, so it must not reach the handlers below.
    if (pro_content::applyElementEvent(*this, event, byRemapping)) {
        return;
    }
    auto& c = *this;
    const auto& remapped = byRemapping;
    event.when(
        // IBANs.
        [&](const IbanCreationEvent& e) {
            // The id is remapped before the list is searched, so a replayed creation is compared
            // under the id it was stored with, and does not add a second entry.
            createIfAbsent(c.ibanList, IbanDTO{remapped(e.elId), e.ibanTitle, e.ibanNumber, e.bic, e.holderName});
        },
        [&](const IbanDeletionEvent& e) { removeAll(c.ibanList, remapped(e.elId)); },
        [&](const IbanTitleEditionEvent& e) {
            // Each edition assigns one field and leaves the rest alone, so applying it twice gives
            // the same result, and editions of different fields do not overwrite each other.
            editAll(c.ibanList, remapped(e.elId), [&](IbanDTO& i) { i.ibanTitle = e.ibanTitle; });
        },
        [&](const IbanNumberEditionEvent& e) {
            editAll(c.ibanList, remapped(e.elId), [&](IbanDTO& i) { i.ibanNumber = e.ibanNumber; });
        },
        [&](const IbanBicEditionEvent& e) {
            editAll(c.ibanList, remapped(e.elId), [&](IbanDTO& i) { i.bic = e.bic; });
        },
        [&](const IbanHolderNameEditionEvent& e) {
            editAll(c.ibanList, remapped(e.elId), [&](IbanDTO& i) { i.holderName = e.holderName; });
        },
        // Payment cards.
        [&](const CreditCardCreationEvent& e) {
            // The values are matched to the record's fields by position, with the postal code
            // before the cvv. Two fields of the same type swapped here would still compile.
            createIfAbsent(c.creditCardList,
                           CreditCardDTO{remapped(e.elId), e.cardTitle, e.cardNumber, e.nameOnCard, e.expiryDate,
                                         e.postalCode, e.cvv});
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
            // The map is unset when the read object had none, and it must exist before it can be
            // written to. The assignment then replaces an earlier placement: moving shared vault
            // "12" from folder "3" to folder "5" leaves the single entry "12" to "5". Only the
            // folder id is remapped, since the shared vault's id comes from the server and not
            // from this vault's counter.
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
            "No PERSO shared vault event on a PRO shared vault"),
        [](const auto&) {}); // the element kinds, applied above
}

JsonObject RawProVaultContent::createdElement(EventKind kind, const QString& id) const
{
    // Only this vault kind holds IBANs and cards, so they are looked up here and the other kinds
    // go to the template shared with the shared vault. No remapping happens here: if applyEvent
    // stored a creation under "8", the caller has to ask for "8".
    switch (kind) {
    case EventKind::createIban:
        return pro_content::elementJson(ibanList, id);
    case EventKind::createCreditCard:
        return pro_content::elementJson(creditCardList, id);
    default:
        return pro_content::createdElement(*this, kind, id);
    }
}

} // namespace vornalis
