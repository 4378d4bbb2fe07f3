/*
 * Holds one shared vault's content between download and upload. fromJson reads the lists, keeps
 * the object they came from, fills gaps in the password history and then repairs repeated ids;
 * applyEvent changes the lists in place; toJson lays the model's own keys over the kept object.
 * lastElementID is the state these steps share: ids given during the repair come from it, so it
 * must be read before the repair runs. getContentDetailsForServerView builds a separate, reduced
 * summary, which toMap turns into JSON.
 */
#include "business_logic/external_models/raw_pro_shared_vault_content.h"

#include "business_logic/external_models/pro_content_element_events.h"
#include "business_logic/services/helpers/date_time.h"
#include "business_logic/services/helpers/safe_uri.h"
#include "business_logic/services/raw_pro_vault_content_merger.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

namespace vornalis {

namespace {

// The date given to the history entries a content read without them gets.
DateTime historyCompletionDate() { return DateTime::fromParts(2023, 7, 12); }

// Fixes the error type, so that each refusal in applyEvent names just its event kinds and its
// message.
template <class... Ks>
using RefuseOnShared = pro_content::Refuse<UnsupportedVaultEventError, Ks...>;

} // namespace

Json SharedVaultContentDetails::toMap() const
{
    // Created as an array explicitly because a default Json is null: a vault without accounts has
    // to give [] here, not null.
    Json accountList = Json::array();
    for (const SharedAccountPublicDetails& account : accounts) {
        Json urls = Json::array();
        for (const QString& url : account.urls) {
            urls.push_back(json::write(url));
        }
        Json item = Json::object();
        json::appendMember(item, "id", json::write(account.id));
        json::appendMember(item, "urls", std::move(urls));
        json::appendMember(item, "name", json::write(account.name));
        // The key is written even without a login, so every account entry has the same four keys.
        json::appendMember(item, "login", account.login ? json::write(*account.login) : Json(nullptr));
        accountList.push_back(std::move(item));
    }
    Json codeList = Json::array();
    for (const SharedCodePublicDetails& code : codes) {
        Json item = Json::object();
        json::appendMember(item, "id", json::write(code.id));
        json::appendMember(item, "name", json::write(code.name));
        codeList.push_back(std::move(item));
    }
    Json out = Json::object();
    json::appendMember(out, "accounts", std::move(accountList));
    json::appendMember(out, "codes", std::move(codeList));
    return out;
}

RawProSharedVaultContent RawProSharedVaultContent::fromJson(Json object)
{
    json::requireObject(object, "RawProSharedVaultContent");
    RawProSharedVaultContent out;
    out.lastElementID = json::readInt(object, "lastElementID");
    out.folderList = pro_content::readList<FolderDTO>(object, "folderList");
    out.internetAccountList = pro_content::readList<InternetAccountDTO>(object, "internetAccountList");
    out.connectorAccountList = pro_content::readList<ConnectorAccountDTO>(object, "connectorAccountList");
    out.secureCodeList = pro_content::readList<SecureCodeDTO>(object, "secureCodeList");
    out.passwordHistory = pro_content::readList<PasswordHistoryEntry>(object, "passwordHistory");
    out.isOneElementVault = json::readOptionalBool(object, "isOneElementVault");
    // The move empties `object`, so it has to stay after the last read from it.
    out.rawJson = JsonObject(std::move(object));
    // Contents written before the history was kept: each account's current password becomes its
    // first entry (later accounts' entries before earlier ones').
    for (const InternetAccountDTO& account : std::as_const(out.internetAccountList)) {
        // Both the id and the password must match. If account "3" now has password "b" and the
        // history knows only "a" for it, an entry for "b" is added; once that is saved, the next
        // read finds it and adds nothing.
        const bool known = std::any_of(out.passwordHistory.cbegin(), out.passwordHistory.cend(),
                                       [&account](const PasswordHistoryEntry& entry) {
                                           return entry.elementID == account.id && entry.password == account.password;
                                       });
        if (!known) {
            // Prepending to the history is harmless to the loop, which walks the account list.
            // With accounts "1" and "2" and an empty history, the result is the entry of "2"
            // followed by that of "1".
            out.passwordHistory.prepend(PasswordHistoryEntry{account.id, account.password, historyCompletionDate()});
        }
    }
    // Captures `out` by reference so that each id handed out also advances the counter that toJson
    // later writes. With lastElementID at 7, the first fresh id is "8".
    const std::function<QString()> newId = [&out]() { return out.nextElementID(); };
    out.secureCodeList = fixSameIdInSecureCodeList(out.secureCodeList, newId);
    out.internetAccountList = fixSameIdInInternetAccountList(out.internetAccountList, newId);
    return out;
}

// The counter stays at 0, so the first element created gets "1".
RawProSharedVaultContent RawProSharedVaultContent::empty(std::optional<bool> isOneElementVault)
{
    RawProSharedVaultContent out;
    out.isOneElementVault = isOneElementVault;
    return out;
}

QString RawProSharedVaultContent::nextElementID()
{
    // Incremented before use because the counter holds the last id given, not the next one.
    ++lastElementID;
    return QString::number(lastElementID);
}

Json RawProSharedVaultContent::toJson() const
{
    Json own = Json::object();
    json::appendMember(own, "lastElementID", Json(lastElementID));
    json::appendMember(own, "folderList", pro_content::writeList(folderList));
    json::appendMember(own, "internetAccountList", pro_content::writeList(internetAccountList));
    json::appendMember(own, "connectorAccountList", pro_content::writeList(connectorAccountList));
    json::appendMember(own, "secureCodeList", pro_content::writeList(secureCodeList));
    json::appendMember(own, "passwordHistory", pro_content::writeList(passwordHistory));
    // An absent flag is written as null, which keeps it distinct from false.
    json::appendMember(own, "isOneElementVault", isOneElementVault ? Json(*isOneElementVault) : Json(nullptr));
    // The kept object comes first and the model's keys second: the merge brings back what the
    // model does not know, while the lists edited here supply the current values.
    return rawProVaultContentMergeMaps(rawJson.json(), own);
}

QByteArray RawProSharedVaultContent::toUtf8() const { return json::dump(toJson()); }

void RawProSharedVaultContent::applyEvent(const VornalisEvent& event, const IdRemapping& idRemapping)
{
    const auto unprefixed = [&idRemapping](const QString& id) {
        // Without a slash lastIndexOf gives -1, so the cut starts at 0 and the id stays whole. For
        // "sv12/4" the slash is at index 4 and the cut starts at 5, leaving "4".
        const QString bare = id.mid(id.lastIndexOf(QLatin1Char('/')) + 1);
        // The remapping is looked up by the bare id, so the prefix has to go first. An id it does
        // not list is used as it is.
        return idRemapping.value(bare, bare);
    };
    // Folders, accounts and codes follow the same rules in both vault kinds, so the shared
    // template gets the first try. Only an event it does not take goes on to the handlers below.
    if (pro_content::applyElementEvent(*this, event, unprefixed)) {
        return;
    }
    // The first two kinds are ignored without an error and leave the content as it was. A kind
    // that no handler names ends in the generic last one and is dropped silently, so a new kind
    // that must be refused has to be listed here.
    event.when(
        [](const UnknownEvent&) {}, [](const SharedVaultUniqueElementSet&) {},
        RefuseOnShared<CreditCardCreationEvent, CreditCardDeletionEvent, CreditCardTitleEditionEvent,
                       CreditCardNumberEditionEvent, CreditCardNameOnCardEditionEvent, CreditCardExpiryDateEditionEvent,
                       CreditCardCvvEditionEvent, CreditCardPostalCodeEditionEvent>("No credit card on a shared vault"),
        RefuseOnShared<IbanCreationEvent, IbanDeletionEvent, IbanTitleEditionEvent, IbanNumberEditionEvent,
                       IbanBicEditionEvent, IbanHolderNameEditionEvent>("No iban on a shared vault"),
        RefuseOnShared<SharedVaultMoveToFolder>("Cannot move a shared vault inside a shared vault"),
        RefuseOnShared<DeviceAdditionEvent>("Cannot add a device on a shared vault"),
        RefuseOnShared<DeviceRemovalEvent>("Cannot remove a device on a shared vault"),
        RefuseOnShared<MasterPasswordUpdate>("Cannot update master password on a shared vault"),
        RefuseOnShared<PasswordBackupKeyGenerationEvent>("Cannot generate password backup key on a shared vault"),
        RefuseOnShared<TrustedContactAdditionEvent, TrustedContactNameEditionEvent, TrustedContactConfirmationEvent,
                       TrustedContactDropEvent, MyDataBackup, MyDataBackupCancellation, ContactDataBackup,
                       ContactDataBackupCancellation, MyPasswordBackup, MyPasswordBackupCancellation,
                       ContactPasswordBackup, ContactPasswordBackupCancellation>(
            "No trusted contact on a shared vault"),
        RefuseOnShared<SharedVaultCreationEvent, SharedVaultNameEditionEvent, SharedVaultRecipientAdditionEvent,
                       SharedVaultRecipientRemovalEvent, SharedVaultDropEvent>(
            "No shared vault event on a shared vault"),
        RefuseOnShared<GiveSharedVaultOwnershipEvent, RemoveSharedVaultOwnershipEvent>(
            "No PERSO shared vault event on a PRO shared vault"),
        [](const auto&) {}); // the element kinds, applied above
}

JsonObject RawProSharedVaultContent::createdElement(EventKind kind, const QString& id) const
{
    // The id is passed on as given, without the prefix removal and remapping of applyEvent, so
    // callers should give the id under which the element is stored.
    return pro_content::createdElement(*this, kind, id);
}

SharedVaultContentDetails RawProSharedVaultContent::getContentDetailsForServerView() const
{
    // Partner accounts come first, then internet accounts, both in one list and each in its stored
    // order.
    SharedVaultContentDetails details;
    for (const ConnectorAccountDTO& account : connectorAccountList) {
        // A partner account has a single address, wrapped here in a one-item list to fit the
        // common shape. Its login is left unset and becomes null in toMap.
        details.accounts.append(
            SharedAccountPublicDetails{account.id, {urlWithouSensitiveData(account.url)}, account.name, std::nullopt});
    }
    for (const InternetAccountDTO& account : internetAccountList) {
        QStringList urls;
        for (const QString& url : account.urls) {
            // Each address is reduced on its own, so the number and order of the addresses stay
            // the same.
            urls.append(urlWithouSensitiveData(url));
        }
        details.accounts.append(SharedAccountPublicDetails{account.id, urls, account.name, account.login});
    }
    for (const SecureCodeDTO& code : secureCodeList) {
        // Only the id and name are copied; the code and note stay out of the summary.
        details.codes.append(SharedCodePublicDetails{code.id, code.name});
    }
    return details;
}

} // namespace vornalis
